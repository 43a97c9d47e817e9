// The test build of the program: the same driver as the shipped zenthra, over the
// synthetic recipes of the file named by ZENTHRA_TEST_RECIPES (written by a test with
// write_recipe_file). With ZENTHRA_TEST_DISK set to a fault script (support/fault_disk.h),
// every file the run writes goes through a disk that fails on cue; a power cut ends the
// process at once with exit code 137, as a machine that loses power. Never installed or
// shipped.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/driver.h"
#include "support/fault_disk.h"
#include "support/recipe_file.h"

int main(int argc, char** argv) {
  const char* file = std::getenv("ZENTHRA_TEST_RECIPES");
  if (!file) {
    std::fprintf(stderr, "zenthra_testbuild: set ZENTHRA_TEST_RECIPES\n");
    return 3;
  }
  static const std::vector<zenthra::Recipe> recipes = zenthra::testing::read_recipe_file(file);
  const auto lookup = [](std::string_view version) -> const zenthra::Recipe* {
    for (const zenthra::Recipe& r : recipes) {
      if (r.version == version) return &r;
    }
    return nullptr;
  };
  const char* script = std::getenv("ZENTHRA_TEST_DISK");
  if (script == nullptr) return zenthra::run_main(argc, argv, lookup);
  const auto faults = zenthra::testing::parse_fault_script(script);
  if (!faults) {
    std::fprintf(stderr, "zenthra_testbuild: bad ZENTHRA_TEST_DISK: %s\n", script);
    return 3;
  }
  zenthra::testing::FaultDisk disk(*faults);
  disk.on_power_cut([] { std::_Exit(137); });
  return zenthra::run_main(argc, argv, lookup, disk);
}
