/*
 * Reads a regular file through mmap, one read-only window at a time. view() yields nothing until
 * open() has succeeded, and each call drops the previous window first. close(), shared by open()
 * and the destructor, resets the object so that it can be opened again.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/mapped_file.h"

namespace zenthra {

MappedFile::~MappedFile() {
  close();
}

bool MappedFile::open(const std::filesystem::path& path) {
  close();
  // O_NONBLOCK: a pipe's open does not wait for a writer (it is refused just after).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    return false;
  }
  file_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
  return true;
}

std::span<const std::uint8_t> MappedFile::view(std::uint64_t offset, std::size_t length) {
  unmap();
  // Subtracting avoids offset + length, which could wrap; offset > size_ is tested first so that
  // the subtraction cannot.
  if (file_ < 0 || length == 0 || offset > size_ || length > size_ - offset) return {};
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return {};
  // mmap wants a page-aligned file offset: with 4096-byte pages, offset 5000 gives lead 904, so
  // the mapping starts at 4096.
  const std::uint64_t lead = offset % static_cast<std::uint64_t>(page);
  const std::size_t total = length + static_cast<std::size_t>(lead);
  int flags = MAP_SHARED;
#ifdef MAP_POPULATE
  flags |= MAP_POPULATE;
#endif
  void* base = ::mmap(nullptr, total, PROT_READ, flags, static_cast<int>(file_),
                      static_cast<off_t>(offset - lead));
  if (base == MAP_FAILED) return {};
  // Only a hint: a refusal changes nothing.
  ::madvise(base, total, MADV_SEQUENTIAL);
  base_ = base;
  mapped_ = total;
  return {static_cast<const std::uint8_t*>(base) + lead, length};
}

void MappedFile::unmap() {
  if (base_ != nullptr) ::munmap(base_, mapped_);
  base_ = nullptr;
  mapped_ = 0;
}

void MappedFile::close() {
  unmap();
  if (file_ >= 0) ::close(static_cast<int>(file_));
  file_ = -1;
  size_ = 0;
}

}  // namespace zenthra
