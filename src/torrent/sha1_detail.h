// Internals of sha1.h shared with the torrent verifier, the tests and the benchmark.
//
//  - Sha1Path: the routines that compress blocks. Portable runs everywhere; on x86-64
//    built with GCC or Clang there are also Ssse3 (vector message schedule, scalar
//    rounds), Avx2 (the same on two blocks at once; needs AVX2, BMI1 and BMI2 and the
//    operating system's saving of the 256-bit registers) and ShaNi (the SHA
//    instructions, with SSSE3 and SSE4.1). Every path gives the same digest.
//  - sha1_supported_paths(): the paths this build and processor can run, in the order
//    of the enumeration (Portable first); asked of the processor once per process.
//  - sha1_best_path(): the path sha1_digest and Sha1Stream use: ShaNi, else Avx2, else
//    Ssse3, else Portable, the first supported.
//  - sha1_digest_on(path, bytes): sha1_digest computed with that path; a path this
//    processor does not support runs the portable routine instead (never a fault).
//  - sha1_path_name(path): "portable", "ssse3", "avx2" or "sha-ni".
//  - Sha1Stream: the same digest fed in parts, for a piece made of a file's tail
//    followed by zero bytes that are never materialised. update() data and zero runs
//    may be mixed in any order; finish() gives the digest of everything fed so far and
//    ends the stream. At most 2^61 - 1 bytes in total (SHA-1's own limit).
//
// Source: sha1.cpp. Test: tests/torrent/sha1_test.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zenthra::sha1_detail {

using Digest = std::array<std::uint8_t, 20>;
// Compresses `count` consecutive 64-byte blocks into the five state words.
using CompressFn = void (*)(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count);

enum class Sha1Path : int { Portable = 0, Ssse3 = 1, Avx2 = 2, ShaNi = 3 };

std::vector<Sha1Path> sha1_supported_paths();
Sha1Path sha1_best_path();
Digest sha1_digest_on(Sha1Path path, std::span<const std::uint8_t> bytes);
const char* sha1_path_name(Sha1Path path);

class Sha1Stream {
 public:
  Sha1Stream();
  void update(std::span<const std::uint8_t> bytes);
  void update_zeros(std::uint64_t count);
  Digest finish();

 private:
  CompressFn compress_;
  std::uint32_t state_[5];
  std::uint8_t block_[64];
  std::size_t buffered_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace zenthra::sha1_detail
