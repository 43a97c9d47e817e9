// PTCH (BSD0) patches for tests and benchmarks: a bsdiff-style differ that finds
// real matches between two buffers, and writers for the BSDIFF40 block, the zero-run
// encoding and the PTCH container (stored and zero-run forms).
//
// The differ indexes the base in 32-byte blocks, finds matching blocks in the target
// with a rolling hash, extends each match backwards and forwards (forwards also over
// scattered single-byte changes, which then end up as non-zero diff bytes), and
// emits the bytes between matches as extra segments. Matches may jump anywhere in
// the base, so moved blocks give forward and backward oldSeek values. Targets up to
// 4 GiB - 1 bytes; an oldSeek beyond 31 bits throws std::invalid_argument.
//
// Source: ptch_encoder.cpp. Test: tests/formats/ptch_test.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zenthra::testing {

enum class PtchForm : std::int32_t {
  Stored = 0,   // the BSDIFF40 block as is (cbCompressed == cbDecompressed)
  ZeroRun = 1,  // 4 size bytes, then the zero-run encoded block
};

struct PtchControl {
  std::uint32_t diffLength = 0;
  std::uint32_t extraLength = 0;
  std::uint32_t oldSeek = 0;  // sign and magnitude: bit 31 set means backwards
};

struct Bsdiff40 {
  std::vector<PtchControl> control;
  std::vector<std::uint8_t> diff;
  std::vector<std::uint8_t> extra;
  std::uint64_t newSize = 0;
};

// Sign-and-magnitude form of a base position move.
std::uint32_t encode_seek(std::int64_t delta);

// The difference that rebuilds `target` from `base`.
Bsdiff40 bsdiff_diff(std::span<const std::uint8_t> base, std::span<const std::uint8_t> target);

// "BSDIFF40", the three sizes, control entries (12 bytes each), diff, extra.
std::vector<std::uint8_t> bsdiff40_block(const Bsdiff40& diff);

// Zero-run stream of `block` (without the 4 leading size bytes): runs of zeros as
// control bytes 0x00-0x7F, other bytes as literal runs 0x80-0xFF. Trailing zeros are
// left out (the decoder's buffer starts zeroed).
std::vector<std::uint8_t> zero_run_encode(std::span<const std::uint8_t> block);

struct PtchHeader {
  std::uint32_t sizeBeforePatch = 0;
  std::uint32_t sizeAfterPatch = 0;
  std::array<std::uint8_t, 16> md5BeforePatch{};
  std::array<std::uint8_t, 16> md5AfterPatch{};
};

// PTCH container around a BSDIFF40 block. ZeroRun throws std::invalid_argument when
// the encoded form would not be shorter than the block (the format could not tell it
// from the stored form).
std::vector<std::uint8_t> wrap_ptch(std::span<const std::uint8_t> block, PtchForm form,
                                    const PtchHeader& header);

// The complete patch from `base` to `target`, header sizes and MD5s filled in.
std::vector<std::uint8_t> encode_ptch(std::span<const std::uint8_t> base,
                                      std::span<const std::uint8_t> target,
                                      PtchForm form = PtchForm::ZeroRun);

// MD5 of `bytes` as 16 raw bytes.
std::array<std::uint8_t, 16> md5_raw(std::span<const std::uint8_t> bytes);

}  // namespace zenthra::testing
