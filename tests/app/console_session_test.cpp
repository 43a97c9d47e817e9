// The program in a real terminal (tmux), as a player at a console sees it: the
// progress line redrawn in place on a narrow console, and Ctrl-C ending a run as any
// other stop does, so that the same command continues it.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/console_checks.h"
#include "support/fake_cdn.h"
#include "support/process.h"
#include "support/recipe_file.h"
#include "support/synthetic_cdn.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace zenthra {
namespace {

using namespace testing;
namespace fs = std::filesystem;

const std::string kProgram = std::string(ZENTHRA_BINARY_DIR) + "/zenthra_testbuild";
// The longest label of a 4.3.4 run, sent slowly so that its line is drawn many times.
const std::string kSlowFile = synthetic::kCineEnUS;
const std::string kSlowPath = "/wow-pod-retail/EU/15050.direct/" + kSlowFile;

class ConsoleSession : public ::testing::Test {
 protected:
  ConsoleSession()
      : cdn_(server_.path()), synthetic_(make_synthetic_cdn(server_.path(), cdn_.base_url())) {
    recipes_ = server_.file("recipes.txt");
    write_recipe_file(recipes_, {synthetic_.v434.recipe, synthetic_.v548.recipe});
  }

  std::string command(const std::string& args) const {
    return "env ZENTHRA_TEST_RECIPES=" + recipes_ + " " + kProgram + " " + args;
  }

  std::string out() const { return work_.file("out"); }

  TempDir server_;
  FakeCdn cdn_;
  SyntheticCdn synthetic_;
  std::string recipes_;
  TempDir work_;
};

// At 50 columns the cinematic's line (66 characters and more) would wrap, and each
// redraw would leave a row behind; shortened in the middle, it stays on one row, which
// is erased when the file is done.
TEST_F(ConsoleSession, ProgressLineStaysInPlaceOnANarrowConsole) {
  cdn_.slow(kSlowPath, 40000);  // 100,000 bytes: some 15 redraws
  TmuxSession s(command("client 4.3.4 --yes " + out()), 50);
  expect_progress_in_place(s, "avi", std::chrono::seconds(60));
}

// Ctrl-C mid-file: the run keeps and records what arrived, lets go of the folder, says
// how to go on and exits with 130; the same command then continues the file from there.
TEST_F(ConsoleSession, CtrlCEndsTheRunAndTheSameCommandContinues) {
  cdn_.slow(kSlowPath, 20000);
  TmuxSession s(command("client 4.3.4 --yes " + out()), 80);
  const std::uintmax_t kept =
      interrupt_mid_file(s, out(), kSlowFile, 30000, std::chrono::seconds(30));
  ASSERT_GT(kept, 0u);
  EXPECT_LT(kept, synthetic_.dataFiles.at(kSlowFile).size());

  cdn_.clear_requests();
  const ProcessResult r = run_process(kProgram, {"client", "4.3.4", "--yes", out()},
                                      {.extraEnv = {"ZENTHRA_TEST_RECIPES=" + recipes_}});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string range;
  for (const CdnRequest& q : cdn_.requests()) {
    if (q.path == kSlowPath) range = q.range;
  }
  EXPECT_EQ(range, "bytes=" + std::to_string(kept) + "-");
  EXPECT_EQ(slurp(out() + "/" + kSlowFile), synthetic_.dataFiles.at(kSlowFile));
}

}  // namespace
}  // namespace zenthra
