#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/c_file.h"
#include "platform/native_path.h"

namespace zenthra {

// The native path is wide on Windows; the mode is plain ASCII ("wb", "ab", "wbx").
std::FILE* open_c_file(const std::string& path, const char* mode) {
  const std::wstring native = to_native_path(path).wstring();
  std::string plain;  // the mode without "x"
  bool exclusive = false;
  for (const char* c = mode; *c != '\0'; ++c) {
    if (*c == 'x') {
      exclusive = true;
    } else {
      plain += *c;
    }
  }
  const std::wstring wideMode(plain.begin(), plain.end());
  if (!exclusive) return ::_wfopen(native.c_str(), wideMode.c_str());

  // The C runtime's fopen ignores "x": create the file exclusively, then wrap it.
  if (plain.empty() || plain[0] != 'w') return nullptr;
  int flags = _O_CREAT | _O_EXCL | _O_TRUNC | _O_BINARY;
  flags |= plain.find('+') != std::string::npos ? _O_RDWR : _O_WRONLY;
  int fd = -1;
  if (::_wsopen_s(&fd, native.c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) {
    return nullptr;
  }
  std::FILE* file = ::_wfdopen(fd, wideMode.c_str());
  if (file == nullptr) ::_close(fd);
  return file;
}

std::int64_t c_file_size(const std::string& path) {
  struct _stat64 st {};
  if (::_wstat64(to_native_path(path).c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool resize_c_file(std::FILE* file, std::int64_t size) {
  return std::fflush(file) == 0 && ::_chsize_s(::_fileno(file), size) == 0;
}

}  // namespace zenthra
