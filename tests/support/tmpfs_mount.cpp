/*
 * Mounts a size-limited tmpfs over a temporary folder and detaches it lazily on destruction; a
 * failed mount leaves mounted_ false, so nothing is later remounted or unmounted.
 */
#include "support/tmpfs_mount.h"

#include <sys/mount.h>

namespace zenthra::testing {

TmpfsMount::TmpfsMount(std::size_t bytes) : options_("size=" + std::to_string(bytes)) {
  mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options_.c_str()) == 0;
}

TmpfsMount::~TmpfsMount() {
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

bool TmpfsMount::make_read_only() {
  return mounted_ && ::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                             options_.c_str()) == 0;
}

}  // namespace zenthra::testing
