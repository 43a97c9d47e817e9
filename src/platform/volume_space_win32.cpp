#include "platform/volume_space.h"
#include "platform/windows_api.h"

namespace zenthra {

// The standard library's space() on Windows measures the folder that would hold the
// path (it drops the last element first), so a folder still to be created would be
// measured at its parent, and a bare relative name at the current folder. Asked for the
// path itself, the system fails on a folder that does not exist.
bool available_space(const std::filesystem::path& path, std::int64_t& bytes) {
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr)) return false;
  bytes = static_cast<std::int64_t>(available.QuadPart);
  return true;
}

}  // namespace zenthra
