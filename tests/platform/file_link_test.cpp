#include "platform/file_link.h"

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

bool gone(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::not_found;
}

// A file and an empty folder go by their names; a folder with something in it stays,
// with the system's error; nothing there is success. None of them is a link.
TEST(FileLink, PlainEntries) {
  TempDir dir;
  spit(dir.path() / "file", "f");
  fs::create_directory(dir.path() / "empty");
  fs::create_directories(dir.path() / "full" / "inside");
  for (const char* name : {"file", "empty", "full", "missing"}) {
    EXPECT_FALSE(is_link(dir.file(name))) << name;
  }
  EXPECT_FALSE(remove_name(dir.file("file")));
  EXPECT_FALSE(remove_name(dir.file("empty")));
  EXPECT_TRUE(remove_name(dir.file("full")));
  EXPECT_FALSE(remove_name(dir.file("missing")));
  EXPECT_TRUE(gone(dir.path() / "file"));
  EXPECT_TRUE(gone(dir.path() / "empty"));
  EXPECT_TRUE(fs::exists(dir.path() / "full" / "inside"));
}

// Links to a file, to nothing and to a folder are links, and go themselves; what they
// point to stays as it was. A file reached through a link among the folders above is
// no link.
TEST(FileLink, LinksGoThemselves) {
  TempDir dir, outside;
  spit(outside.path() / "victim", "outside");
  fs::create_directories(outside.path() / "folder");
  spit(outside.path() / "folder" / "kept", "kept");
  std::error_code ec;
  fs::create_symlink(outside.path() / "victim", dir.path() / "file", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  fs::create_symlink(outside.path() / "missing", dir.path() / "dangling");
  fs::create_directory_symlink(outside.path() / "folder", dir.path() / "folder");
  EXPECT_FALSE(is_link(dir.file("folder/kept")));
  for (const char* name : {"file", "dangling", "folder"}) {
    EXPECT_TRUE(is_link(dir.file(name))) << name;
    EXPECT_FALSE(remove_name(dir.file(name))) << name;
    EXPECT_TRUE(gone(dir.path() / name)) << name;
  }
  EXPECT_EQ(slurp(outside.path() / "victim"), "outside");
  EXPECT_EQ(slurp(outside.path() / "folder" / "kept"), "kept");
  EXPECT_TRUE(gone(outside.path() / "missing"));
}

}  // namespace
}  // namespace zenthra
