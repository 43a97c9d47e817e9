#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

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

// Gives the name at native a file of its own, holding the bytes of its file (none when
// keepBytes is false), flushed, and renamed over the name: the file's other names (a
// hard link, a backup made with `cp -al`) keep the old one as it was.
bool give_name_its_own_file(const std::filesystem::path& native, bool keepBytes) {
  const int in = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) return false;
  const std::string temp = native.string() + ".zth-unlink";
  ::unlink(temp.c_str());  // what a run that died here left
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  bool ok = out >= 0;
  std::vector<char> buffer(keepBytes ? std::size_t{1} << 20 : 0);
  for (off_t at = 0; ok && keepBytes;) {
    const ssize_t n = ::pread(in, buffer.data(), buffer.size(), at);
    if (n == 0) break;
    ok = n > 0 && ::write(out, buffer.data(), static_cast<std::size_t>(n)) == n;
    at += n;
  }
  ::close(in);
  if (out >= 0) {
    ok = ::fdatasync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
  }
  ok = ok && ::rename(temp.c_str(), native.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

std::FILE* open_c_file(const std::string& path, const char* mode) {
  const std::filesystem::path native = to_native_path(path);
  const int flags = open_flags(mode);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return std::fopen(native.c_str(), mode);
  // A file opened for writing is a plain file of the program's own: never reached
  // through a link at its own name (links among the folders above it are followed),
  // never a pipe, device or folder (opened without waiting, so that a pipe cannot hold
  // the run), and never shared with another name, which would be written through. It is
  // cut, for "w", only once that is known.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(native.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) return nullptr;
    struct stat st {};
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (plain && st.st_nlink > 1) {
      const bool given = attempt == 0 && give_name_its_own_file(native, !(flags & O_TRUNC));
      ::close(fd);
      if (!given) return nullptr;
      continue;  // and open the name's own file
    }
    if (!plain || ((flags & O_TRUNC) && ::ftruncate(fd, 0) != 0) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      ::close(fd);
      return nullptr;
    }
    std::FILE* file = ::fdopen(fd, mode);
    if (file == nullptr) ::close(fd);
    return file;
  }
  return nullptr;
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
