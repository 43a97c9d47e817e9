#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_sync.h"
#include "platform/native_path.h"

namespace zenthra {

namespace {

// fsync, retried when a signal interrupts it; EINVAL: the file system cannot flush.
bool sync_descriptor(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 || errno == EINVAL;
}

// Opens path for flushing only (a read-only descriptor suffices for fsync on POSIX).
bool sync_path(const std::string& path, int extraFlags) {
  const int fd =
      ::open(to_native_path(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | extraFlags);
  if (fd < 0) return false;
  const bool synced = sync_descriptor(fd);
  ::close(fd);
  return synced;
}

}  // namespace

bool flush_c_file(std::FILE* file, const std::string& path) {
  const bool flushed = std::fflush(file) == 0 && sync_descriptor(::fileno(file));
  if (flushed) report_flush(FlushEvent::data, path);
  return flushed;
}

bool flush_file_at(const std::string& path) {
  const bool flushed = sync_path(path, 0);
  if (flushed) report_flush(FlushEvent::data, path);
  return flushed;
}

bool flush_folder(const std::string& path) {
  const bool flushed = sync_path(path.empty() ? "." : path, O_DIRECTORY);
  if (flushed) report_flush(FlushEvent::folder, path);
  return flushed;
}

}  // namespace zenthra
