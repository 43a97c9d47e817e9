/*
 * Checks the question asked before a download and the free-space figure it relies on. The
 * preflight tests pass in made-up sizes and a typed answer, then compare both the decision and the
 * exact text printed. The free_space_at tests measure the real disk, so they compare figures
 * within 64 MiB instead of exactly.
 */
#include "manifest/preflight.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace zenthra {
namespace {

struct Outcome {
  bool result;
  std::string output;
};

// A free value of -1 stands for unknown: it is printed as "?" and does not count as a shortage.
Outcome run(std::int64_t total, std::int64_t free, bool assumeYes, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  const bool result = preflight(total, free, assumeYes, in, out);
  return {result, out.str()};
}

const char* const kQuestion = "Proceed with download? [y/N]: ";

TEST(Preflight, ReportsAndAssumesYes) {
  const Outcome o = run(0, -1, true, "");
  EXPECT_TRUE(o.result);
  EXPECT_EQ(o.output, "Pre-flight: 0 B to download; ? free at target.\n");
}

TEST(Preflight, UnknownFreeSpaceStillAsks) {
  const Outcome o = run(1536, -1, false, "y\n");
  EXPECT_TRUE(o.result);
  EXPECT_EQ(o.output,
            std::string("Pre-flight: 1.50 KB to download; ? free at target.\n") + kQuestion);
}

TEST(Preflight, ShortageRefusesEvenWithAssumeYes) {
  // The limit is exact: free == total is enough, one byte less is not. The printed text cannot
  // show that, as 3221225471 bytes still round to 3.00 GB.
  const std::int64_t total = 3 * 1073741824LL;
  EXPECT_TRUE(run(total, total, true, "").result);
  EXPECT_EQ(run(total, total, false, "yes\n").output,
            std::string("Pre-flight: 3.00 GB to download; 3.00 GB free at target.\n") + kQuestion);
  for (bool assumeYes : {true, false}) {
    // The input says yes, yet the expected output has no question: a shortage ends the run before
    // any answer is read.
    const Outcome o = run(total, total - 1, assumeYes, "yes\n");
    EXPECT_FALSE(o.result);
    EXPECT_EQ(o.output,
              "Pre-flight: 3.00 GB to download; 3.00 GB free at target.\n"
              "ERROR: insufficient disk space\n");
  }
}

TEST(Preflight, Answers) {
  // Case and blanks are ignored, even inside the word, so " y e s " counts as yes while "yes
  // please" does not. Only the first line counts: "\nyes\n" is an empty answer, which means no. A
  // missing newline at the end of input is fine.
  const struct {
    const char* input;
    bool accepted;
  } cases[] = {
      {"y\n", true},       {"Y\n", true},      {"yes\n", true},         {"YES\n", true},
      {" y e s \n", true}, {"\tY\r\n", true},  {"yEs", true},           {"n\n", false},
      {"\n", false},       {"yess\n", false},  {"yes please\n", false}, {"no\n", false},
      {"", false},         {"\nyes\n", false},
  };
  for (const auto& c : cases) {
    const Outcome o = run(10, 1000, false, c.input);
    EXPECT_EQ(o.result, c.accepted) << "'" << c.input << "'";
    EXPECT_EQ(o.output,
              std::string("Pre-flight: 10 B to download; 1000 B free at target.\n") + kQuestion);
  }
}

TEST(FreeSpaceAt, MeasuresTheNearestExistingFolder) {
  testing::TempDir dir;
  const std::int64_t here = free_space_at(dir.path().string());
  ASSERT_GT(here, 0);
  const std::int64_t nested = free_space_at(dir.file("not/yet/there"));
  const std::int64_t nestedBackslash = free_space_at(dir.path().string() + "\\not\\yet");
  // Other processes may write in between; the same volume gives nearly the same figure.
  EXPECT_NEAR(static_cast<double>(nested), static_cast<double>(here), 64.0 * 1024 * 1024);
  EXPECT_NEAR(static_cast<double>(nestedBackslash), static_cast<double>(here), 64.0 * 1024 * 1024);
}

TEST(FreeSpaceAt, RelativeNameThatDoesNotExistIsMeasuredInTheCurrentFolder) {
  const std::int64_t here =
      static_cast<std::int64_t>(std::filesystem::space(std::filesystem::current_path()).available);
  // None of these but "." is expected to exist, so the lookup has to climb until no named folder
  // is left and then use the current one.
  for (const char* folder : {"zenthra-no-such-folder-8d1f", "zenthra-no-such-folder-8d1f/sub/sub",
                             "./zenthra-8d1f", "zenthra-no-such-folder-8d1f\\sub", "."}) {
    EXPECT_NEAR(static_cast<double>(free_space_at(folder)), static_cast<double>(here),
                64.0 * 1024 * 1024)
        << folder;
  }
  // An empty name does not mean the current folder; it gives the unknown value.
  EXPECT_EQ(free_space_at(""), -1);
}

}  // namespace
}  // namespace zenthra
