#include "platform/c_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "support/temp_dir.h"

namespace zenthra {
namespace {

using testing::slurp;
using testing::spit;
using testing::TempDir;
namespace fs = std::filesystem;

// Opening for writing refuses a link at the file's own name, whatever the mode; reading
// follows it; a link among the folders above is followed for both.
TEST(CFile, WritingNeverGoesThroughALinkAtTheFilesName) {
  TempDir dir, outside;
  spit(outside.path() / "victim", "outside");
  std::error_code ec;
  fs::create_symlink(outside.path() / "victim", dir.path() / "link", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  fs::create_symlink(outside.path() / "missing", dir.path() / "dangling");
  for (const char* mode : {"wb", "ab", "r+b", "w+b", "a+b", "wbx"}) {
    for (const char* name : {"link", "dangling"}) {
      std::FILE* f = open_c_file(dir.file(name), mode);
      EXPECT_EQ(f, nullptr) << mode << " " << name;
      if (f != nullptr) std::fclose(f);
    }
  }
  EXPECT_EQ(slurp(outside.path() / "victim"), "outside");
  EXPECT_FALSE(fs::exists(outside.path() / "missing"));

  std::FILE* in = open_c_file(dir.file("link"), "rb");
  ASSERT_NE(in, nullptr);
  char buffer[16] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, in), 7u);
  std::fclose(in);
  EXPECT_EQ(c_file_size(dir.file("link")), 7);

  fs::create_directory_symlink(outside.path(), dir.path() / "Data");
  std::FILE* out = open_c_file(dir.file("Data\\new.bin"), "ab");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::fwrite("abc", 1, 3, out), 3u);
  EXPECT_EQ(std::fclose(out), 0);
  EXPECT_EQ(slurp(outside.path() / "new.bin"), "abc");
}

TEST(CFile, ModesKeepTheirMeaning) {
  TempDir dir;
  const std::string file = dir.file("f");
  const auto put = [&](const char* mode, const std::string& text) {
    std::FILE* f = open_c_file(file, mode);
    if (f == nullptr) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
  };
  EXPECT_TRUE(put("wbx", "one"));
  EXPECT_FALSE(put("wbx", "two"));  // exclusive: an existing file is refused
  EXPECT_EQ(slurp(dir.path() / "f"), "one");
  EXPECT_TRUE(put("ab", "+more"));
  EXPECT_EQ(slurp(dir.path() / "f"), "one+more");
  EXPECT_TRUE(put("wb", "new"));  // truncates
  EXPECT_EQ(slurp(dir.path() / "f"), "new");
  EXPECT_EQ(open_c_file(dir.file("nope/f"), "wb"), nullptr);
  EXPECT_EQ(open_c_file(file, "q"), nullptr);
}

// A file with another name (a hard link, as a snapshot backup with `cp -al` makes them)
// is never written through: the name gets a file of its own with the same bytes ("w":
// none), and the other name keeps the old file as it was. A folder is refused.
TEST(CFile, WritingNeverGoesThroughAnotherNameOfTheFile) {
  for (const char* mode : {"ab", "a+b", "r+b", "wb"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    spit(dir.path() / "f.part", "trusted");
    std::error_code ec;
    fs::create_hard_link(dir.path() / "f.part", dir.path() / "backup", ec);
    if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
    std::FILE* f = open_c_file(dir.file("f.part"), mode);
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(std::fwrite("+new", 1, 4, f), 4u);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(slurp(dir.path() / "backup"), "trusted");
    EXPECT_EQ(slurp(dir.path() / "f.part"), std::string(mode) == "wb" ? "+new" : "trusted+new");
    EXPECT_EQ(fs::hard_link_count(dir.path() / "f.part"), 1u);
    EXPECT_FALSE(fs::exists(dir.path() / "f.part.zth-unlink"));
  }
  TempDir dir;
  fs::create_directory(dir.path() / "folder");
  for (const char* mode : {"ab", "a+b", "wb"})
    EXPECT_EQ(open_c_file(dir.file("folder"), mode), nullptr);
}

}  // namespace
}  // namespace zenthra
