// A thin-provisioned disk for tests of flushes that fail: an ext4 file system on a sparse
// image that lives in a smaller tmpfs, loop-mounted. Writes land in the page cache and
// succeed; when the system writes them back and the tmpfs below has no room, the loop
// device fails them and the flush reports it (ENOSPC or EIO), as a VM image or a share
// with a quota does. The file system is mounted with data=writeback and nodelalloc, so
// that metadata (a file's size) can reach the image before its data, as after a power
// cut, and with errors=continue, so that a failed write-back does not make it read-only.
//
// Mounting needs root, a loop device, mkfs.ext4 and e2fsck (e2fsprogs); where any is
// missing mounted() is false and the test should skip. grow(room) gives the tmpfs more
// room; remount() unmounts the file system, repairs it (e2fsck -fy) and mounts it again,
// so that what reads back is what really reached the image, not the page cache. The
// destructor unmounts both (lazily).
//
// Source: thin_disk.cpp (Linux only). Used by tests/engine/download_test.cpp and
// tests/app/rebuild_test.cpp.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace zenthra::testing {

class ThinDisk {
 public:
  ThinDisk(std::size_t size, std::size_t room);
  ~ThinDisk();
  ThinDisk(const ThinDisk&) = delete;
  ThinDisk& operator=(const ThinDisk&) = delete;

  bool mounted() const { return mounted_; }
  // The mounted file system's root.
  std::filesystem::path path() const { return dir_.path() / "fs"; }
  std::string file(const std::string& name) const { return (path() / name).string(); }

  bool grow(std::size_t room);
  bool remount();

 private:
  bool mount_fs();

  TempDir dir_;  // "room" (the tmpfs, with the image) and "fs" (the mount point)
  bool roomMounted_ = false;
  bool mounted_ = false;
};

}  // namespace zenthra::testing
