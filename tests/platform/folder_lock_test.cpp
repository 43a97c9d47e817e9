#include "platform/folder_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/error_of.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace zenthra {
namespace {

using testing::error_of;
using testing::SmallTmpfs;
using testing::spit;
using testing::TempDir;
namespace fs = std::filesystem;

std::string in_use(const std::string& folder) {
  return "output folder " + folder + " is in use by another run";
}

TEST(FolderLock, OneHolderAtATimeAndTheFileGoesWithTheLock) {
  TempDir dir;
  const std::string folder = dir.path().string();
  {
    const FolderLock lock(folder);
    EXPECT_EQ(lock.path(), folder + "/.zth-lock");
    EXPECT_TRUE(fs::is_regular_file(lock.path()));
    // A second open of the file is a second holder, even within one process.
    EXPECT_EQ(error_of([&] { const FolderLock second(folder); }), in_use(folder));
    EXPECT_TRUE(fs::exists(lock.path()));  // the refused one removed nothing
  }
  EXPECT_FALSE(fs::exists(dir.file(".zth-lock")));
  EXPECT_EQ(error_of([&] { const FolderLock again(folder); }), "(no error)");
}

TEST(FolderLock, FileOfAKilledHolderIsReused) {
  TempDir dir;
  const std::string folder = dir.path().string();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      const FolderLock lock(folder);
      const char ok = 1;
      (void)!write(ready[1], &ok, 1);
      pause();  // until killed: the destructor never runs
    } catch (...) {
    }
    _exit(1);
  }
  close(ready[1]);  // so that the read ends if the child fails
  char ok = 0;
  const bool held = read(ready[0], &ok, 1) == 1;
  close(ready[0]);
  const std::string whileHeld = error_of([&] { const FolderLock second(folder); });
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(held);
  EXPECT_EQ(whileHeld, in_use(folder));
  ASSERT_TRUE(fs::exists(dir.file(".zth-lock")));  // left behind, but no longer held
  {
    const FolderLock lock(folder);
    EXPECT_TRUE(fs::exists(lock.path()));
  }
  EXPECT_FALSE(fs::exists(dir.file(".zth-lock")));

  // A lock file with something in it (written by hand, say) is just as good.
  spit(dir.path() / ".zth-lock", "stale");
  EXPECT_EQ(error_of([&] { const FolderLock lock(folder); }), "(no error)");
  EXPECT_FALSE(fs::exists(dir.file(".zth-lock")));
}

// Each refusal names its cause, so that the user knows what to remove or change.
TEST(FolderLock, AFolderThatCannotHoldTheFileIsAnErrorThatSaysWhy) {
  TempDir dir;
  const std::string folder = dir.path().string();
  const std::string missing = dir.file("missing");
  EXPECT_EQ(error_of([&] { const FolderLock lock(missing); }),
            "cannot lock output folder " + missing + ": No such file or directory");

  struct Case {
    const char* what;
    std::function<void()> make;
    std::string cause;
  };
  const std::vector<Case> cases = {
      // A link under the lock's name is not followed to where it points.
      {"link", [&] { fs::create_symlink(dir.file("elsewhere"), dir.path() / ".zth-lock"); },
       ".zth-lock is a link (remove it)"},
      {"folder", [&] { fs::create_directories(dir.path() / ".zth-lock" / "inside"); },
       ".zth-lock is a folder (remove it)"},
  };
  for (const Case& c : cases) {
    c.make();
    EXPECT_EQ(error_of([&] { const FolderLock lock(folder); }),
              "cannot lock output folder " + folder + ": " + c.cause)
        << c.what;
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir.path() / ".zth-lock"))) << c.what;  // untouched
    fs::remove_all(dir.path() / ".zth-lock");
  }
  EXPECT_FALSE(fs::exists(dir.file("elsewhere")));
}

TEST(FolderLock, ReadOnlyFileSystemIsNamed) {
  SmallTmpfs volume(1 << 20);
  if (!volume.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string folder = volume.path().string();
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    GTEST_SKIP() << "cannot remount read-only here";
  }
  EXPECT_EQ(error_of([&] { const FolderLock lock(folder); }),
            "cannot lock output folder " + folder + ": Read-only file system");
}

}  // namespace
}  // namespace zenthra
