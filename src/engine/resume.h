// The download policy as pure decisions, beside the judgement of an answer's head
// (engine/answer.h): how much of a partial file to trust, where a transfer starts, and
// what becomes of the partial file after a transfer. The downloader and the pipeline
// hold the mechanics only.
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
// transfer_start(resume, onDisk, knownSize): the offset to ask the body from. Without
// resume, or with nothing on disk, 0. A file longer than its known size can never be
// continued: 0, and tooLong says so (the caller prints its line).
//
// after_transfer(end) decides, in this order:
//   - StartOver: a resumed transfer (offset > 0) that the server did not continue: it
//     answered the range with the whole file or another range (refused NotContinued),
//     libcurl saw a range error, or it answered 416 although the file is shorter than its
//     known size. Once more from the first byte (the caller does this only once);
//   - Refuse: an answer refused from its head, but for its length: nothing was written;
//   - Discard: bytes that can never be the file: a body that ran past the bound (refused
//     TooLong), or a transfer the server finished, all written, that left the file at
//     another size than the known one;
//   - Keep: a transfer that ended early or whose write failed: the file holds a prefix,
//     for a later call to continue;
//   - Done.
//
// Source: resume.cpp. Test: tests/engine/resume_test.cpp.
#pragma once

#include <cstdint>

#include "engine/answer.h"

namespace zenthra {

struct TrustedPrefix {
  std::int64_t length = 0;  // bytes to keep: the file is cut to this (removed at 0)
  bool withdraw = false;    // the record must be withdrawn (set to 0) first

  bool operator==(const TrustedPrefix&) const = default;
};

TrustedPrefix trusted_prefix(std::int64_t onDisk, std::int64_t recorded, std::int64_t knownSize);

struct TransferStart {
  std::int64_t offset = 0;
  bool tooLong = false;  // the file on disk is longer than its known size

  bool operator==(const TransferStart&) const = default;
};

TransferStart transfer_start(bool resume, std::int64_t onDisk, std::int64_t knownSize);

// What one transfer left: what was asked, how the server ended, and the file's size.
struct TransferEnd {
  std::int64_t offset = 0;         // the byte the body was asked from
  std::int64_t expectedSize = -1;  // the file's known size; -1: unknown
  bool finished = false;           // the server ended the body (libcurl's OK)
  bool rangeError = false;         // libcurl's range error
  long status = 0;                 // the last answer's HTTP status
  bool refused = false;            // the answer was refused, from its head or its length
  AnswerVerdict verdict = AnswerVerdict::NotTheBody;
  bool written = true;     // every byte kept reached the file
  std::int64_t size = -1;  // the file's size afterwards
};

enum class AfterTransfer : std::int32_t {
  Done = 0,
  StartOver = 1,
  Refuse = 2,
  Discard = 3,
  Keep = 4,
};

AfterTransfer after_transfer(const TransferEnd& end);

}  // namespace zenthra
