/*
 * Reads the pointer text stored in a recipe, as it stands or rewritten for a region, and extracts
 * the digest from a manifest's file name. fetch_manifest relies on that digest to check its
 * download.
 */
#include "manifest/pointer.h"

#include <stdexcept>
#include <string_view>

#include "catalog/cdn.h"
#include "engine/text.h"

namespace zenthra {

namespace {

// The reference points into recipe, which must outlive its use.
const Artifact& pointer_artifact(const Recipe& recipe) {
  for (const Artifact& artifact : recipe.artifacts) {
    if (artifact.kind == SourceKind::Generated && artifact.path == "WoW.mfil") return artifact;
  }
  throw std::runtime_error("recipe has no Generated WoW.mfil pointer artifact");
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string pointer_text(const Recipe& recipe) {
  return pointer_artifact(recipe).content;
}

std::string pointer_text_for_region(const Recipe& recipe, const std::string& region) {
  // A plan from merge_plan cannot replace the recipe here, as its manifestHashes is empty.
  return rewrite_pointer(pointer_artifact(recipe).content, recipe.manifestHashes, region);
}

std::string manifest_hash_from_name(const std::string& name) {
  constexpr std::string_view kExtension = ".mfil";
  constexpr std::size_t kDigits = 32;
  constexpr std::size_t kTail = 1 + kDigits + kExtension.size();  // "-" + digest + ".mfil"

  const std::string baseName = name_of(name);
  const std::string_view base = baseName;
  // Must precede the subtractions below, which would wrap around for a shorter name. The tail is 1
  // + 32 + 5 = 38 characters, so a 45-character name has its "-" at index 7 and the digest at 8 to
  // 39.
  if (base.size() < kTail) return "";
  if (base.substr(base.size() - kExtension.size()) != kExtension) return "";
  if (base[base.size() - kTail] != '-') return "";
  const std::string_view digest = base.substr(base.size() - kTail + 1, kDigits);
  for (char c : digest) {
    if (!is_hex_digit(c)) return "";
  }
  return std::string(digest);
}

}  // namespace zenthra
