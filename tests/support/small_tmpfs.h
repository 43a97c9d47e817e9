// A small disk for tests of full-disk faults: a tmpfs of a given size mounted on a
// fresh folder, unmounted (lazily) and removed when the object goes away.
//
// Mounting needs root (CI and the developers' machines run as root); where it is not
// permitted, mounted() is false and the test should skip. fill() takes all its free
// space with a filler file until free_space() removes it again.
//
// Source: small_tmpfs.cpp (Linux only). Used by tests/engine/download_test.cpp and
// tests/app/rebuild_test.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace zenthra::testing {

class SmallTmpfs {
 public:
  explicit SmallTmpfs(std::size_t bytes);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  // path() + "/" + name, as a path text.
  std::string file(const std::string& name) const { return dir_.file(name); }
  // Bytes still free on it.
  std::int64_t available() const;

  // Writes a filler file until the file system refuses a write for want of space;
  // returns false when the refusal was anything but ENOSPC.
  bool fill() const;
  void free_space() const;

 private:
  TempDir dir_;  // removed after the unmount
  bool mounted_ = false;
};

}  // namespace zenthra::testing
