/*
 * Checks the small text helpers on edge cases: case-insensitive comparison, line splitting,
 * trimming and splitting a path.
 */
#include "engine/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zenthra {
namespace {

TEST(Text, CaseInsensitiveComparisonFoldsAsciiLettersOnly) {
  EXPECT_TRUE(
      equals_ignoring_case("0c3502f50d17376754b9e9cb0109f4c5", "0CC821B83FA474669AAD31927B6D06CB"));
  EXPECT_FALSE(equals_ignoring_case("0C35", "0C3"));
  EXPECT_FALSE(equals_ignoring_case("0C35", "0C36"));
  // These two bytes differ by 0x20, just as ASCII case pairs do, so folding by that bit alone
  // would wrongly match them.
  EXPECT_FALSE(equals_ignoring_case("\xC4", "\xE4"));  // only A-Z fold
}

TEST(Text, LinesAreCutAtLineFeedsWithOneCarriageReturnRemoved) {
  std::vector<std::string> lines;
  for_each_line("a\r\n\nb\r\r\nc", [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "", "b\r", "c"}));
  lines.clear();
  // A final line feed still opens one more, empty line.
  for_each_line("x\n", [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(lines, (std::vector<std::string>{"x", ""}));
}

TEST(Text, TrimAndPathParts) {
  EXPECT_EQ(trim_view(" \t\r\nab c\n "), "ab c");
  EXPECT_EQ(trim_view(" \t"), "");
  // Either slash separates, the last one decides, and earlier ones stay as written.
  EXPECT_EQ(folder_of("out/Utils\\libcef.dll"), "out/Utils");
  EXPECT_EQ(folder_of("plain"), "");
  EXPECT_EQ(name_of("dir\\sub/wow-1.mfil"), "wow-1.mfil");
  EXPECT_EQ(name_of("plain"), "plain");
}

}  // namespace
}  // namespace zenthra
