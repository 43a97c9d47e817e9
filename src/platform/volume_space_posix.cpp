#include <system_error>

#include "platform/volume_space.h"

namespace zenthra {

// statvfs of the path itself: a path that does not exist fails.
bool available_space(const std::filesystem::path& path, std::int64_t& bytes) {
  std::error_code ec;
  const std::filesystem::space_info info = std::filesystem::space(path, ec);
  if (ec) return false;
  bytes = static_cast<std::int64_t>(info.available);
  return true;
}

}  // namespace zenthra
