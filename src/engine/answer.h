// The downloader's judgement of one HTTP answer, made from its status line and headers
// before any byte of its body reaches the file.
//
// parse_answer_head_line reads one header line into an AnswerHead: a status line
// ("HTTP/...") starts a new answer (its status, every other field cleared); then
// Content-Length, Content-Range ("bytes first-last/total", total "*" for unknown) and
// Content-Encoding (names other than identity gathered, joined with ", ") are taken, with
// header names in any case. Other lines change nothing; a value that does not parse
// counts as absent (Content-Range: malformed is noted, see below). A Content-Length or
// Content-Range that comes twice with different values proves nothing: the first is kept
// and the answer is marked as conflicting (a Content-Range then counts as malformed).
//
// judge_answer(head, wanted) decides, with wanted.offset the byte the request asked the
// body to start at (0: the whole file), wanted.expectedSize the file's known size (-1:
// unknown) and wanted.maxSize the bound of a file of unknown size (-1: none):
//   - status not 2xx: NotTheBody (the body is an error page, a redirect or a 416; the
//     transfer decides what that means, and the body never reaches the file);
//   - any Content-Encoding: Encoded;
//   - conflicting Content-Length headers: WrongLength;
//   - 206: a missing, malformed or conflicting Content-Range, a total other than a known
//     expectedSize, a last byte other than the known file's last, or a Content-Length
//     other than the range's length: WrongRange; a first byte other than wanted.offset:
//     NotContinued; a known total above maxSize: TooLong;
//   - any other 2xx: NotContinued when wanted.offset > 0 (the server ignored the range);
//     a Content-Length other than a known expectedSize: WrongLength; a Content-Length
//     above maxSize: TooLong;
//   - otherwise Accept.
// A 2xx answer without a Content-Length (or a 206 without a range) proves nothing of its
// body's length: the body is then judged as it arrives (its length against expectedSize
// or maxSize), and declares_length(head) is false, so that none of its bytes is trusted
// before the whole transfer has ended at the known size.
// answer_text(head) spells what the server sent for an error message: "Content-Length: N",
// "conflicting Content-Length headers", "Content-Range: <value as sent>", or
// "no Content-Range" for a 206 without one.
//
// Source: answer.cpp. Test: tests/engine/answer_test.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zenthra {

struct AnswerHead {
  long status = 0;
  std::int64_t contentLength = -1;  // -1: no Content-Length
  std::string contentRange;         // the header's value as sent; "" when absent
  bool rangeParsed = false;         // contentRange was "bytes first-last/total"
  std::int64_t rangeFirst = -1;
  std::int64_t rangeLast = -1;
  std::int64_t rangeTotal = -1;  // -1: "*", or not parsed
  std::string encoding;          // content encodings other than identity; "" when none
  bool lengthConflict = false;   // Content-Length came twice with different values
  bool rangeConflict = false;    // Content-Range came twice with different values
};

struct AnswerWanted {
  std::int64_t offset = 0;
  std::int64_t expectedSize = -1;
  std::int64_t maxSize = -1;
};

enum class AnswerVerdict : std::int32_t {
  Accept = 0,
  NotTheBody = 1,
  NotContinued = 2,
  Encoded = 3,
  WrongLength = 4,
  WrongRange = 5,
  TooLong = 6,
};

void parse_answer_head_line(std::string_view line, AnswerHead& head);

AnswerVerdict judge_answer(const AnswerHead& head, const AnswerWanted& wanted);

// The head of an accepted answer declares how long its body is: a 206 with a range, or
// another 2xx with a Content-Length.
bool declares_length(const AnswerHead& head);

std::string answer_text(const AnswerHead& head);

}  // namespace zenthra
