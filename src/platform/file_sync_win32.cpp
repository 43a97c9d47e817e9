#include <io.h>

#include "platform/file_sync.h"
#include "platform/windows_api.h"

namespace zenthra {

namespace {

// ERROR_INVALID_FUNCTION: a volume or device that cannot flush.
std::error_code sync_handle(HANDLE handle) {
  if (::FlushFileBuffers(handle)) return {};
  const DWORD error = ::GetLastError();
  if (error == ERROR_INVALID_FUNCTION) return {};
  return {static_cast<int>(error), std::system_category()};
}

}  // namespace

std::error_code flush_c_file(std::FILE* file, const std::string& path) {
  if (std::fflush(file) != 0) return std::make_error_code(std::errc::io_error);
  const intptr_t handle = ::_get_osfhandle(::_fileno(file));
  if (handle == -1) return std::make_error_code(std::errc::bad_file_descriptor);
  const std::error_code ec = sync_handle(reinterpret_cast<HANDLE>(handle));
  if (!ec) report_flush(FlushEvent::data, path);
  return ec;
}

bool flush_folder(const std::string& path) {
  // NTFS journals its folder entries itself; there is no folder flush to ask for.
  report_flush(FlushEvent::folder, path);
  return true;
}

void start_write_back(std::FILE* /*file*/, std::int64_t /*offset*/, std::int64_t /*length*/) {
  // NTFS's lazy writer starts on its own within about a second; there is nothing to ask.
}

}  // namespace zenthra
