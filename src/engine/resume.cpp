/*
 * Judges a partial file from sizes and flags alone, before and after a transfer; these functions
 * touch no file, so the caller must carry out each result.
 */
#include "engine/resume.h"

namespace zenthra {

TrustedPrefix trusted_prefix(std::int64_t onDisk, std::int64_t recorded, std::int64_t knownSize) {
  if (recorded <= 0) return {};
  // A missing file's -1 is below any positive record, so it needs no test of its own.
  if (onDisk < recorded || (knownSize >= 0 && recorded > knownSize)) {
    return {.length = 0, .withdraw = true};
  }
  return {.length = recorded, .withdraw = false};
}

TransferStart transfer_start(bool resume, std::int64_t onDisk, std::int64_t knownSize) {
  if (!resume || onDisk <= 0) return {};
  if (knownSize >= 0 && onDisk > knownSize) return {.offset = 0, .tooLong = true};
  return {.offset = onDisk, .tooLong = false};
}

AfterTransfer after_transfer(const TransferEnd& end) {
  // A 416 at offset 500 of an expected 500 is no restart: nothing was left to send, and a fully
  // written file of that size ends as Done.
  const bool notContinued =
      end.offset > 0 &&
      ((end.refused && end.verdict == AnswerVerdict::NotContinued) || end.rangeError ||
       (end.finished && end.status == 416 && end.expectedSize >= 0 &&
        end.offset != end.expectedSize));
  if (notContinued) return AfterTransfer::StartOver;
  if (end.refused) {
    return end.verdict == AnswerVerdict::TooLong ? AfterTransfer::Discard : AfterTransfer::Refuse;
  }
  if (end.finished && end.written && end.expectedSize >= 0 && end.size != end.expectedSize) {
    return AfterTransfer::Discard;
  }
  if (!end.finished || !end.written) return AfterTransfer::Keep;
  return AfterTransfer::Done;
}

}  // namespace zenthra
