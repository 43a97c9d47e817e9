#include "engine/fs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/error_of.h"
#include "support/temp_dir.h"

namespace zenthra {
namespace {

using testing::error_of;
using testing::slurp;
using testing::spit;
using testing::TempDir;
namespace stdfs = std::filesystem;

TEST(Fs, ReadAndWriteWholeFiles) {
  TempDir dir;
  const std::string file = dir.file("a.bin");
  const std::vector<std::uint8_t> bytes = {0, 1, '\r', '\n', 0xFF, 0x1A};
  write_file(file, bytes);
  EXPECT_EQ(read_file_bytes(file), bytes);  // binary: no line-end translation

  write_file(file, std::vector<std::uint8_t>{});  // an empty buffer truncates
  EXPECT_TRUE(read_file_bytes(file).empty());
  EXPECT_EQ(file_size(file), 0);

  const std::string missing = dir.file("nope/b.bin");
  EXPECT_EQ(error_of([&] { read_file_bytes(missing); }), "cannot open " + missing);
  EXPECT_EQ(error_of([&] { read_file_bytes(dir.path().string()); }),
            "cannot open " + dir.path().string());
  EXPECT_EQ(error_of([&] { write_file(missing, bytes); }), "cannot write " + missing);
}

// A file past the large-buffer size, read in steps that do not divide it: every byte in
// place, nothing read twice, nothing left out.
TEST(Fs, ReadsLargeFileWhole) {
  TempDir dir;
  const std::string file = dir.file("large.bin");
  std::vector<std::uint8_t> bytes((std::size_t{9} << 20) + 12345);
  std::uint32_t x = 2463534242u;
  for (std::uint8_t& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  write_file(file, bytes);
  EXPECT_TRUE(read_file_bytes(file) == bytes);
}

TEST(Fs, BackslashSeparatesFolders) {
  TempDir dir;
  create_directories(dir.file("Utils"));
  write_file(dir.file("Utils\\libcef.dll"), std::string("cef"));
  EXPECT_EQ(slurp(dir.path() / "Utils" / "libcef.dll"), "cef");
  EXPECT_TRUE(exists(dir.file("Utils/libcef.dll")));

  create_directories(dir.file("a\\b/c"));
  EXPECT_TRUE(stdfs::is_directory(dir.path() / "a" / "b" / "c"));
}

TEST(Fs, DirectoriesRemoveAndSize) {
  TempDir dir;
  create_directories(dir.file("x/y"));
  create_directories(dir.file("x/y"));  // existing is success
  EXPECT_FALSE(create_directories_quiet(dir.file("x/y/")));

  spit(dir.path() / "plain", "data");
  EXPECT_THROW(create_directories(dir.file("plain/sub")), stdfs::filesystem_error);
  EXPECT_TRUE(create_directories_quiet(dir.file("plain/sub")));
  try {
    create_directories(dir.file("plain/sub"));
  } catch (const stdfs::filesystem_error& e) {
    EXPECT_NE(std::string(e.what()).find("create_directories"), std::string::npos) << e.what();
  }

  EXPECT_EQ(file_size(dir.file("plain")), 4);
  std::error_code ec;
  EXPECT_EQ(file_size_quiet(dir.file("missing"), ec), -1);
  EXPECT_TRUE(ec);
  EXPECT_THROW(file_size(dir.file("missing")), stdfs::filesystem_error);

  remove(dir.file("missing"));  // nothing there is success
  remove_quiet(dir.file("missing"));
  remove(dir.file("plain"));
  EXPECT_FALSE(exists(dir.file("plain")));

  spit(dir.path() / "x" / "y" / "keep", "k");
  EXPECT_THROW(remove(dir.file("x/y")), stdfs::filesystem_error);  // not empty
  remove_quiet(dir.file("x/y"));
  EXPECT_TRUE(exists(dir.file("x/y/keep")));
}

TEST(Fs, RemoveListedFilesIgnoresErrors) {
  TempDir dir;
  spit(dir.path() / "a", "a");
  spit(dir.path() / "c", "c");
  spit(dir.path() / "full" / "inner", "i");
  remove_listed_files(dir.path().string(), {"a", "missing", "full", "c"});
  EXPECT_FALSE(exists(dir.file("a")));
  EXPECT_FALSE(exists(dir.file("c")));
  EXPECT_TRUE(exists(dir.file("full/inner")));
}

TEST(Fs, RenameReplaces) {
  TempDir dir;
  spit(dir.path() / "from", "new");
  spit(dir.path() / "to", "old content");
  rename(dir.file("from"), dir.file("to"));
  EXPECT_EQ(slurp(dir.path() / "to"), "new");
  EXPECT_FALSE(exists(dir.file("from")));
  EXPECT_THROW(rename(dir.file("from"), dir.file("to")), stdfs::filesystem_error);
}

}  // namespace
}  // namespace zenthra
