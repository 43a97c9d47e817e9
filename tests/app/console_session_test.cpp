// The program in a real terminal (tmux), as a player at a console sees it: the
// progress line redrawn in place on a narrow console, and Ctrl-C ending a run as any
// other stop does, so that the same command continues it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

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

// Rows of the terminal that still show a progress line (its percentage or its rate).
int progress_rows(const std::string& screen) {
  std::istringstream rows(screen);
  int count = 0;
  for (std::string row; std::getline(rows, row);) {
    if (row.find("B/s") != std::string::npos || row.find("%  ") != std::string::npos) ++count;
  }
  return count;
}

// At 50 columns the cinematic's line (66 characters and more) would wrap, and each
// redraw would leave a row behind; shortened in the middle, it stays on one row, which
// is erased when the file is done.
TEST_F(ConsoleSession, ProgressLineStaysInPlaceOnANarrowConsole) {
  cdn_.slow(kSlowPath, 40000);  // 100,000 bytes: some 15 redraws
  TmuxSession s(command("client 4.3.4 --yes " + out()), 50);
  ASSERT_TRUE(s.wait_for("...avi  ")) << s.screen(false);
  const std::string during = s.screen(false);
  EXPECT_EQ(progress_rows(during), 1) << during;
  ASSERT_EQ(s.wait_exit(), 0) << s.screen(false);
  const std::string after = s.screen(false);
  EXPECT_EQ(progress_rows(after), 0) << after;
  EXPECT_NE(after.find("Done."), std::string::npos) << after;
}

// Ctrl-C mid-file: the run keeps and records what arrived, lets go of the folder, says
// how to go on and exits with 130; the same command then continues the file from there.
TEST_F(ConsoleSession, CtrlCEndsTheRunAndTheSameCommandContinues) {
  cdn_.slow(kSlowPath, 20000);
  const std::string part = out() + "/" + kSlowFile + ".part";
  TmuxSession s(command("client 4.3.4 --yes " + out()), 80);
  std::error_code ec;
  for (int i = 0; i < 600 && !(fs::file_size(part, ec) > 30000 && !ec); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GT(fs::file_size(part, ec), 30000u) << s.screen();
  s.press("C-c");
  ASSERT_EQ(s.wait_exit(std::chrono::seconds(10)), 130) << s.screen();
  const std::string screen = s.screen();
  EXPECT_NE(screen.find("\nInterrupted. What was downloaded is kept: run the same command "
                        "again to continue.\n"),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("ERROR"), std::string::npos) << screen;
  EXPECT_FALSE(fs::exists(out() + "/.zth-lock"));
  const std::uintmax_t kept = fs::file_size(part);
  EXPECT_GT(kept, 30000u);
  EXPECT_LT(kept, synthetic_.dataFiles.at(kSlowFile).size());
  // Every byte kept is recorded as on stable storage, so the next run trusts it all.
  EXPECT_NE(slurp(out() + "/.zth-journal")
                .find("part=" + std::to_string(kept) + " " + kSlowFile + ".part"),
            std::string::npos)
      << slurp(out() + "/.zth-journal");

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
