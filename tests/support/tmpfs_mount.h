// A small tmpfs mounted on a fresh temporary folder for the life of the object, for
// tests of what a full or read-only volume does. Mounting needs root (or the right to
// mount); mounted() is false where it is not allowed, and such a test skips itself.
//
// Source: tmpfs_mount.cpp. Used by tests/engine/fs_test.cpp and tests/state/journal_test.cpp.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace zenthra::testing {

class TmpfsMount {
 public:
  explicit TmpfsMount(std::size_t bytes);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::string file(const std::string& relative) const { return dir_.file(relative); }
  // Mounts the volume again read-only; false when the system refuses.
  bool make_read_only();

 private:
  TempDir dir_;  // unmounted before it is removed
  std::string options_;
  bool mounted_ = false;
};

}  // namespace zenthra::testing
