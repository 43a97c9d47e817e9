#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>

#include "platform/file_link.h"
#include "platform/file_sync.h"
#include "platform/native_path.h"

namespace zenthra {

namespace {

// ERROR_INVALID_FUNCTION: a volume or device that cannot flush.
bool sync_handle(HANDLE handle) {
  return ::FlushFileBuffers(handle) || ::GetLastError() == ERROR_INVALID_FUNCTION;
}

}  // namespace

bool flush_c_file(std::FILE* file, const std::string& path) {
  if (std::fflush(file) != 0) return false;
  const intptr_t handle = ::_get_osfhandle(::_fileno(file));
  if (handle == -1 || !sync_handle(reinterpret_cast<HANDLE>(handle))) return false;
  report_flush(FlushEvent::data, path);
  return true;
}

bool flush_file_at(const std::string& path) {
  // FlushFileBuffers needs write access; the file is shared with whoever has it open.
  // A link at the file's own name is refused, as on POSIX (file_link.h).
  const HANDLE file =
      open_no_link(to_native_path(path), GENERIC_WRITE,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool flushed = sync_handle(file);
  ::CloseHandle(file);
  if (flushed) report_flush(FlushEvent::data, path);
  return flushed;
}

bool flush_folder(const std::string& path) {
  // NTFS journals its folder entries itself; there is no folder flush to ask for.
  report_flush(FlushEvent::folder, path);
  return true;
}

}  // namespace zenthra
