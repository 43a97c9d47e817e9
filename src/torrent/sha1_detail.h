// Internals of sha1.h shared with the torrent verifier, the tests and the benchmark.
//
//  - sha1_has_fast_path(): true when this build and this processor can use the SHA
//    instructions (x86-64 with SHA, SSSE3 and SSE4.1); decided once per process.
//  - sha1_digest_portable(): the portable routine alone, whatever the processor.
//  - sha1_digest_fast(): the SHA-instruction routine; only call it when
//    sha1_has_fast_path() is true (it falls back to the portable one otherwise).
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

namespace zenthra::sha1_detail {

using Digest = std::array<std::uint8_t, 20>;
// Compresses `count` consecutive 64-byte blocks into the five state words.
using CompressFn = void (*)(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count);

bool sha1_has_fast_path();
Digest sha1_digest_portable(std::span<const std::uint8_t> bytes);
Digest sha1_digest_fast(std::span<const std::uint8_t> bytes);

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
