// The shipped program's answers to command lines that never reach the network.
#include <gtest/gtest.h>

#include "frontend/options.h"
#include "support/process.h"

namespace zenthra {
namespace {

using testing::run_process;

// Joins the program's own kUsageLines with nothing in between, so the expected text follows any
// change to the usage and line breaks must come from the entries themselves.
std::string usage() {
  std::string text;
  for (const char* line : kUsageLines) text += line;
  return text;
}

// Flags may stand anywhere: with --yes and --region NA taken out, the fourth case leaves out,
// client, 5.4.8, so "out" lands in the mode's place and is the word reported.
TEST(CommandLine, RejectedLinesPrintTheMessageAndUsageAndExitWith2) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--help"}, "unknown flag '--help'"},
      {{"client", "4.3.4"}, "expected: <mode> <version> <outDir>"},
      {{"client", "4.3.4", "out", "--locale"}, "flag --locale requires a value"},
      {{"--yes", "out", "--region", "NA", "client", "5.4.8"},
       "unknown mode 'out' (want client, data, or locale)"},
      {{"client", "5.4.8", "out", "--region", "eu"}, "--region must be EU or NA (got 'eu')"},
      {{"client", "4.3.4", "", "--yes"}, "output folder must not be empty"},
  };
  for (const Case& c : cases) {
    // Standard input stays open and empty: a pause would hang until the time-out.
    const auto r = run_process(ZENTHRA_PROGRAM, c.args,
                               {.holdStdinOpen = true, .timeout = std::chrono::seconds(20)});
    // Checked apart from the exit code, so that a run stuck waiting for input shows up as such.
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.output, "ERROR: " + c.message + "\n" + usage());
  }
}

// The line is well formed, so the failure gives 1 rather than 2, and the exact comparison also
// proves that no usage follows the message.
TEST(CommandLine, UnknownVersionFailsWith1WithoutPause) {
  const auto r = run_process(ZENTHRA_PROGRAM, {"client", "9.9.9", "out"},
                             {.holdStdinOpen = true, .timeout = std::chrono::seconds(20)});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "ERROR: unknown version '9.9.9'\n");
}

}  // namespace
}  // namespace zenthra
