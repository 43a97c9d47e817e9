#include <sys/stat.h>

#include "platform/c_file.h"
#include "platform/native_path.h"

namespace zenthra {

std::FILE* open_c_file(const std::string& path, const char* mode) {
  return std::fopen(to_native_path(path).c_str(), mode);
}

std::int64_t c_file_size(const std::string& path) {
  struct stat st {};
  if (::stat(to_native_path(path).c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

}  // namespace zenthra
