/*
 * Picks the manifest files a run needs and joins them with the recipe's own artifacts into one
 * plan. The output of select_files is the input of merge_plan, which refuses a file that would
 * land on a recipe path. The path tests and the comparison key walk a path through the same
 * element splitter, so they agree on what a separator is. Since select_files silently skips what
 * it does not want, a mistyped locale shows up only through unknown_locale_error.
 */
#include "manifest/plan.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "engine/text.h"

namespace zenthra {

namespace {

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

char fold(char c) {
  // Only ASCII letters change, so the bytes of a UTF-8 name stay intact and the result does not
  // depend on the C locale.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Calls f(element) for every element between separators ("/" or "\\"), including the
// empty ones before a leading, between doubled and after a trailing separator.
template <typename F>
void for_each_element(std::string_view path, F&& f) {
  std::size_t begin = 0;
  while (true) {
    std::size_t end = begin;
    while (end < path.size() && !is_separator(path[end])) ++end;
    f(path.substr(begin, end - begin));
    // Tested after the call, so "a/" yields "a" and then "", and an empty path yields one empty
    // element.
    if (end == path.size()) break;
    begin = end + 1;
  }
}

// The element as Windows compares names: without its trailing dots and blanks.
std::string_view strip_trailing_dots_blanks(std::string_view element) {
  while (!element.empty() && (element.back() == '.' || element.back() == ' ')) {
    element.remove_suffix(1);
  }
  return element;
}

// COM and LPT ports take a digit, or a superscript one, two or three (in UTF-8 or in
// the Western code page, the two narrow forms a manifest could carry).
bool is_port_suffix(std::string_view s) {
  if (s.size() == 1) {
    // Plain char may be signed, and then a byte such as 0xB9 would be negative and match none of
    // these values.
    const unsigned char c = static_cast<unsigned char>(s[0]);
    return (c >= '0' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3;
  }
  return s == "\xC2\xB9" || s == "\xC2\xB2" || s == "\xC2\xB3";
}

// Windows maps these names to devices in every folder, whatever follows the first dot.
bool is_device_name(std::string_view element) {
  // Without a dot, find returns npos and the whole element is the stem. "con .txt" gives "con ",
  // which the next line trims to "con".
  std::string_view stem = element.substr(0, element.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (equals_ignoring_case(stem, device)) return true;
  }
  if (stem.size() >= 4 && (equals_ignoring_case(stem.substr(0, 3), "COM") ||
                           equals_ignoring_case(stem.substr(0, 3), "LPT"))) {
    // "COM1" leaves "1" and is a device; "COMMON" leaves "MON" and is an ordinary name. The UTF-8
    // superscripts leave two bytes.
    return is_port_suffix(stem.substr(3));
  }
  return false;
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// An empty list matches no localised file here, unlike in the wizard, where it stands for all
// locales. Client mode then keeps only neutral files and locale mode keeps none.
bool passes_mode(const ManifestFile& file, const std::vector<std::string>& locales, RunMode mode) {
  const bool localised = !file.locale.empty();
  switch (mode) {
    case RunMode::client:
      return !localised || contains(locales, file.locale);
    case RunMode::data:
      return !localised;
    case RunMode::locale:
      return localised && contains(locales, file.locale);
  }
  return false;
}

}  // namespace

std::vector<Artifact> select_files(const Manifest& manifest,
                                   const std::vector<std::string>& locales, RunMode mode,
                                   bool cinematics) {
  std::vector<Artifact> selected;
  const bool alternate = wants_alternate(locales);
  for (const ManifestFile& file : manifest.files) {
    if (!passes_mode(file, locales, mode)) continue;
    if (file.size <= 0) continue;
    if (file.name.find("-OSX") != std::string::npos) continue;
    if (file.name == "Data/alternate.MPQ" && !alternate) continue;
    const bool cinematic = file.name.find("/Interface/Cinematics/") != std::string::npos;
    if (cinematic && !file.locale.empty() && !cinematics) continue;
    // A refused name is skipped without an error, so the rest of the manifest is still used.
    if (!is_safe_relative(file.name)) continue;
    if (!in_install_tree(file.name)) continue;

    Artifact artifact;
    artifact.kind = SourceKind::Direct;
    artifact.path = file.name;
    // Plain concatenation: location must already end in "/".
    artifact.url = manifest.location + file.name;
    artifact.size = file.size;
    artifact.locale = file.locale;
    artifact.optional = cinematic;
    selected.push_back(std::move(artifact));
  }
  return selected;
}

Recipe merge_plan(const Recipe& recipe, const std::vector<Artifact>& selected, RunMode mode) {
  Recipe plan;
  plan.version = recipe.version;
  plan.build = recipe.build;
  plan.repairBase = recipe.repairBase;
  plan.zips = recipe.zips;
  plan.mpqs = recipe.mpqs;

  std::unordered_set<std::string> baseKeys;
  // Built from the recipe rather than the plan, so a collision is also found in data and locale
  // mode, where the recipe's artifacts are left out.
  for (const Artifact& artifact : recipe.artifacts) baseKeys.insert(path_key(artifact.path));

  if (mode == RunMode::client) plan.artifacts = recipe.artifacts;
  plan.artifacts.reserve(plan.artifacts.size() + selected.size());
  for (const Artifact& artifact : selected) {
    // Compared by key, because "Data\\Common.MPQ" and "data/common.mpq" are one file on Windows;
    // both give "data/common.mpq".
    if (baseKeys.count(path_key(artifact.path)) != 0) {
      throw std::runtime_error("manifest record collides with a base artifact: " + artifact.path);
    }
    plan.artifacts.push_back(artifact);
  }
  return plan;
}

std::string path_key(std::string_view path) {
  std::string key;
  key.reserve(path.size());
  // Calling back() on an empty view is undefined, so this has to come first.
  if (path.empty()) return key;
  // A separator at the very end produces no further part.
  if (is_separator(path.back())) path.remove_suffix(1);
  bool first = true;
  for_each_element(path, [&](std::string_view part) {
    part = strip_trailing_dots_blanks(part);
    if (!first) {
      // Only a first element may be empty, which keeps "/a" distinct from "a". For "/a//b" the
      // elements "", "a", "", "b" build "", "/a", "/a", "/a/b". An element of dots alone also
      // drops out here instead of stepping up a folder, so the key serves for comparison, not for
      // opening files.
      if (part.empty()) return;
      key += '/';
    }
    first = false;
    for (char c : part) key += fold(c);
  });
  return key;
}

bool is_safe_relative(std::string_view path) {
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return false;
  if (!path.empty() && is_separator(path[0])) return false;  // root directory or share
  if (path.find(':') != std::string_view::npos) return false;
  if (path.find('\0') != std::string_view::npos) return false;
  // The walk cannot be stopped from inside the callback, so a bad element clears this flag and no
  // later one sets it again.
  bool safe = true;
  for_each_element(path, [&](std::string_view element) {
    // Needed before the next test, which would otherwise take a doubled or trailing separator for
    // an element of dots.
    if (element.empty()) return;
    if (strip_trailing_dots_blanks(element).empty() || is_device_name(element)) safe = false;
  });
  return safe;
}

bool in_install_tree(std::string_view path) {
  std::size_t end = 0;
  while (end < path.size() && !is_separator(path[end])) ++end;
  const std::string_view first = path.substr(0, end);
  // Case matters here, so "data/x" is refused. Only the first element is looked at: "Data/../x"
  // passes, which is why select_files also requires is_safe_relative.
  return first == "Data" || first == "Updates";
}

bool wants_alternate(const std::vector<std::string>& locales) {
  return contains(locales, "zhCN") || contains(locales, "zhTW");
}

std::string unknown_locale_error(const Manifest& manifest,
                                 const std::vector<std::string>& requested,
                                 const std::string& version) {
  std::vector<std::string> offered = manifest.locales;
  for (const ManifestFile& file : manifest.files) {
    // Checking the growing list, not just the manifest's own, keeps a locale shared by many files
    // from being listed twice.
    if (!file.locale.empty() && !contains(offered, file.locale)) offered.push_back(file.locale);
  }
  for (const std::string& locale : requested) {
    if (contains(offered, locale)) continue;
    std::string error = "unknown locale '" + locale + "' for " + version + "; ";
    for (const std::string& candidate : offered) {
      // A request for "enus" gets here because the match above is exact, and an offered "enUS" is
      // then suggested.
      if (equals_ignoring_case(candidate, locale)) {
        error += "did you mean " + candidate + "? ";
        break;
      }
    }
    error += "offered: ";
    for (std::size_t i = 0; i < offered.size(); ++i) {
      error += (i == 0 ? "" : ", ") + offered[i];
    }
    if (offered.empty()) error += "none";
    return error;
  }
  return "";
}

}  // namespace zenthra
