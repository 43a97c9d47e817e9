/*
 * Builds an ext2 image, attaches it to a loop device and mounts it, then can shorten the device
 * beneath a file that was written to it. The constructor stops at the first step that fails and
 * leaves mounted_ false, which put_with_unreadable_end checks first. That method finds the file's
 * place on the device, remounts read-only and only then cuts, and the destructor undoes whatever
 * was set up.
 */
#include "support/failing_disk.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "support/process.h"
#include "support/real_tools.h"

namespace zenthra::testing {

namespace {

// A system tool on PATH or where Debian keeps it (PATH may lack the sbin folders), or "".
std::string system_tool(const std::string& name) {
  const std::string found = find_tool(name);
  if (!found.empty()) return found;
  const std::string sbin = "/usr/sbin/" + name;
  return ::access(sbin.c_str(), X_OK) == 0 ? sbin : "";
}

// Runs a system tool; false when it is missing or fails.
bool run_ok(const std::string& name, const std::vector<std::string>& args,
            std::string* output = nullptr) {
  // A missing tool leaves *output untouched; one that runs and fails still fills it.
  const std::string tool = system_tool(name);
  if (tool.empty()) return false;
  const ProcessResult r = run_process(tool, args);
  if (output != nullptr) *output = r.output;
  return r.exitCode == 0;
}

// Where the file's last byte lies on its device, or -1.
std::int64_t physical_end(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  // fiemap ends in an array without a size of its own, so the buffer adds room for one extent. The
  // vector also zeroes the reserved fields.
  std::vector<std::uint8_t> buffer(sizeof(fiemap) + sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(buffer.data());
  map->fm_start = static_cast<std::uint64_t>(size - 1);
  map->fm_length = 1;
  // Flushes the file first, so that its last block already has a place on the device.
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = 1;
  const bool found =
      size > 0 && ::ioctl(fd, FS_IOC_FIEMAP, map) == 0 && map->fm_mapped_extents == 1;
  ::close(fd);
  if (!found) return -1;
  const fiemap_extent& e = map->fm_extents[0];
  // For a file of 10000 bytes whose last extent starts at logical 8192 and physical 50176, the
  // result is 50176 + (9999 - 8192) = 51983.
  return static_cast<std::int64_t>(e.fe_physical +
                                   (static_cast<std::uint64_t>(size - 1) - e.fe_logical));
}

}  // namespace

FailingDisk::FailingDisk(std::size_t bytes) {
  std::error_code ec;
  std::filesystem::create_directory(mountPoint_, ec);
  spit(image_, "");
  std::filesystem::resize_file(image_, bytes, ec);
  if (ec) return;
  std::string attached;
  if (!run_ok("mkfs.ext2", {"-q", "-F", "-b", "1024", "-m", "0", image_.string()}) ||
      !run_ok("losetup", {"--find", "--show", image_.string()}, &attached)) {
    return;
  }
  // losetup prints the device's name and a newline. The name is kept even if the mount fails, so
  // that the destructor still detaches it.
  device_ = attached.substr(0, attached.find('\n'));
  mounted_ = ::mount(device_.c_str(), mountPoint_.c_str(), "ext2", MS_NOATIME, nullptr) == 0;
}

FailingDisk::~FailingDisk() {
  if (mounted_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
  if (!device_.empty()) run_ok("losetup", {"--detach", device_});
}

std::string FailingDisk::file(const std::string& name) const {
  return (mountPoint_ / name).string();
}

bool FailingDisk::put_with_unreadable_end(const std::string& name, const std::string& bytes) {
  if (!mounted_) return false;
  spit(mountPoint_ / name, bytes);
  const std::int64_t end = physical_end(mountPoint_ / name);
  if (end < 0) return false;
  // Unmounting writes the file out and drops its cached pages. If it fails, mounted_ stays true
  // for the destructor.
  mounted_ = ::umount(mountPoint_.c_str()) != 0;
  if (mounted_) return false;
  mounted_ =
      ::mount(device_.c_str(), mountPoint_.c_str(), "ext2", MS_RDONLY | MS_NOATIME, nullptr) == 0;
  if (!mounted_) return false;
  // The device ends at the start of the 4 KiB page that holds the file's last byte.
  std::error_code ec;
  // An end of 51983 cuts the image to 49152 bytes.
  std::filesystem::resize_file(image_, static_cast<std::uintmax_t>(end & ~std::int64_t{4095}), ec);
  const int fd = ::open(device_.c_str(), O_RDONLY | O_CLOEXEC);
  // The loop device keeps its old size until this call makes it take the image's new one.
  const bool cut = !ec && fd >= 0 && ::ioctl(fd, LOOP_SET_CAPACITY, 0) == 0;
  if (fd >= 0) ::close(fd);
  return cut;
}

}  // namespace zenthra::testing
