// How much of a partial download a run may continue from: one rule, for the pipeline
// that cuts the file before its transfer and the pre-flight that counts what is left.
//
// trusted_prefix(onDisk, recorded, knownSize) takes the file's size on disk (-1: nothing
// there), the length the journal recorded as on stable storage (0: none) and the file's
// known size (-1: unknown):
//   - nothing recorded: nothing is trusted (the bytes may be anything a power cut left);
//   - a file shorter than its record was cut by something else, and one missing was
//     removed: nothing is trusted, and the record is withdrawn before anything is done;
//   - a record past the known size can never be continued: withdrawn, nothing trusted;
//   - otherwise the recorded length, to which the file is cut (a power cut may have left
//     it longer than the bytes that reached the disk).
//
// Source: resume.cpp. Test: tests/engine/resume_test.cpp.
#pragma once

#include <cstdint>

namespace zenthra {

struct TrustedPrefix {
  std::int64_t length = 0;  // bytes to keep: the file is cut to this (removed at 0)
  bool withdraw = false;    // the record must be withdrawn (set to 0) first

  bool operator==(const TrustedPrefix&) const = default;
};

TrustedPrefix trusted_prefix(std::int64_t onDisk, std::int64_t recorded, std::int64_t knownSize);

}  // namespace zenthra
