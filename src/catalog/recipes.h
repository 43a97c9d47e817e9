// The two built-in recipes, 4.3.4 (build 15595) and 5.4.8 (build 18414).
//
// find_recipe matches the version text exactly ("4.3.4" or "5.4.8"; nothing else) and
// returns a recipe that is built once per process, on first use (thread-safe), and
// never changes afterwards; callers copy what they need to vary. The addresses use the
// build settings for the CDN distribution host and the installer media host. The
// 4.3.4 pointer file carries the digest F8E7D7BA6CDE053B1A9F85BD36980A72 of its text
// with the default distribution host; a build with another host carries the digest
// of its own pointer text.
//
// Source: recipes.cpp. Test: tests/catalog/recipes_test.cpp.
#pragma once

#include <string>
#include <string_view>

#include "catalog/artifact.h"

namespace zenthra {

const Recipe* find_recipe(std::string_view version);

// "http://" + the build's CDN distribution host.
std::string dist_base();
// "http://" + the build's installer media host.
std::string media_base();

// The stored (EU) WoW.mfil pointer texts.
std::string pointer_text_434();
std::string pointer_text_548();

}  // namespace zenthra
