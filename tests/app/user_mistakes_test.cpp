// Ordinary mistakes a player makes, through the real program (the test build over the
// synthetic recipes and a fake CDN): each ends with one line that says what was wrong
// and what to do, before anything is written; a run that can become a working client
// goes on as ever.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fake_cdn.h"
#include "support/process.h"
#include "support/recipe_file.h"
#include "support/synthetic_cdn.h"
#include "support/temp_dir.h"

namespace zenthra {
namespace {

using namespace testing;
namespace fs = std::filesystem;

const std::string kProgram = std::string(ZENTHRA_BINARY_DIR) + "/zenthra_testbuild";

class UserMistakes : public ::testing::Test {
 protected:
  UserMistakes()
      : cdn_(server_.path()), synthetic_(make_synthetic_cdn(server_.path(), cdn_.base_url())) {
    recipes_ = server_.file("recipes.txt");
    write_recipe_file(recipes_, {synthetic_.v434.recipe, synthetic_.v548.recipe});
  }

  ProcessResult run(const std::vector<std::string>& args) {
    return run_process(kProgram, args, {.extraEnv = {"ZENTHRA_TEST_RECIPES=" + recipes_}});
  }

  // A finished client of version in folder, with a player's add-on and screenshot in it.
  void finished_client(const std::string& version, const std::string& folder) {
    const ProcessResult r = run({"client", version, "--yes", folder});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    fs::create_directories(fs::path(folder) / "Interface/AddOns/Mine");
    spit(fs::path(folder) / "Interface/AddOns/Mine/Mine.lua", "-- the player's own");
    fs::create_directories(fs::path(folder) / "Screenshots");
    spit(fs::path(folder) / "Screenshots/WoWScrnShot.jpg", "jpeg");
  }

  TempDir server_;
  FakeCdn cdn_;
  SyntheticCdn synthetic_;
  std::string recipes_;
  TempDir work_;
};

TEST_F(UserMistakes, EachEndsWithOneLineBeforeAnythingIsWritten) {
  const std::string client548 = work_.file("WoW 5.4.8");
  const std::string client434 = work_.file("WoW 4.3.4");
  finished_client("5.4.8", client548);
  finished_client("4.3.4", client434);
  const std::string fresh = work_.file("fresh");
  const std::string offered = "offered: enUS, deDE, zhCN";
  const struct {
    std::vector<std::string> args;
    std::string folder;  // must stay as it was (or not come into being)
    int exitCode;
    std::string line;
  } cases[] = {
      {{"client", "5.4.8", "--locale", "enus", "--yes", fresh},
       fresh,
       2,
       "ERROR: unknown locale 'enus' for 5.4.8; did you mean enUS? " + offered},
      {{"locale", "5.4.8", "--locale", "xxXX", "--yes", fresh},
       fresh,
       2,
       "ERROR: unknown locale 'xxXX' for 5.4.8; " + offered},
      {{"client", "4.3.4", "--locale", "deDE,ZHCN", "--yes", fresh},
       fresh,
       2,
       "ERROR: unknown locale 'ZHCN' for 4.3.4; did you mean zhCN? " + offered},
      {{"client", "4.3.4", "--locale", "enus", "--yes", client548},
       client548,
       2,
       "ERROR: unknown locale 'enus' for 4.3.4; did you mean enUS? " + offered},
      {{"client", "4.3.4", "--yes", client548},
       client548,
       2,
       "ERROR: output folder " + client548 +
           " holds a WoW 5.4.8 client; choose an empty folder for 4.3.4, or version 5.4.8 to "
           "work on that client"},
      {{"data", "5.4.8", "--yes", client434},
       client434,
       2,
       "ERROR: output folder " + client434 +
           " holds a WoW 4.3.4 client; choose an empty folder for 5.4.8, or version 4.3.4 to "
           "work on that client"},
      {{"locale", "4.3.4", "--locale", "deDE", "--yes", client548},
       client548,
       2,
       "ERROR: output folder " + client548 +
           " holds a WoW 5.4.8 client; choose an empty folder for 4.3.4, or version 5.4.8 to "
           "work on that client"},
      {{"client", "9.9.9", "--yes", fresh}, fresh, 1, "ERROR: unknown version '9.9.9'"},
  };
  for (const auto& c : cases) {
    const Tree before = read_tree(c.folder, true);
    cdn_.clear_requests();
    const ProcessResult r = run(c.args);
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.output;
    EXPECT_EQ(r.output, c.line + "\n") << what;
    EXPECT_EQ(read_tree(c.folder, true), before) << what;
    // Nothing but the manifest was asked for.
    for (const CdnRequest& q : cdn_.requests()) {
      EXPECT_EQ(q.path.substr(q.path.size() - 5), ".mfil") << what << ": " << q.path;
    }
  }
  EXPECT_FALSE(fs::exists(fresh));
}

// The same version's client takes a repeated run and another locale as before, and the
// player's own files stay.
TEST_F(UserMistakes, TheSameVersionsClientGoesOn) {
  const std::string folder = work_.file("WoW");
  finished_client("5.4.8", folder);
  ProcessResult r = run({"locale", "5.4.8", "--locale", "deDE", "--yes", folder});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(slurp(fs::path(folder) / synthetic::kDeDE), synthetic_.dataFiles.at(synthetic::kDeDE));
  r = run({"client", "5.4.8", "--region", "NA", "--yes", folder});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(slurp(fs::path(folder) / "WoW.mfil"), synthetic_.v548.pointerNA);
  EXPECT_EQ(slurp(fs::path(folder) / "Interface/AddOns/Mine/Mine.lua"), "-- the player's own");
  EXPECT_EQ(slurp(fs::path(folder) / "Screenshots/WoWScrnShot.jpg"), "jpeg");
}

}  // namespace
}  // namespace zenthra
