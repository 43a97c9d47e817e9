#include "platform/native_path.h"

namespace zenthra {

// Windows takes both "\\" and "/" as separators; the narrow text is converted with
// the standard library's narrow-path conversion (the active code page).
std::filesystem::path to_native_path(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

std::string from_native_path(const std::filesystem::path& path) {
  return path.string();
}

}  // namespace zenthra
