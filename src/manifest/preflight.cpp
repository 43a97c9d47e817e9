#include "manifest/preflight.h"

#include <cctype>
#include <filesystem>
#include <istream>
#include <ostream>
#include <system_error>

#include "engine/download.h"
#include "platform/native_path.h"
#include "platform/volume_space.h"

namespace zenthra {

std::int64_t free_space_at(const std::string& folder) {
  std::filesystem::path path = to_native_path(folder);
  while (!path.empty()) {
    std::int64_t available = 0;
    if (available_space(path, available)) return available;
    // parent_path drops the last element and the separators before it; a root is its
    // own parent. A relative path's first element has an empty one: the walk ends in
    // the current folder instead, which is where a relative folder would be made.
    std::filesystem::path parent = path.parent_path();
    if (parent.empty() && path.is_relative() && path != ".") parent = ".";
    if (parent == path) break;
    path = std::move(parent);
  }
  return -1;
}

bool preflight(std::int64_t total, std::int64_t free, bool assumeYes, std::istream& in,
               std::ostream& out) {
  out << "Pre-flight: " << format_size(total) << " to download; " << format_size(free)
      << " free at target.\n";
  if (free >= 0 && free < total) {
    out << "ERROR: insufficient disk space\n";
    return false;
  }
  if (assumeYes) return true;
  out << "Proceed with download? [y/N]: " << std::flush;
  std::string line;
  if (!std::getline(in, line)) return false;
  std::string answer;
  for (char c : line) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isspace(u)) answer += static_cast<char>(std::tolower(u));
  }
  return answer == "y" || answer == "yes";
}

}  // namespace zenthra
