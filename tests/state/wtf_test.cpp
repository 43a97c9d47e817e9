/*
 * Runs write_wtf_files against a fresh temporary folder and reads back, byte for byte, what it
 * left under WTF and under the locale's folder in Data. The cases cover the exact text, files that
 * already exist, the spelling of the locale, rejected locales and a folder that cannot be made.
 * Each run has its own TempDir, so no result depends on an earlier one.
 */
#include "state/wtf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace zenthra {
namespace {

using testing::slurp;
using testing::spit;
using testing::TempDir;

TEST(WriteWtfFiles, DefaultHostExactBytes) {
  TempDir dir;
  write_wtf_files(FolderGate(dir.path().string()), "127.0.0.1", "enUS", 1920, 1080);
  const std::string runOnce = slurp(dir.path() / "WTF" / "RunOnce.wtf");
  EXPECT_EQ(runOnce,
            "SET realmlist \"127.0.0.1\"\n"
            "SET gxWindow \"1\"\n"
            "SET gxMaximize \"0\"\n"
            "SET gxResolution \"1920x1080\"\n");
  // The four rows take 26 + 17 + 19 + 29 bytes, each with a single newline byte.
  EXPECT_EQ(runOnce.size(), 91u);
  const std::string realmlist = slurp(dir.path() / "Data" / "enUS" / "realmlist.wtf");
  EXPECT_EQ(realmlist, "set realmlist \"127.0.0.1\"\n");
  EXPECT_EQ(realmlist.size(), 26u);
}

TEST(WriteWtfFiles, ReplacesOwnFilesAndLeavesOthers) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "WTF");
  std::filesystem::create_directories(dir.path() / "Data" / "frFR");
  std::filesystem::create_directories(dir.path() / "Data" / "enUS");
  // Longer than the new text, so an overwrite that did not truncate would leave a tail of x here,
  // and of y in the realmlist below.
  spit(dir.path() / "WTF" / "RunOnce.wtf", std::string(500, 'x'));
  spit(dir.path() / "WTF" / "Config.wtf", "SET locale \"frFR\"\n");
  spit(dir.path() / "Data" / "frFR" / "realmlist.wtf", std::string(300, 'y'));
  spit(dir.path() / "Data" / "enUS" / "realmlist.wtf", "other locale\n");

  // Host and numbers must come out as given: the inner quotes are not escaped, and -1 by 0 is not
  // refused.
  write_wtf_files(FolderGate(dir.path().string()), "my \"odd\" host", "frFR", -1, 0);
  EXPECT_EQ(slurp(dir.path() / "WTF" / "RunOnce.wtf"),
            "SET realmlist \"my \"odd\" host\"\n"
            "SET gxWindow \"1\"\n"
            "SET gxMaximize \"0\"\n"
            "SET gxResolution \"-1x0\"\n");
  EXPECT_EQ(slurp(dir.path() / "Data" / "frFR" / "realmlist.wtf"),
            "set realmlist \"my \"odd\" host\"\n");
  EXPECT_EQ(slurp(dir.path() / "WTF" / "Config.wtf"), "SET locale \"frFR\"\n");
  EXPECT_EQ(slurp(dir.path() / "Data" / "enUS" / "realmlist.wtf"), "other locale\n");
}

TEST(WriteWtfFiles, LowerCaseLocaleIsUsedUnchanged) {
  TempDir dir;
  write_wtf_files(FolderGate(dir.path().string()), "h", "enus", 1920, 1080);
  EXPECT_EQ(slurp(dir.path() / "Data" / "enus" / "realmlist.wtf"), "set realmlist \"h\"\n");
}

TEST(WriteWtfFiles, InvalidLocaleAfterRunOnce) {
  // Three wrong lengths (3, 0 and 5 characters), then four characters that are not all letters.
  for (const char* locale : {"enU", "", "enUSx", "../x", "en/U", "e1US"}) {
    TempDir dir;
    try {
      write_wtf_files(FolderGate(dir.path().string()), "127.0.0.1", locale, 1920, 1080);
      ADD_FAILURE() << "no exception for " << locale;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("invalid locale for realmlist path: ") + locale);
    }
    // RunOnce.wtf is already complete when the locale is refused, and the refusal comes before
    // Data is created.
    EXPECT_EQ(slurp(dir.path() / "WTF" / "RunOnce.wtf").size(), 91u) << locale;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Data")) << locale;
  }
}

TEST(WriteWtfFiles, FolderFailureIsAFileSystemError) {
  TempDir dir;
  spit(dir.path() / "WTF", "a file where the folder should be");
  EXPECT_THROW(write_wtf_files(FolderGate(dir.path().string()), "h", "enUS", 1, 1),
               std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace zenthra
