#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/folder_lock.h"
#include "platform/native_path.h"

namespace zenthra {

namespace {

// Each failed round means another run removed the file between our open and our lock
// and a third one may already hold the new file; a handful of rounds is plenty.
constexpr int kAttempts = 50;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Why the lock file could not be opened or locked (error: the failed call's errno), in
// words that tell the user what to remove or change: what stands in its place, or the
// system's own text (a read-only file system, a folder that does not exist, ...).
std::string cause(const std::string& native, int error) {
  struct stat st {};
  if (::lstat(native.c_str(), &st) == 0) {
    const std::string name = kFolderLockName;
    if (S_ISLNK(st.st_mode)) return name + " is a link (remove it)";
    if (S_ISDIR(st.st_mode)) return name + " is a folder (remove it)";
  }
  return std::strerror(error);
}

}  // namespace

FolderLock::FolderLock(const std::string& folder) : path_(folder + "/" + kFolderLockName) {
  const std::string native = to_native_path(path_).string();
  const auto in_use = [&] {
    return std::runtime_error("output folder " + folder + " is in use by another run");
  };
  const auto cannot = [&](int error) {
    return std::runtime_error("cannot lock output folder " + folder + ": " + cause(native, error));
  };
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // O_NOFOLLOW: a link planted under the lock's name is refused, never followed.
    const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) throw cannot(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) throw in_use();
      throw cannot(error);
    }
    // The run that held the lock removes the file before it lets go: if that happened
    // after our open, we hold a file that no longer bears the name.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::lstat(native.c_str(), &named) == 0 && same_file(held, named)) {
      handle_ = fd;
      return;
    }
    ::close(fd);
  }
  throw in_use();
}

FolderLock::~FolderLock() {
  // Removed first, so that no one can take the lock on a file that is about to go.
  ::unlink(to_native_path(path_).c_str());
  ::close(static_cast<int>(handle_));
}

}  // namespace zenthra
