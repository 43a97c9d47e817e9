/*
 * Tells whether a folder already holds the client of another recipe, trying cheap evidence before
 * costly. The manifest named by the folder's pointer file is compared with the names in each
 * recipe's own pointer text. Only when that settles nothing are files at the other recipes'
 * artifact paths hashed. Both steps read through read_small_file, so a missing, oversized or
 * unreadable file counts as no evidence.
 */
#include "state/client_folder.h"

#include <cstdint>
#include <optional>

#include "engine/folder_gate.h"
#include "formats/md5.h"
#include "manifest/manifest.h"
#include "manifest/plan.h"
#include "manifest/pointer.h"

namespace zenthra {

namespace {

constexpr std::int64_t kPointerMaxBytes = 64 << 10;
constexpr std::int64_t kExecutableMaxBytes = std::int64_t{256} << 20;

// The bytes of a regular file of at most maxBytes, or nothing.
std::optional<std::vector<std::uint8_t>> read_small_file(const FolderGate& folder,
                                                         const std::string& relative,
                                                         std::int64_t maxBytes) {
  const std::string path = folder.file(relative);
  const std::int64_t size = folder.size(path);
  // Checked before the read, so an oversized file is never loaded into memory.
  if (size < 0 || size > maxBytes) return std::nullopt;
  try {
    return folder.read(path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The manifest names of a recipe's pointer for both regions; none when it has no pointer.
std::vector<std::string> pointer_manifests(const Recipe& recipe) {
  std::vector<std::string> names;
  try {
    for (const char* region : {"EU", "NA"}) {
      names.push_back(parse_pointer(pointer_text_for_region(recipe, region)).manifestPartial);
    }
  } catch (const std::exception&) {
    // A failure on the second region drops the first name too: a recipe gives both names or none.
    names.clear();
  }
  return names;
}

bool names_manifest_of(const std::string& manifest, const Recipe& recipe) {
  for (const std::string& name : pointer_manifests(recipe)) {
    if (!name.empty() && name == manifest) return true;
  }
  return false;
}

// The digest own expects at the same path, or "" when own has no such file.
std::string own_digest(const Recipe& own, const Artifact& artifact) {
  const std::string key = path_key(artifact.path);
  for (const Artifact& a : own.artifacts) {
    if (path_key(a.path) == key) return a.md5;
  }
  return "";
}

bool holds_files_of(const FolderGate& folder, const Recipe& own, const Recipe& other) {
  for (const Artifact& artifact : other.artifacts) {
    if (artifact.md5.empty() || artifact.kind == SourceKind::Generated) continue;
    // Skipped before any hashing. Where own lacks the path, own_digest gives "", which can't equal
    // the non-empty digest here, so the file is still checked.
    if (own_digest(own, artifact) == artifact.md5) continue;
    const auto bytes = read_small_file(folder, artifact.path, kExecutableMaxBytes);
    if (bytes && md5_hex(*bytes) == artifact.md5) return true;
  }
  return false;
}

}  // namespace

std::string other_client_version(const FolderGate& folder, const Recipe& own,
                                 const std::vector<const Recipe*>& others) {
  if (const auto pointer = read_small_file(folder, "WoW.mfil", kPointerMaxBytes)) {
    const std::string text(pointer->begin(), pointer->end());
    const std::string manifest = parse_pointer(text).manifestPartial;
    if (!manifest.empty()) {
      // Own goes first, so a manifest shared with another recipe counts as own's.
      if (names_manifest_of(manifest, own)) return "";
      for (const Recipe* other : others) {
        if (names_manifest_of(manifest, *other)) return other->version;
      }
    }
  }
  // Also reached when the pointer names a manifest that no recipe here has.
  for (const Recipe* other : others) {
    if (holds_files_of(folder, own, *other)) return other->version;
  }
  return "";
}

}  // namespace zenthra
