#include <algorithm>

#include "platform/native_path.h"

namespace zenthra {

// POSIX file systems take "\\" as an ordinary name byte, so it becomes "/".
std::filesystem::path to_native_path(std::string_view text) {
  std::string s(text);
  std::replace(s.begin(), s.end(), '\\', '/');
  return std::filesystem::path(std::move(s));
}

std::string from_native_path(const std::filesystem::path& path) {
  return path.string();
}

}  // namespace zenthra
