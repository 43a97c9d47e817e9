// The Windows test build under Wine in a real terminal (tmux), as a player at a console
// sees it: the progress line on a narrow console, and Ctrl-C (which Wine hands to the
// program as the console's Ctrl-C event) ending a run so that the same command
// continues it. The same checks as the Linux program's (tests/app/console_session_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>

#include "support/console_checks.h"
#include "support/fake_cdn.h"
#include "support/recipe_file.h"
#include "support/synthetic_cdn.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"
#include "wine/wine_runner.h"

namespace zenthra {
namespace {

using namespace testing;
namespace fs = std::filesystem;

const std::string kSlowFile = synthetic::kCineEnUS;
const std::string kSlowPath = "/wow-pod-retail/EU/15050.direct/" + kSlowFile;

class ConsoleUnderWine : public ::testing::Test {
 protected:
  ConsoleUnderWine()
      : cdn_(server_.path()), synthetic_(make_synthetic_cdn(server_.path(), cdn_.base_url())) {
    recipes_ = server_.file("recipes.txt");
    write_recipe_file(recipes_, {synthetic_.v434.recipe, synthetic_.v548.recipe});
  }

  std::string command() const {
    return wine_command(windows_program("zenthra_testbuild"),
                        {"client", "4.3.4", "--yes", wine_path(out())},
                        {"ZENTHRA_TEST_RECIPES=" + wine_path(recipes_)});
  }

  fs::path out() const { return work_.path() / "out"; }

  TempDir server_;
  FakeCdn cdn_;
  SyntheticCdn synthetic_;
  std::string recipes_;
  TempDir work_;
};

TEST_F(ConsoleUnderWine, ProgressLineStaysInPlaceOnANarrowConsole) {
  cdn_.slow(kSlowPath, 40000);
  TmuxSession s(command(), 50);
  expect_progress_in_place(s, "avi", std::chrono::seconds(180));
}

TEST_F(ConsoleUnderWine, CtrlCEndsTheRunAndTheSameCommandContinues) {
  cdn_.slow(kSlowPath, 20000);
  {
    TmuxSession s(command(), 80);
    ASSERT_GT(interrupt_mid_file(s, out(), kSlowFile, 30000, std::chrono::seconds(180)), 0u);
  }
  TmuxSession again(command(), 80);
  ASSERT_EQ(again.wait_exit(std::chrono::seconds(180)), 0) << again.screen();
  EXPECT_EQ(slurp(out() / kSlowFile), synthetic_.dataFiles.at(kSlowFile));
}

}  // namespace
}  // namespace zenthra
