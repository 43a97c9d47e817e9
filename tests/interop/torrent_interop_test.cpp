// Torrents written by mktorrent and transmission-create over a tree of direct files,
// at several piece lengths, read with parse_torrent and checked file by file with
// verify_file_pieces: the good tree verifies; a one-byte change that keeps the size
// is caught in the piece that holds it. Every file has a size that is a multiple of
// the largest piece length, so that each starts on a piece boundary, as the reader
// requires, and the stream ends on one: the reader hashes a last partial piece padded
// with zeros (the CDN's torrents), where these tools hash it short.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/real_tools.h"
#include "support/temp_dir.h"
#include "torrent/torrent.h"

namespace zenthra {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::read_bytes;
using testing::run_tool_ok;
using testing::TempDir;
using testing::write_bytes;

struct TreeFile {
  std::string path;  // below the tree's folder, "/" between folders
  std::size_t size;
};

const TreeFile kTree[] = {{"Data/a.bin", 256u << 10}, {"b.bin", 128u << 10}, {"z.txt", 384u << 10}};

class RealTorrent : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 rng(3);
    for (const TreeFile& f : kTree) {
      Bytes b(f.size);
      for (auto& x : b) x = static_cast<std::uint8_t>(rng());
      fs::create_directories(fs::path(tree() + "/" + f.path).parent_path());
      write_bytes(tree() + "/" + f.path, b);
    }
  }
  std::string tree() const { return dir.file("Tree"); }

  // Verifies every file, then changes one byte of each in turn and expects that file's
  // check to fail in the piece holding the byte.
  void check(const std::string& torrentPath, std::int64_t pieceLength) {
    const Torrent t = parse_torrent(read_bytes(torrentPath));
    ASSERT_EQ(t.pieceLength, pieceLength);
    ASSERT_EQ(t.files.size(), std::size(kTree));
    for (const TreeFile& f : kTree) {
      EXPECT_NO_THROW(verify_file_pieces(t, f.path, tree() + "/" + f.path)) << f.path;
    }
    for (const TreeFile& f : kTree) {
      SCOPED_TRACE(f.path);
      const std::string disk = tree() + "/" + f.path;
      const Bytes good = read_bytes(disk);
      Bytes bad = good;
      bad[bad.size() - 1 - bad.size() / 3] ^= 0x01;
      write_bytes(disk, bad);
      try {
        verify_file_pieces(t, f.path, disk);
        ADD_FAILURE() << "changed byte not caught";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(" mismatch in " + f.path), std::string::npos)
            << e.what();
      }
      write_bytes(disk, good);
    }
  }
  TempDir dir;
};

TEST_F(RealTorrent, MktorrentAtSeveralPieceLengths) {
  if (testing::find_tool("mktorrent").empty()) GTEST_SKIP() << "mktorrent is not installed";
  for (const int log2 : {15, 16, 17}) {  // mktorrent's smallest is 2^15
    SCOPED_TRACE(log2);
    const std::string out = dir.file("m" + std::to_string(log2) + ".torrent");
    run_tool_ok("mktorrent", {"-l", std::to_string(log2), "-a", "http://127.0.0.1:1/announce", "-o",
                              out, tree()});
    check(out, std::int64_t{1} << log2);
  }
}

TEST_F(RealTorrent, TransmissionCreateAtSeveralPieceLengths) {
  if (testing::find_tool("transmission-create").empty()) {
    GTEST_SKIP() << "transmission-create is not installed (transmission-cli)";
  }
  for (const int kib : {16, 32, 64}) {
    SCOPED_TRACE(kib);
    const std::string out = dir.file("t" + std::to_string(kib) + ".torrent");
    run_tool_ok("transmission-create", {"-s", std::to_string(kib), "-o", out, tree()});
    check(out, std::int64_t{kib} << 10);
  }
}

}  // namespace
}  // namespace zenthra
