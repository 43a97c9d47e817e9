// Applier for Blizzard's PTCH patches of type BSD0 (a BSDIFF40 block with 12-byte
// control entries, stored as is or shrunk by a zero-run encoding).
//
// apply_ptch(base, patch) returns exactly sizeAfterPatch bytes: the file that the
// patch rebuilds from `base`, or throws std::runtime_error with one of fifteen fixed
// messages ("not a PTCH", "no MD5_", "no XFRM", "patch type != BSD0",
// "PTCH sizeOfPatchData too small", "PTCH xfrmBlockSize too small",
// "PTCH patch data truncated", "PTCH cbCompressed exceeds cbDecompressed",
// "PTCH BSDIFF40 block too small", "PTCH no BSDIFF40 magic",
// "PTCH BSDIFF40 newSize != sizeAfterPatch", "PTCH BSDIFF40 block sizes out of range",
// "PTCH control block exhausted", "PTCH diff segment out of range",
// "PTCH extra segment out of range"). Header checks run in that order, first
// failing check wins.
//
// Every size is checked before memory is touched: whatever the input, no byte
// outside `base` or `patch` is read. Neither sizeBeforePatch nor the MD5_ block's
// digests are checked here; the caller compares the result's MD5 with the digest it
// expects. Diff bytes whose base position lies outside the base are taken as they
// are; the base position may leave the base in either direction.
//
// Memory: a zero-run encoded patch is decoded into a buffer of sizeOfPatchData - 68
// bytes; a stored one is read in place. The result is reserved once. Stateless and
// reentrant.
//
// Source: ptch.cpp. Test: tests/formats/ptch_test.cpp. Fuzz: fuzz/ptch_fuzz.cpp.
// Benchmark: bench/ptch_bench.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zenthra {

std::vector<std::uint8_t> apply_ptch(std::span<const std::uint8_t> base,
                                     std::span<const std::uint8_t> patch);

}  // namespace zenthra
