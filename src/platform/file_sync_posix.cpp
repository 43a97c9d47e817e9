#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_sync.h"
#include "platform/native_path.h"

namespace zenthra {

namespace {

// fdatasync (the data and what is needed to read it back, its size among it), retried
// when a signal interrupts it; EINVAL: the file system cannot flush.
std::error_code sync_descriptor(int fd, bool folder) {
  int rc;
  do {
    rc = folder ? ::fsync(fd) : ::fdatasync(fd);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0 || errno == EINVAL) return {};
  return {errno, std::generic_category()};
}

// Opens path for flushing only (a read-only descriptor suffices on POSIX).
std::error_code sync_path(const std::string& path, int extraFlags) {
  const int fd =
      ::open(to_native_path(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | extraFlags);
  if (fd < 0) return {errno, std::generic_category()};
  const std::error_code ec = sync_descriptor(fd, (extraFlags & O_DIRECTORY) != 0);
  ::close(fd);
  return ec;
}

}  // namespace

std::error_code flush_c_file(std::FILE* file, const std::string& path) {
  if (std::fflush(file) != 0) return {errno, std::generic_category()};
  const std::error_code ec = sync_descriptor(::fileno(file), false);
  if (!ec) report_flush(FlushEvent::data, path);
  return ec;
}

bool flush_folder(const std::string& path) {
  const bool flushed = !sync_path(path.empty() ? "." : path, O_DIRECTORY);
  if (flushed) report_flush(FlushEvent::folder, path);
  return flushed;
}

void start_write_back(std::FILE* file, std::int64_t offset, std::int64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  // Only a request: a refusal (a file system without it) changes nothing, and the
  // flush that counts comes later.
  ::sync_file_range(::fileno(file), static_cast<off_t>(offset), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
  (void)offset;
  (void)length;
#endif
}

}  // namespace zenthra
