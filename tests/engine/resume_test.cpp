/*
 * Checks the decisions around resuming a download, as tables of plain values with no file or
 * network involved. One function says how many bytes on disk can be believed, one where a transfer
 * begins, and one what to do with the file once the transfer ends. Throughout, -1 on disk means no
 * file and -1 as known or expected size means the size is unknown.
 */
#include "engine/resume.h"

#include <gtest/gtest.h>

namespace zenthra {
namespace {

TEST(TrustedPrefix, Table) {
  // The record is the upper limit: with 80 bytes on disk and 60 recorded, only 60 count. The flag
  // is set when the record cannot be true, either because the disk holds less (40 against 60) or
  // because it exceeds the known size (120 against 100). Bytes without a record count for nothing
  // but do not set the flag.
  const struct {
    const char* what;
    std::int64_t onDisk, recorded, knownSize;
    TrustedPrefix expected;
  } cases[] = {
      {"nothing there, nothing recorded", -1, 0, 100, {0, false}},
      {"bytes with no record", 60, 0, 100, {0, false}},
      {"the recorded bytes, as recorded", 60, 60, 100, {60, false}},
      {"more than recorded (a power cut)", 80, 60, 100, {60, false}},
      {"all of a file of unknown size", 80, 60, -1, {60, false}},
      {"the whole file, recorded", 100, 100, 100, {100, false}},
      {"cut by something else", 40, 60, 100, {0, true}},
      {"removed by something else", -1, 60, 100, {0, true}},
      {"a record past the known size", 120, 120, 100, {0, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trusted_prefix(c.onDisk, c.recorded, c.knownSize), c.expected) << c.what;
  }
}

TEST(TransferStart, Table) {
  // A file longer than the known size cannot be a prefix of it, so 120 of 100 starts again at 0
  // with the flag set. With an unknown size that check has nothing to compare, and 60 bytes are
  // continued.
  const struct {
    bool resume;
    std::int64_t onDisk, knownSize;
    TransferStart expected;
  } cases[] =
      {
          {false, 60, 100, {0, false}},  // a download that is not resumed starts at its first byte
          {true, -1, 100, {0, false}},    {true, 0, 100, {0, false}},
          {true, 60, 100, {60, false}},   {true, 60, -1, {60, false}},
          {true, 100, 100, {100, false}},  // complete: the server answers 416
          {true, 120, 100, {0, true}},
      };
  for (const auto& c : cases) {
    EXPECT_EQ(transfer_start(c.resume, c.onDisk, c.knownSize), c.expected)
        << c.resume << " " << c.onDisk << " " << c.knownSize;
  }
}

TEST(AfterTransfer, Table) {
  using A = AfterTransfer;
  using V = AnswerVerdict;
  // A complete transfer from byte 0; each case changes only the fields that matter to it. The size
  // is that of the whole file, not of the part just received: resuming at 60 still ends with 100.
  const TransferEnd done = {.offset = 0,
                            .expectedSize = 100,
                            .finished = true,
                            .status = 200,
                            .verdict = V::Accept,
                            .size = 100};
  const auto with = [&](auto change) {
    TransferEnd end = done;
    change(end);
    return end;
  };
  const struct {
    const char* what;
    TransferEnd end;
    A expected;
  } cases[] = {
      {"the whole file", done, A::Done},
      {"the rest of it", with([](TransferEnd& e) { e.offset = 60, e.status = 206; }), A::Done},
      {"of unknown size", with([](TransferEnd& e) { e.expectedSize = -1, e.size = 7; }), A::Done},
      {"already complete (416 at its end)",
       with([](TransferEnd& e) { e.offset = 100, e.status = 416, e.verdict = V::NotTheBody; }),
       A::Done},
      {"416 before its end",
       with([](TransferEnd& e) { e.offset = 60, e.status = 416, e.size = 60; }), A::StartOver},
      {"the whole file to a range", with([](TransferEnd& e) {
         // The offset decides here. The same verdict gives StartOver at offset 60 but Refuse at
         // offset 0, where starting over would only repeat the same request.
         e.offset = 60, e.finished = false, e.refused = true, e.verdict = V::NotContinued;
       }),
       A::StartOver},
      {"a range error",
       with([](TransferEnd& e) { e.offset = 60, e.finished = false, e.rangeError = true; }),
       A::StartOver},
      {"the whole file to no range is no reason to start over", with([](TransferEnd& e) {
         e.refused = true, e.verdict = V::NotContinued, e.finished = false;
       }),
       A::Refuse},
      {"a login page", with([](TransferEnd& e) { e.refused = true, e.verdict = V::WrongLength; }),
       A::Refuse},
      {"an encoded body", with([](TransferEnd& e) { e.refused = true, e.verdict = V::Encoded; }),
       A::Refuse},
      {"a body past the file",
       with([](TransferEnd& e) { e.refused = true, e.verdict = V::TooLong, e.finished = false; }),
       A::Discard},
      {"finished short", with([](TransferEnd& e) { e.size = 61; }), A::Discard},
      {"dropped", with([](TransferEnd& e) { e.finished = false, e.size = 40; }), A::Keep},
      {"a failed write", with([](TransferEnd& e) { e.written = false, e.size = 40; }), A::Keep},
  };
  // Finished or not separates the last cases: 61 of 100 bytes in a finished transfer is discarded,
  // while 40 bytes of a dropped one are kept.
  for (const auto& c : cases) EXPECT_EQ(after_transfer(c.end), c.expected) << c.what;
}

}  // namespace
}  // namespace zenthra
