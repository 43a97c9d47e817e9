// The program started without arguments, in a real terminal (tmux), driven through
// the wizard as a person would, over the synthetic recipes and a fake CDN.
#include <gtest/gtest.h>

#include <filesystem>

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

// Each test gets its own server folder, fake CDN, recipe file and work folder, so a dropped
// download or a leftover journal in one test cannot reach another. The wizard runs as a separate
// process, so the tests judge it by its screen text, its exit code and the files it leaves.
class WizardSession : public ::testing::Test {
 protected:
  WizardSession()
      : cdn_(server_.path()), synthetic_(make_synthetic_cdn(server_.path(), cdn_.base_url())) {
    recipes_ = server_.file("recipes.txt");
    write_recipe_file(recipes_, {synthetic_.v434.recipe, synthetic_.v548.recipe});
  }

  // The recipe path travels inside the command line through env, since the session is started from
  // a single string; run_process takes it as extraEnv instead.
  std::string command() const { return "env ZENTHRA_TEST_RECIPES=" + recipes_ + " " + kProgram; }

  // Mode "Full client", version 4.3.4, locale enUS, region EU, then the folder.
  void choose_client_434_enUS(TmuxSession& s, const std::string& folder) {
    // Each wait comes before its answer, so a line is not typed until the question it belongs to
    // is on the screen. A failed ASSERT returns from this helper only; the calling test still goes
    // on to its next wait.
    ASSERT_TRUE(s.wait_for("Select [1-3, X]: ")) << s.screen();
    s.type_line("1");
    ASSERT_TRUE(s.wait_for("  [1] 4.3.4 (15595)")) << s.screen();
    s.type_line("1");
    ASSERT_TRUE(s.wait_for("  [A] All locales")) << s.screen();
    s.type_line("1");
    ASSERT_TRUE(s.wait_for("CDN region to download from:")) << s.screen();
    s.type_line("1");
    // The suggested folder name repeats the earlier answers: 4.3.4, build 15595 and enUS must all
    // have been taken for this wait to succeed.
    ASSERT_TRUE(s.wait_for("Output folder [WoW-4.3.4-15595-enUS] (B=back, X=exit): "))
        << s.screen();
    s.type_line(folder);
  }

  // The declaration order matters: members are built from top to bottom, cdn_ needs the path of
  // server_, and synthetic_ needs the base URL of cdn_. Destruction runs in reverse, so the folder
  // outlives the CDN that was given it.
  TempDir server_;
  FakeCdn cdn_;
  SyntheticCdn synthetic_;
  std::string recipes_;
  TempDir work_;
};

TEST_F(WizardSession, RunsThroughToAFinishedRebuild) {
  const std::string out = work_.file("wizard-out");
  TmuxSession s(command());
  ASSERT_TRUE(s.wait_for("byte-identical 4.3.4 / 5.4.8 clients")) << s.screen();
  choose_client_434_enUS(s, out);
  ASSERT_TRUE(s.wait_for("Proceed with download? [y/N]: ")) << s.screen();
  EXPECT_NE(s.screen().find("Reconstructing WoW 4.3.4 (build 15595): 15 artifacts into " + out),
            std::string::npos);
  s.type_line("y");
  ASSERT_TRUE(s.wait_for("Press Enter to close...")) << s.screen();
  // The screen is captured before Enter is sent, while the program is still waiting at its closing
  // prompt.
  const std::string screen = s.screen();
  EXPECT_NE(screen.find("=== Reconstruction complete ==="), std::string::npos) << screen;
  EXPECT_NE(screen.find("Done."), std::string::npos) << screen;
  s.type_line("");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(slurp(fs::path(out) / "Wow-64.exe"), synthetic_.v434.artifactBytes.at("Wow-64.exe"));
  EXPECT_EQ(slurp(fs::path(out) / synthetic::kEnUS), synthetic_.dataFiles.at(synthetic::kEnUS));
  EXPECT_TRUE(fs::exists(fs::path(out) / "WTF" / "RunOnce.wtf"));
}

TEST_F(WizardSession, ExitIsConfirmedThenCancelled) {
  TmuxSession s(command());
  ASSERT_TRUE(s.wait_for("Select [1-3, X]: ")) << s.screen();
  s.type_line("x");
  ASSERT_TRUE(s.wait_for("Exit without rebuilding? [y/n]: ")) << s.screen();
  s.type_line("y");
  ASSERT_TRUE(s.wait_for("Cancelled.")) << s.screen();
  ASSERT_TRUE(s.wait_for("Press Enter to close...")) << s.screen();
  s.type_line("");
  // Cancelling counts as a normal end, so the exit code is 0, as after a finished rebuild.
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST_F(WizardSession, RestartQuestionStartsFreshOnYes) {
  const std::string out = work_.file("restart-out");
  // A command-line run with the same choices fails part-way and leaves its journal.
  cdn_.drop_after("/wow-pod-retail/EU/15050.direct/" + synthetic::kNeutral[1], 1000, 1);
  const ProcessResult first = run_process(kProgram, {"client", "4.3.4", out, "--yes"},
                                          {.extraEnv = {"ZENTHRA_TEST_RECIPES=" + recipes_}});
  ASSERT_EQ(first.exitCode, 1) << first.output;
  // The journal must exist here, or the wizard would have no earlier download to ask about.
  ASSERT_TRUE(fs::exists(out + "/.zth-journal"));

  TmuxSession s(command());
  choose_client_434_enUS(s, out);
  ASSERT_TRUE(s.wait_for("A previous download for '" + out +
                         "' was found. Start fresh (re-download everything) instead of "
                         "resuming? [y/n]: "))
      << s.screen();
  s.type_line("y");
  ASSERT_TRUE(s.wait_for("Proceed with download? [y/N]: ")) << s.screen();
  EXPECT_NE(s.screen().find("NOTE: previous download state in this folder is being restarted at "
                            "your request and will"),
            std::string::npos)
      << s.screen();
  s.type_line("y");
  ASSERT_TRUE(s.wait_for("Press Enter to close...")) << s.screen();
  EXPECT_NE(s.screen().find("Done."), std::string::npos) << s.screen();
  s.type_line("");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_FALSE(fs::exists(out + "/.zth-journal"));
  // This is the file whose transfer was cut in the first run; comparing all its bytes shows that
  // no partial copy survived the restart.
  EXPECT_EQ(slurp(fs::path(out) / synthetic::kNeutral[1]),
            synthetic_.dataFiles.at(synthetic::kNeutral[1]));
}

}  // namespace
}  // namespace zenthra
