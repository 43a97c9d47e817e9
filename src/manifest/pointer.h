// The recipe's WoW.mfil pointer text, and the digest a manifest's file name carries.
//
// The pointer artifact is the first artifact whose kind is Generated and whose path is
// exactly "WoW.mfil". Both pointer_text forms throw std::runtime_error
// "recipe has no Generated WoW.mfil pointer artifact" when the recipe has none.
//
// Source: pointer.cpp. Test: tests/manifest/pointer_test.cpp.
#pragma once

#include <string>

#include "catalog/artifact.h"

namespace zenthra {

// The pointer artifact's content as stored (the EU text of the built-in recipes).
std::string pointer_text(const Recipe& recipe);

// The pointer text rewritten for region with the recipe's manifestHashes
// (rewrite_pointer in catalog/cdn.h).
std::string pointer_text_for_region(const Recipe& recipe, const std::string& region);

// The 32 hexadecimal digits (either case, returned as they stand) of a name that ends
// in "-" + 32 hex digits + ".mfil" (extension in lower case), after the last "/" or
// "\\"; "" for any other name.
std::string manifest_hash_from_name(const std::string& name);

}  // namespace zenthra
