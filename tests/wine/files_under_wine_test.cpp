// The Windows build's file helpers (file_probe.exe under Wine) where the files go wrong:
// at names that are Unix symbolic links made on the Linux side, and under a piece check
// while another program cuts the file short or the disk cannot read one of its blocks.
//
// Links: the Linux side makes them. Wine shows such a link to a file as the file
// it points to, with no reparse point, and deletes or renames that file when asked to
// delete or rename the link by its name; a link to nothing it does not show at all.
// Whatever it shows: nothing outside is written, truncated, created or removed, and a
// link that is discarded goes itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/failing_disk.h"
#include "support/payload.h"
#include "support/read_gate.h"
#include "support/temp_dir.h"
#include "torrent/sha1.h"
#include "wine/wine_runner.h"

namespace zenthra {
namespace {

using namespace testing;
namespace fs = std::filesystem;

bool gone(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::not_found;
}

TEST(LinksUnderWine, NothingGoesThroughALinkAndALinkGoesItself) {
  TempDir dir, outside;
  fs::create_directories(outside.path() / "folder");
  fs::create_directories(dir.path() / "locked");
  // name in dir -> what it points to, below outside ("" for a plain file of the tree).
  const std::map<std::string, std::string> tree = {
      {"plain", ""},
      {"link", "v-link"},
      {"wb", "v-wb"},
      {"ab", "v-ab"},
      {"r+b", "v-r+b"},
      {"w+b", "v-w+b"},
      {"a+b", "v-a+b"},
      {"wbx", "v-wbx"},
      {"dangling-wb", "missing-wb"},
      {"dangling-ab", "missing-ab"},
      {"flushed", "v-flushed"},
      {"appended", "v-appended"},
      {"removed", "v-removed"},
      {"written.txt", "v-written"},
      {"replaced.txt.part", "v-replaced"},
      {"locked/.zth-lock", "v-lock"},
      {"Data", "folder"},
  };
  for (const auto& [name, target] : tree) {
    if (target.empty()) {
      spit(dir.path() / name, "plain");
    } else {
      if (target.rfind("v-", 0) == 0) spit(outside.path() / target, "outside " + target);
      fs::create_symlink(outside.path() / target, dir.path() / name);
    }
  }
  const auto at = [&](const std::string& name) { return wine_path(dir.path() / name); };
  // operation, name, outcome
  const std::vector<std::vector<std::string>> rows = {
      {"is_link", "link", "yes"},
      {"is_link", "plain", "no"},
      {"is_link", "Data", "yes"},
      {"is_link", "Data\\kept", "no"},  // a link among the folders above is followed
      {"regular", "link", "no"},
      {"regular", "plain", "yes"},
      {"open:wb", "wb", "refused"},
      {"open:ab", "ab", "refused"},
      {"open:r+b", "r+b", "refused"},
      {"open:w+b", "w+b", "refused"},
      {"open:a+b", "a+b", "refused"},
      {"open:wbx", "wbx", "refused"},
      {"open:wb", "dangling-wb", "refused"},
      {"open:ab", "dangling-ab", "refused"},
      {"open:ab", "plain", "ok"},
      {"flush", "flushed", "refused"},
      {"append", "appended", "ok"},  // the link goes, a file of the program's own comes
      {"remove", "removed", "ok"},
      {"write", "written.txt", "ok"},
      {"write", "replaced.txt", "ok"},
      {"write", "Data\\through.txt", "ok"},
      {"lock", "locked",
       "ERROR: cannot lock output folder " + at("locked") + ": .zth-lock is a link (remove it)"},
  };
  spit(outside.path() / "folder" / "kept", "kept");
  std::vector<std::string> args;
  std::string expected;
  for (const auto& row : rows) {
    args.push_back(row[0]);
    args.push_back(at(row[1]));
    expected += row[0] + " " + at(row[1]) + ": " + row[2] + "\n";
  }
  const ProcessResult r = run_under_wine(windows_program("file_probe"), args);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, expected);

  // Outside: every file as it was, nothing made where a link to nothing points; only the
  // file written through the folder link is new.
  for (const auto& [name, target] : tree) {
    if (target.rfind("v-", 0) == 0) {
      EXPECT_EQ(slurp(outside.path() / target), "outside " + target) << name;
    }
  }
  EXPECT_TRUE(gone(outside.path() / "missing-wb"));
  EXPECT_TRUE(gone(outside.path() / "missing-ab"));
  EXPECT_EQ(slurp(outside.path() / "folder" / "through.txt"), "produced");
  // Inside: the removed link is gone itself, written files replace their links, and no
  // temporary name stays.
  for (const char* name : {"removed", "replaced.txt.part"}) {
    EXPECT_TRUE(gone(dir.path() / name)) << name;
  }
  EXPECT_FALSE(fs::is_symlink(dir.path() / "appended"));
  EXPECT_EQ(slurp(dir.path() / "appended"), "written");
  for (const char* name : {"written.txt", "replaced.txt"}) {
    EXPECT_FALSE(fs::is_symlink(dir.path() / name)) << name;
    EXPECT_EQ(slurp(dir.path() / name), "produced") << name;
  }
  EXPECT_EQ(slurp(dir.path() / "plain"), "plainwritten");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "locked" / ".zth-lock"));
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().string().find(".zth-unlink"), std::string::npos) << entry.path();
  }
}

std::string bencoded(const std::string& s) {
  return std::to_string(s.size()) + ":" + s;
}

// A .tfil torrent at `at` of one file "f" with these bytes, in pieces of 64 KiB.
void write_torrent(const fs::path& at, const std::string& content) {
  constexpr std::size_t kPiece = std::size_t{64} << 10;
  std::string pieces;
  for (std::size_t i = 0; i < content.size(); i += kPiece) {
    std::string piece = content.substr(i, kPiece);
    piece.resize(kPiece, '\0');
    const auto d = sha1_digest(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
    pieces.append(d.begin(), d.end());
  }
  spit(at, "d4:infod5:filesld6:lengthi" + std::to_string(content.size()) +
               "e4:pathl1:feee12:piece lengthi" + std::to_string(kPiece) + "e6:pieces" +
               bencoded(pieces) + "ee");
}

// The Windows build's piece check meets a file that goes bad while it is read: each
// ends in one error line, never a crash. (Its checks between reads are those of the
// Linux build: tests/torrent/torrent_posix_test.cpp.)
TEST(PiecesUnderWine, FileCutShortOrUnreadableEndsInOneError) {
  const std::string content = payload(std::size_t{1} << 20);
  TempDir dir;
  write_torrent(dir.path() / "t.tfil", content);
  const std::string verify = "verify:" + wine_path(dir.path() / "t.tfil");
  const std::string file = wine_path(dir.path() / "f");
  spit(dir.path() / "f", content);
  ProcessResult r = run_under_wine(windows_program("file_probe"), {verify, file});
  EXPECT_EQ(r.output, verify + " " + file + ": ok\n");
  {
    ReadGate gate(dir.path(), "f", 1,
                  [&] { EXPECT_EQ(::truncate((dir.path() / "f").c_str(), 100 << 10), 0); });
    if (!gate.opened()) GTEST_SKIP() << "no fanotify permission events here";
    r = run_under_wine(windows_program("file_probe"), {verify, file});
    EXPECT_TRUE(gate.acted());
  }
  EXPECT_EQ(r.output,
            verify + " " + file + ": ERROR: verify_file_pieces: on-disk size mismatch for f\n");

  FailingDisk disk(std::size_t{4} << 20);
  if (!disk.mounted()) GTEST_SKIP() << "cannot loop-mount an ext2 image here";
  ASSERT_TRUE(disk.put_with_unreadable_end("f", content));
  const std::string bad = wine_path(disk.file("f"));
  r = run_under_wine(windows_program("file_probe"), {verify, bad});
  EXPECT_EQ(r.output, verify + " " + bad + ": ERROR: cannot read " + bad + "\n");
}

}  // namespace
}  // namespace zenthra
