#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/c_file.h"
#include "platform/native_path.h"

namespace zenthra {

namespace {

// open(2) flags of an fopen mode ("wb", "ab", "r+b", "wbx", ...), or -1 for a mode
// fopen would refuse.
int open_flags(const char* mode) {
  const bool update = std::strchr(mode, '+') != nullptr;
  int flags = update ? O_RDWR : O_WRONLY;
  switch (mode[0]) {
    case 'r':
      flags = update ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      flags |= O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags |= O_CREAT | O_APPEND;
      break;
    default:
      return -1;
  }
  if (std::strchr(mode, 'x') != nullptr) flags |= O_EXCL;
  if (std::strchr(mode, 'e') != nullptr) flags |= O_CLOEXEC;
  return flags;
}

}  // namespace

std::FILE* open_c_file(const std::string& path, const char* mode) {
  const std::filesystem::path native = to_native_path(path);
  const int flags = open_flags(mode);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return std::fopen(native.c_str(), mode);
  // A file opened for writing is never reached through a link at its own name: the
  // open fails instead of writing wherever the link points. Links among the folders
  // above it are followed.
  const int fd = ::open(native.c_str(), flags | O_NOFOLLOW, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, mode);
  if (file == nullptr) ::close(fd);
  return file;
}

std::int64_t c_file_size(const std::string& path) {
  struct stat st {};
  if (::stat(to_native_path(path).c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool resize_c_file(std::FILE* file, std::int64_t size) {
  return std::fflush(file) == 0 && ::ftruncate(::fileno(file), static_cast<off_t>(size)) == 0;
}

}  // namespace zenthra
