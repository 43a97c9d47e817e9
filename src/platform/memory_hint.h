// Hints to the operating system about how the program uses a large block of memory.
//
// advise_large_buffer(data, size): the block is about to be written from start to end
// and is big enough for the system's large pages (2 MiB on x86-64 Linux). Filling a
// fresh multi-gigabyte buffer page by 4 KiB page costs more than reading the bytes into
// it; with large pages the faults all but disappear. Only the whole pages inside the
// block are concerned. Purely a hint: it never fails, never changes the block's
// contents, and does nothing where the system has no such hint (Windows, systems
// without transparent large pages).
//
// Sources: memory_hint_posix.cpp, memory_hint_win32.cpp. Test: tests/engine/folder_gate_test.cpp
// (the disk's read of a whole file, engine/disk.cpp). Benchmark: bench/sha1_bench.cpp.
#pragma once

#include <cstddef>

namespace zenthra {

void advise_large_buffer(void* data, std::size_t size);

}  // namespace zenthra
