#include "platform/memory_hint.h"

namespace zenthra {

// Windows gives large pages only to processes holding a special privilege, and only
// through its own allocation calls: nothing to hint here.
void advise_large_buffer(void* data, std::size_t size) {
  (void)data;
  (void)size;
}

}  // namespace zenthra
