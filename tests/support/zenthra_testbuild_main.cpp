// The test build of the program: the same driver as the shipped zenthra, over the
// synthetic recipes of the file named by ZENTHRA_TEST_RECIPES (written by a test with
// write_recipe_file). Never installed or shipped.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/driver.h"
#include "support/recipe_file.h"

int main(int argc, char** argv) {
  const char* file = std::getenv("ZENTHRA_TEST_RECIPES");
  if (!file) {
    std::fprintf(stderr, "zenthra_testbuild: set ZENTHRA_TEST_RECIPES\n");
    return 3;
  }
  static const std::vector<zenthra::Recipe> recipes = zenthra::testing::read_recipe_file(file);
  return zenthra::run_main(argc, argv, [](std::string_view version) -> const zenthra::Recipe* {
    for (const zenthra::Recipe& r : recipes) {
      if (r.version == version) return &r;
    }
    return nullptr;
  });
}
