#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstring>
#include <string>

#include "platform/c_file.h"
#include "platform/file_link.h"
#include "platform/native_path.h"
#include "platform/windows_api.h"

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
  if (plain.empty() || std::strchr("rwa", plain[0]) == nullptr) return nullptr;
  const bool update = plain.find('+') != std::string::npos;
  if (plain[0] == 'r' && !update && !exclusive) return ::_wfopen(native.c_str(), wideMode.c_str());
  if (exclusive && plain[0] != 'w') return nullptr;

  // A file opened for writing is never reached through a link at its own name (see
  // file_link.h): the open fails instead of writing wherever the link points. The file
  // is opened, or made, without truncating it, and cut only once it is known to be no
  // link; sharing as the C runtime's fopen shares.
  const DWORD disposition = plain[0] == 'r' ? OPEN_EXISTING : exclusive ? CREATE_NEW : OPEN_ALWAYS;
  const HANDLE file =
      open_no_link(native, GENERIC_WRITE | (update ? GENERIC_READ : 0),
                   FILE_SHARE_READ | FILE_SHARE_WRITE, disposition, FILE_ATTRIBUTE_NORMAL);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  if (plain[0] == 'w' && !exclusive && !::SetEndOfFile(file)) {
    ::CloseHandle(file);
    return nullptr;
  }
  int flags = update ? _O_RDWR : _O_WRONLY;
  if (plain[0] == 'a') flags |= _O_APPEND;
  flags |= plain.find('b') != std::string::npos ? _O_BINARY : _O_TEXT;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), flags);
  if (fd == -1) {
    ::CloseHandle(file);
    return nullptr;
  }
  std::FILE* stream = ::_wfdopen(fd, wideMode.c_str());
  if (stream == nullptr) ::_close(fd);  // closes the handle too
  return stream;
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
