// A disk with blocks that cannot be read, for tests of read errors: a small ext2 file
// system on a loop device, whose device is cut short under a file so that reading the
// file's last blocks fails with an I/O error (EIO), as on a failing disk. The file
// system stays mounted, read-only, until the object goes away.
//
// Needs root, a loop device and mkfs.ext2 (e2fsprogs): where any is missing, mounted()
// is false and the test should skip.
//
// Source: failing_disk.cpp (Linux only). Used by tests/torrent/torrent_posix_test.cpp and
// tests/wine/files_under_wine_test.cpp.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace zenthra::testing {

class FailingDisk {
 public:
  explicit FailingDisk(std::size_t bytes);
  ~FailingDisk();
  FailingDisk(const FailingDisk&) = delete;
  FailingDisk& operator=(const FailingDisk&) = delete;

  bool mounted() const { return mounted_; }
  // The file's path on the disk, as a path text.
  std::string file(const std::string& name) const;
  // Writes the file, then makes its last block unreadable: the file system is mounted
  // again read-only (so that nothing of the file is cached) and the device cut before
  // that block. False when any step fails.
  bool put_with_unreadable_end(const std::string& name, const std::string& bytes);

 private:
  TempDir dir_;
  std::filesystem::path image_ = dir_.path() / "disk.img";
  std::filesystem::path mountPoint_ = dir_.path() / "mnt";
  std::string device_;  // /dev/loopN, once attached
  bool mounted_ = false;
};

}  // namespace zenthra::testing
