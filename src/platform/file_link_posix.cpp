#include <sys/stat.h>

#include "platform/file_link.h"
#include "platform/native_path.h"

namespace zenthra {

bool is_link(const std::string& path) {
  struct stat st {};
  return ::lstat(to_native_path(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// unlink(2) and rmdir(2) never follow a link at the name itself.
std::error_code remove_name(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(to_native_path(path), ec);
  return ec;
}

}  // namespace zenthra
