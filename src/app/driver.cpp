#include "app/driver.h"

#include <curl/curl.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "frontend/options.h"

namespace zenthra {

namespace {

const Recipe& require_recipe(const RecipeLookup& recipes, const std::string& version) {
  const Recipe* recipe = recipes(version);
  if (!recipe) throw std::runtime_error("unknown version '" + version + "'");
  return *recipe;
}

}  // namespace

int run_main(int argc, char** argv, const RecipeLookup& recipes) {
  if (CURLcode rc = curl_global_init(CURL_GLOBAL_ALL); rc != CURLE_OK) {
    std::printf("ERROR: curl_global_init failed (%d)\n", static_cast<int>(rc));
    return 1;
  }

  RunOptions options;
  std::string error;
  if (!parse_args(argc, argv, options, error)) {
    std::printf("ERROR: %s\n", error.c_str());
    for (const char* line : kUsageLines) std::fputs(line, stdout);
    curl_global_cleanup();
    return 2;
  }

  int result = 0;
  try {
    const Recipe& recipe = require_recipe(recipes, options.version);
    (void)recipe;
    throw std::runtime_error("the rebuild is not available in this build yet");
  } catch (const std::exception& e) {
    std::printf("ERROR: %s\n", e.what());
    result = 1;
  }
  curl_global_cleanup();
  return result;
}

}  // namespace zenthra
