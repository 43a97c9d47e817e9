// SHA-1 (FIPS 180-1) of a whole byte range, in one call.
//
// There is no incremental interface: complete 64-byte blocks are compressed straight
// from the caller's buffer and only the tail (with the 0x80 byte and the 64-bit
// big-endian bit length) goes through a 128-byte scratch area on the stack. On x86-64
// the blocks are compressed with the SHA instructions when the processor has them, else
// with a vectorised message schedule (AVX2 or SSSE3), chosen once at run time; everywhere
// else a portable routine does it. Every routine gives the same digest.
// Never fails, allocates nothing.
//
// Source: sha1.cpp. Test: tests/torrent/sha1_test.cpp. Benchmark: bench/sha1_bench.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zenthra {

// The 20-byte digest, bytes in the standard order ("abc" gives A9 99 3E 36 ...).
std::array<std::uint8_t, 20> sha1_digest(std::span<const std::uint8_t> bytes);

}  // namespace zenthra
