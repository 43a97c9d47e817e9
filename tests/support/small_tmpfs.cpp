/*
 * Mounts a size-limited tmpfs over the folder that the TempDir member made, and fills it by
 * writing one file named filler, which free_space() deletes to give the room back.
 */
#include "support/small_tmpfs.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>

namespace zenthra::testing {

SmallTmpfs::SmallTmpfs(std::size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallTmpfs::~SmallTmpfs() {
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

std::int64_t SmallTmpfs::available() const {
  return static_cast<std::int64_t>(std::filesystem::space(path()).available);
}

bool SmallTmpfs::fill() const {
  const int fd = ::open(file("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string block(4096, 'f');
  // A short write still counts as progress; the loop ends when a write stores nothing.
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // Taken before close(), which may overwrite errno.
  const int error = errno;
  ::close(fd);
  return error == ENOSPC;
}

void SmallTmpfs::free_space() const {
  std::filesystem::remove(file("filler"));
}

}  // namespace zenthra::testing
