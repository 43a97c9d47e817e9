// One run per output folder: an exclusive operating-system lock on the file
// folder + "/.zth-lock", held for as long as the FolderLock lives.
//
// The constructor creates the lock file (or reuses one that a killed run left behind)
// and locks it without waiting: flock on POSIX, LockFileEx on Windows. The system drops
// such a lock when its holder ends in any way, so a crashed or killed run never leaves
// a lock that is taken for held; only its empty file stays, and the next run reuses it.
// The folder must exist. Failures throw std::runtime_error:
//   "output folder " + folder + " is in use by another run"   another process holds it;
//   "cannot lock output folder " + folder + ": " + cause       the file cannot be created
//                                                              or locked for another reason;
// the cause names what stands in the file's place, ".zth-lock is a folder (remove it)",
// ".zth-lock is a link (remove it)", or else is the system's text for the error (e.g.
// "Read-only file system", "No such file or directory").
// The destructor removes the lock file while it still holds the lock, then releases it,
// so that a finished folder holds the client alone. A run that opened the file just
// before it was removed notices that its locked file is no longer the one named
// ".zth-lock" and starts over with a fresh one.
//
// Sources: folder_lock_posix.cpp, folder_lock_win32.cpp.
// Test: tests/platform/folder_lock_test.cpp (and tests/app/rebuild_test.cpp with two
// processes).
#pragma once

#include <cstdint>
#include <string>

namespace zenthra {

inline constexpr char kFolderLockName[] = ".zth-lock";

class FolderLock {
 public:
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // folder + "/.zth-lock"
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::intptr_t handle_ = -1;  // the file descriptor on POSIX, the HANDLE on Windows
};

}  // namespace zenthra
