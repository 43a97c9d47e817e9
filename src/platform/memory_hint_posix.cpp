#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/memory_hint.h"

namespace zenthra {

void advise_large_buffer(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0 || data == nullptr) return;
  const std::uintptr_t mask = static_cast<std::uintptr_t>(page) - 1;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + mask) & ~mask;
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~mask;
  // A refusal (old kernel, large pages switched off) leaves ordinary pages: ignored.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace zenthra
