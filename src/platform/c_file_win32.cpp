#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/c_file.h"
#include "platform/native_path.h"

namespace zenthra {

// The native path is wide on Windows; the mode is plain ASCII ("wb", "ab").
std::FILE* open_c_file(const std::string& path, const char* mode) {
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return ::_wfopen(to_native_path(path).c_str(), wideMode.c_str());
}

std::int64_t c_file_size(const std::string& path) {
  struct _stat64 st {};
  if (::_wstat64(to_native_path(path).c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

}  // namespace zenthra
