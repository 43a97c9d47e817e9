#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/c_file.h"
#include "platform/file_link.h"
#include "platform/native_path.h"
#include "platform/windows_api.h"

namespace zenthra {

namespace {

// Gives the name at native a file of its own, holding the bytes of file (none when
// keepBytes is false), flushed, and put in its place: the file's other names (a hard
// link) keep the old one as it was. Closes file.
bool give_name_its_own_file(const std::wstring& native, HANDLE file, bool keepBytes) {
  const std::wstring temp = native + L".zth-unlink";
  ::DeleteFileW(temp.c_str());  // what a run that died here left
  const HANDLE out = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = out != INVALID_HANDLE_VALUE;
  std::vector<char> buffer(keepBytes && ok ? std::size_t{1} << 20 : 0);
  while (ok && keepBytes) {
    DWORD got = 0;
    DWORD put = 0;
    ok = ::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) != 0;
    if (!ok || got == 0) break;
    ok = ::WriteFile(out, buffer.data(), got, &put, nullptr) != 0 && put == got;
  }
  ::CloseHandle(file);
  if (out != INVALID_HANDLE_VALUE) {
    ok = ::FlushFileBuffers(out) != 0 && ok;
    ok = ::CloseHandle(out) != 0 && ok;
  }
  ok = ok && ::MoveFileExW(temp.c_str(), native.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) ::DeleteFileW(temp.c_str());
  return ok;
}

}  // namespace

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

  // A file opened for writing is a plain file of the program's own: never reached
  // through a link at its own name (see file_link.h: the open fails instead of writing
  // wherever the link points), never a device, and never shared with another name (a
  // hard link), which would be written through. The file is opened, or made, without
  // truncating it, and cut only once all that is known; sharing as the C runtime's fopen
  // shares. (A folder cannot be opened this way at all.)
  const DWORD disposition = plain[0] == 'r' ? OPEN_EXISTING : exclusive ? CREATE_NEW : OPEN_ALWAYS;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 2; ++attempt) {
    file = open_no_link(native, GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        disposition, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool disk = ::GetFileType(file) == FILE_TYPE_DISK &&
                      ::GetFileInformationByHandle(file, &info) != 0 &&
                      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!disk) {
      ::CloseHandle(file);
      return nullptr;
    }
    if (info.nNumberOfLinks <= 1) break;
    if (attempt > 0) {
      ::CloseHandle(file);
      return nullptr;
    }
    // Closes file; the next attempt opens the name's own one.
    if (!give_name_its_own_file(native, file, plain[0] != 'w')) return nullptr;
  }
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
