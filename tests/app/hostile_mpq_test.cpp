// End-to-end: a 5.4.8 rebuild whose update archive, served at the size the recipe
// expects, is one of the crafted archives that fuzzing StormLib turned up. The run
// ends with the reader's message and exit code 1, not with a crash or a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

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

fs::path fuzz_reproducer(const std::string& name) {
  return fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "corpus" / "mpq" /
         name;
}

class HostileArchive : public ::testing::TestWithParam<const char*> {};

TEST_P(HostileArchive, RebuildEndsWithTheOpenError) {
  TempDir server, work;
  FakeCdn cdn(server.path());
  const SyntheticCdn synthetic = make_synthetic_cdn(server.path(), cdn.base_url());
  const std::string recipes = server.file("recipes.txt");
  write_recipe_file(recipes, {synthetic.v434.recipe, synthetic.v548.recipe});

  // The crafted bytes, padded with zeros to the size the recipe gives the archive.
  const fs::path served =
      server.path() / "wow-pod-retail/EU/15890.direct/Updates/wow-0-18414-Win-final.MPQ";
  std::string crafted = slurp(fuzz_reproducer(GetParam()));
  const std::size_t size = fs::file_size(served);
  ASSERT_LE(crafted.size(), size);
  crafted.resize(size, '\0');
  spit(served, crafted);

  const std::string out = work.file("out");
  const ProcessResult r = run_process(
      kProgram, {"client", "5.4.8", out, "--yes"},
      {.timeout = std::chrono::seconds(120), .extraEnv = {"ZENTHRA_TEST_RECIPES=" + recipes}});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(
      r.output.find("ERROR: SFileOpenArchive failed: " + out + "/wow-0-18414-Win-final.MPQ\n"),
      std::string::npos)
      << r.output;
}

INSTANTIATE_TEST_SUITE_P(FuzzReproducers, HostileArchive,
                         ::testing::Values("crash-hash-table-size", "crash-sector-size-shift",
                                           "crash-table-decrypt-hang"));

}  // namespace
}  // namespace zenthra
