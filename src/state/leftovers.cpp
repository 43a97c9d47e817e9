/*
 * Decides which names below an output folder count as a run's debris. make_leftover_rule stores
 * normalised names beside the plan's path keys, and is_leftover normalises a candidate the same
 * way before comparing. leftover_names passes the names it derives through is_leftover as well, so
 * no file of the plan is ever listed.
 */
#include "state/leftovers.h"

#include "engine/folder_gate.h"
#include "manifest/plan.h"

namespace zenthra {

namespace {

// name with "\\" as "/" and without "." or empty elements; "" for a name that could
// reach outside the folder (a root, a drive, "..", a NUL byte) or names nothing.
std::string normalise(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return {};
  std::string out;
  std::size_t start = 0;
  // With "<=", a trailing separator yields one last empty element, which is dropped: "a\.\b//"
  // becomes "a/b".
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view element = name.substr(start, end - start);
    if (!element.empty() && element != ".") {
      if (!out.empty()) out += '/';
      out += element;
    }
    start = end + 1;
  }
  // The loop keeps ".." elements, so this check still sees them.
  return is_safe_relative(out) ? out : std::string();
}

}  // namespace

LeftoverRule make_leftover_rule(const std::vector<std::string>& paths,
                                const std::vector<std::string>& archives, const Recipe& plan) {
  LeftoverRule rule;
  for (const std::string& path : paths) {
    if (std::string n = normalise(path); !n.empty()) rule.paths.insert(std::move(n));
  }
  for (const std::string& archive : archives) {
    if (std::string n = normalise(archive); !n.empty()) rule.archives.insert(std::move(n));
  }
  for (const Artifact& artifact : plan.artifacts) rule.planKeys.insert(path_key(artifact.path));
  return rule;
}

bool is_leftover(std::string_view name, const LeftoverRule& rule) {
  const std::string n = normalise(name);
  // The plan is tested first: an archive name that is also a plan file is kept.
  if (n.empty() || rule.planKeys.count(path_key(n)) != 0) return false;
  if (rule.archives.count(n) != 0) return true;
  const std::string stem = part_stem(n);
  if (stem.empty() || stem.back() == '/') return false;
  return rule.paths.count(stem) != 0;
}

std::vector<std::string> leftover_names(const LeftoverRule& rule) {
  std::set<std::string> names;
  for (const std::string& path : rule.paths) {
    std::string name = part_name(path);
    // If the plan holds both "x" and "x.part", the latter is rejected here.
    if (is_leftover(name, rule)) names.insert(std::move(name));
  }
  for (const std::string& archive : rule.archives) {
    if (is_leftover(archive, rule)) names.insert(archive);
  }
  return {names.begin(), names.end()};
}

}  // namespace zenthra
