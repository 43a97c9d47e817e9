#include "engine/fs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/error_of.h"
#include "support/temp_dir.h"

namespace zenthra {
namespace {

using testing::error_of;
using testing::spit;
using testing::TempDir;

TEST(Fs, ReadsWholeFilesAndNamesWhatItCannotOpen) {
  TempDir dir;
  const std::string file = dir.file("a.bin");
  spit(file, std::string("\0\1\r\n\xFF\x1A", 6));
  EXPECT_EQ(read_file_bytes(file),
            (std::vector<std::uint8_t>{0, 1, '\r', '\n', 0xFF, 0x1A}));  // binary
  spit(file, "");
  EXPECT_TRUE(read_file_bytes(file).empty());

  const std::string missing = dir.file("nope/b.bin");
  EXPECT_EQ(error_of([&] { read_file_bytes(missing); }), "cannot open " + missing);
  EXPECT_EQ(error_of([&] { read_file_bytes(dir.path().string()); }),
            "cannot open " + dir.path().string());
}

// A file past the large-buffer size, read in steps that do not divide it: every byte in
// place, nothing read twice, nothing left out.
TEST(Fs, ReadsLargeFileWhole) {
  TempDir dir;
  const std::string file = dir.file("large.bin");
  std::string bytes((std::size_t{9} << 20) + 12345, '\0');
  std::uint32_t x = 2463534242u;
  for (char& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x);
  }
  spit(file, bytes);
  EXPECT_TRUE(read_file_bytes(file) == std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace
}  // namespace zenthra
