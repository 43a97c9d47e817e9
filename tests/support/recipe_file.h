// A text form of recipes, so that a test can hand synthetic recipes to the test build
// of the program (zenthra_testbuild) through a file. Test support only: the shipped
// program has its recipes built in and reads no such file.
#pragma once

#include <string>
#include <vector>

#include "catalog/artifact.h"

namespace zenthra::testing {

void write_recipe_file(const std::string& path, const std::vector<Recipe>& recipes);
std::vector<Recipe> read_recipe_file(const std::string& path);

}  // namespace zenthra::testing
