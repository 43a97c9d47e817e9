// End-to-end: a 5.4.8 rebuild whose update archive, served at the size the recipe
// expects, is one of the crafted archives that fuzzing StormLib turned up. The run
// ends with the reader's message and exit code 1, not with a crash or a hang. And one
// whose update archive holds damaged compressed data for one file: the run ends with the
// reader's message, and the output folder holds only the files placed before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "formats/md5.h"
#include "support/fake_cdn.h"
#include "support/mpq_writer.h"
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

// The last sector of BlizzardError.exe in the final archive, the eighth file of the
// recipe, is damaged (the archive keeps its size). The seven files before it are placed,
// each checked against its digest; nothing else is left but the resume journal.
class DamagedSector : public ::testing::TestWithParam<SectorDamage> {};

TEST_P(DamagedSector, RebuildEndsWithTheReadErrorAndKeepsOnlyProvenFiles) {
  TempDir server, work;
  FakeCdn cdn(server.path());
  const SyntheticCdn synthetic = make_synthetic_cdn(server.path(), cdn.base_url());
  const std::string recipes = server.file("recipes.txt");
  write_recipe_file(recipes, {synthetic.v434.recipe, synthetic.v548.recipe});
  const std::string entry = "pc-game-hdfiles\\BlizzardError.exe";
  replace_mpq_last_sector(
      server.file("wow-pod-retail/EU/15890.direct/Updates/wow-0-18414-Win-final.MPQ"), entry,
      damaged_mpq_sector(std::vector<std::uint8_t>(2000, 'z'), GetParam()));

  const std::string out = work.file("out");
  const ProcessResult r = run_process(
      kProgram, {"client", "5.4.8", out, "--yes"},
      {.timeout = std::chrono::seconds(120), .extraEnv = {"ZENTHRA_TEST_RECIPES=" + recipes}});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("\nERROR: cannot read file in MPQ: " + entry + "\n"), std::string::npos)
      << r.output;

  // By name, the MD5 of each file.
  std::map<std::string, std::string> expected, actual;
  for (const Artifact& a : synthetic.v548.recipe.artifacts) {
    if (a.path == "BlizzardError.exe") break;
    expected[a.path] = md5_hex(synthetic.v548.artifactBytes.at(a.path));
  }
  ASSERT_EQ(expected.size(), 7u);
  EXPECT_TRUE(fs::exists(out + "/.zth-journal"));
  for (const auto& file : fs::recursive_directory_iterator(out)) {
    const std::string name = fs::relative(file.path(), out).generic_string();
    if (file.is_regular_file() && name != ".zth-journal")
      actual[name] = md5_hex(slurp(file.path()));
  }
  EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Sectors, DamagedSector,
                         ::testing::Values(SectorDamage::CutBzip2, SectorDamage::BadZlibHeader));

}  // namespace
}  // namespace zenthra
