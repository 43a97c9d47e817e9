/*
 * Puts an ext4 file system into a sparse image file on a tmpfs that can be smaller than the image,
 * so the disk promises space its backing lacks. The constructor mounts the tmpfs, makes and
 * formats the image and mounts it; a failed step leaves mounted_ false. grow() then gives the
 * backing more room, and remount() checks and mounts the image again.
 */
#include "support/thin_disk.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "support/process.h"

namespace zenthra::testing {

namespace {

// The system tool's full path (they live in sbin, which a test's PATH may lack).
std::string tool(const std::string& name) {
  for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
    if (::access((dir + name).c_str(), X_OK) == 0) return dir + name;
  }
  return name;
}

ProcessResult run_tool(const std::string& name, const std::vector<std::string>& args) {
  return run_process(tool(name), args, {.timeout = std::chrono::seconds(60)});
}

bool run(const std::string& name, const std::vector<std::string>& args) {
  return run_tool(name, args).exitCode == 0;
}

}  // namespace

ThinDisk::ThinDisk(std::size_t size, std::size_t room) {
  const std::filesystem::path roomDir = dir_.path() / "room";
  std::error_code ec;
  std::filesystem::create_directories(roomDir, ec);
  std::filesystem::create_directories(path(), ec);
  const std::string options = "size=" + std::to_string(room);
  roomMounted_ = ::mount("tmpfs", roomDir.c_str(), "tmpfs", 0, options.c_str()) == 0;
  if (!roomMounted_) return;
  const std::string image = (roomDir / "image").string();
  if (::truncate(image.c_str(), 0) != 0 && errno != ENOENT) return;
  std::FILE* f = std::fopen(image.c_str(), "wb");
  if (f == nullptr) return;
  std::fclose(f);
  // Sets the length without storing data: a 64 MiB image fits on a 16 MiB tmpfs until enough
  // blocks are written.
  if (::truncate(image.c_str(), static_cast<off_t>(size)) != 0) return;
  if (!run("mkfs.ext4", {"-q", "-F", "-E", "nodiscard", image})) return;
  mounted_ = mount_fs();
}

ThinDisk::~ThinDisk() {
  // The image's file system goes before the tmpfs that holds it.
  if (mounted_) ::umount2(path().c_str(), MNT_DETACH);
  if (roomMounted_) ::umount2((dir_.path() / "room").c_str(), MNT_DETACH);
}

bool ThinDisk::mount_fs() {
  // With nodelalloc, ext4 allocates blocks during the write call; errors=continue keeps it from
  // turning read-only after an error.
  return run("mount", {"-o", "loop,data=writeback,nodelalloc,errors=continue",
                       (dir_.path() / "room" / "image").string(), path().string()});
}

bool ThinDisk::grow(std::size_t room) {
  const std::string options = "size=" + std::to_string(room);
  // A remount changes the limit in place and keeps the image.
  return ::mount("tmpfs", (dir_.path() / "room").c_str(), "tmpfs", MS_REMOUNT, options.c_str()) ==
         0;
}

bool ThinDisk::remount() {
  // A plain unmount fails while files are open, and e2fsck must not repair a mounted image.
  if (mounted_ && !run("umount", {path().string()})) return false;
  mounted_ = false;
  // 0: clean, 1: errors corrected; more is a file system e2fsck could not mend.
  const ProcessResult fsck =
      run_tool("e2fsck", {"-f", "-y", (dir_.path() / "room" / "image").string()});
  if (fsck.exitCode < 0 || fsck.exitCode > 1) return false;
  mounted_ = mount_fs();
  return mounted_;
}

}  // namespace zenthra::testing
