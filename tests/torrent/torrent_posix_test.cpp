// The piece check of a file that goes bad while it is read: cut short by another
// program, or on a disk that cannot read one of its blocks. Each ends in one error,
// never a signal, however often it is checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/error_of.h"
#include "support/failing_disk.h"
#include "support/payload.h"
#include "support/read_gate.h"
#include "support/temp_dir.h"
#include "torrent/sha1.h"
#include "torrent/torrent.h"

namespace zenthra {
namespace {

using testing::error_of;

constexpr std::size_t kPiece = std::size_t{64} << 10;

// A torrent of one file "f" with these bytes, in pieces of kPiece.
Torrent torrent_of(const std::string& content) {
  Torrent t;
  t.pieceLength = static_cast<std::int64_t>(kPiece);
  t.files.push_back({"f", static_cast<std::int64_t>(content.size())});
  for (std::size_t at = 0; at < content.size(); at += kPiece) {
    std::string piece = content.substr(at, kPiece);
    piece.resize(kPiece, '\0');
    const auto d = sha1_digest(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
    t.pieces.insert(t.pieces.end(), d.begin(), d.end());
  }
  return t;
}

// Cut short after its size was taken: before the first read, between reads, to less
// than was already read, to nothing. (The check reads 256 KiB at a time: the file is
// four such reads long.)
TEST(VerifyFilePieces, FileCutShortWhileItIsReadIsASizeMismatch) {
  const std::string content = testing::payload(std::size_t{1} << 20);
  const Torrent t = torrent_of(content);
  const struct {
    int nthRead;
    off_t cutTo;
  } cases[] = {{1, 512 << 10}, {2, 100 << 10}, {3, 0}, {4, (1 << 20) - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("cut to " + std::to_string(c.cutTo) + " before read " + std::to_string(c.nthRead));
    testing::TempDir dir;
    const std::string path = dir.file("f");
    testing::spit(path, content);
    EXPECT_EQ(error_of([&] { verify_file_pieces(t, "f", path); }), "(no error)");
    testing::ReadGate gate(dir.path(), "f", c.nthRead,
                           [&] { EXPECT_EQ(::truncate(path.c_str(), c.cutTo), 0); });
    if (!gate.opened()) GTEST_SKIP() << "no fanotify permission events here";
    EXPECT_EQ(error_of([&] { verify_file_pieces(t, "f", path); }),
              "verify_file_pieces: on-disk size mismatch for f");
    EXPECT_TRUE(gate.acted());
  }
}

// A block the disk cannot read, at the file's end: a read error naming the file, the
// same on every check.
TEST(VerifyFilePieces, UnreadableBlockIsAReadError) {
  testing::FailingDisk disk(std::size_t{4} << 20);
  if (!disk.mounted()) GTEST_SKIP() << "cannot loop-mount an ext2 image here";
  const std::string content = testing::payload(std::size_t{2} << 20);
  ASSERT_TRUE(disk.put_with_unreadable_end("f", content));
  const Torrent t = torrent_of(content);
  for (int check = 0; check < 2; ++check) {
    EXPECT_EQ(error_of([&] { verify_file_pieces(t, "f", disk.file("f")); }),
              "cannot read " + disk.file("f"));
  }
}

}  // namespace
}  // namespace zenthra
