// The program's entry and the order of one run.
//
// run_main initialises libcurl's global state and cleans it up on every way out after
// that; reports every failure as "ERROR: <message>" on standard output; and returns the
// exit code: 0 done (or wizard cancelled), 1 any failure, 2 a rejected command line or a
// declined pre-flight. Recipes are reached only through `recipes`, so that a test build
// of this driver can run over synthetic recipes; the shipped program passes find_recipe.
//
// Source: driver.cpp. Test: tests/app/driver_test.cpp.
#pragma once

#include <functional>
#include <string_view>

#include "catalog/artifact.h"

namespace zenthra {

using RecipeLookup = std::function<const Recipe*(std::string_view version)>;

int run_main(int argc, char** argv, const RecipeLookup& recipes);

}  // namespace zenthra
