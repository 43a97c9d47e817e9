#include "engine/answer.h"

#include <charconv>

#include "engine/text.h"

namespace zenthra {

namespace {

// A decimal number that fills the whole text; -1 when it does not.
std::int64_t decimal(std::string_view text) {
  std::int64_t value = -1;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && at == end && !text.empty() && value >= 0 ? value : -1;
}

// "bytes first-last/total" (total "*" for unknown) into head.
void parse_content_range(std::string_view value, AnswerHead& head) {
  head.contentRange = std::string(value);
  head.rangeParsed = false;
  head.rangeFirst = head.rangeLast = head.rangeTotal = -1;
  constexpr std::string_view kUnit = "bytes ";
  if (value.size() < kUnit.size() || !equals_ignoring_case(value.substr(0, kUnit.size()), kUnit)) {
    return;
  }
  const std::string_view range = trim_view(value.substr(kUnit.size()));
  const std::size_t dash = range.find('-');
  const std::size_t slash = range.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return;
  const std::int64_t first = decimal(range.substr(0, dash));
  const std::int64_t last = decimal(range.substr(dash + 1, slash - dash - 1));
  const std::string_view total = range.substr(slash + 1);
  const std::int64_t totalValue = total == "*" ? -1 : decimal(total);
  if (first < 0 || last < first || (total != "*" && totalValue <= last)) return;
  head.rangeParsed = true;
  head.rangeFirst = first;
  head.rangeLast = last;
  head.rangeTotal = totalValue;
}

}  // namespace

void parse_answer_head_line(std::string_view raw, AnswerHead& head) {
  const std::string_view line = trim_view(raw);
  if (line.substr(0, 5) == "HTTP/") {
    // A new answer (after a redirect, or an interim one): nothing of the last one holds.
    head = AnswerHead{};
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return;
    const std::string_view code = line.substr(space + 1, 3);
    const std::int64_t status = code.size() == 3 ? decimal(code) : -1;
    head.status = status < 0 ? 0 : static_cast<long>(status);
    return;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = trim_view(line.substr(0, colon));
  const std::string_view value = trim_view(line.substr(colon + 1));
  if (equals_ignoring_case(name, "content-length")) {
    // A second, different length: one of them is not this body's (a proxy's and the
    // origin's, say), and the first cannot be trusted over the second.
    const std::int64_t length = decimal(value);
    if (head.contentLength >= 0 || head.lengthConflict) {
      head.lengthConflict |= length != head.contentLength;
    } else {
      head.contentLength = length;
    }
  } else if (equals_ignoring_case(name, "content-range")) {
    if (!head.contentRange.empty() || head.rangeConflict) {
      if (value != head.contentRange) {
        head.rangeConflict = true;
        head.rangeParsed = false;
      }
    } else {
      parse_content_range(value, head);
    }
  } else if (equals_ignoring_case(name, "content-encoding")) {
    if (value.empty() || equals_ignoring_case(value, "identity")) return;
    if (!head.encoding.empty()) head.encoding += ", ";
    head.encoding += value;
  }
}

AnswerVerdict judge_answer(const AnswerHead& head, const AnswerWanted& wanted) {
  if (head.status < 200 || head.status > 299) return AnswerVerdict::NotTheBody;
  if (!head.encoding.empty()) return AnswerVerdict::Encoded;
  if (head.lengthConflict) return AnswerVerdict::WrongLength;
  const bool sizeKnown = wanted.expectedSize >= 0;
  const bool bounded = !sizeKnown && wanted.maxSize >= 0;
  if (head.status == 206) {
    if (!head.rangeParsed) return AnswerVerdict::WrongRange;
    if (sizeKnown && head.rangeTotal >= 0 && head.rangeTotal != wanted.expectedSize) {
      return AnswerVerdict::WrongRange;
    }
    // The range is the rest of this file, and the length is the range's: a total of "*"
    // proves nothing, and a body of another length is another file or a cut one.
    if (sizeKnown && head.rangeLast != wanted.expectedSize - 1) return AnswerVerdict::WrongRange;
    if (head.contentLength >= 0 && head.contentLength != head.rangeLast - head.rangeFirst + 1) {
      return AnswerVerdict::WrongRange;
    }
    if (head.rangeFirst != wanted.offset) return AnswerVerdict::NotContinued;
    if (bounded && head.rangeTotal > wanted.maxSize) return AnswerVerdict::TooLong;
    return AnswerVerdict::Accept;
  }
  if (wanted.offset > 0) return AnswerVerdict::NotContinued;
  if (head.contentLength >= 0) {
    if (sizeKnown && head.contentLength != wanted.expectedSize) return AnswerVerdict::WrongLength;
    if (bounded && head.contentLength > wanted.maxSize) return AnswerVerdict::TooLong;
  }
  return AnswerVerdict::Accept;
}

bool declares_length(const AnswerHead& head) {
  return head.status == 206 ? head.rangeParsed : head.contentLength >= 0 && !head.lengthConflict;
}

std::string answer_text(const AnswerHead& head) {
  if (head.lengthConflict) return "conflicting Content-Length headers";
  if (head.status == 206) {
    return head.contentRange.empty() ? "no Content-Range" : "Content-Range: " + head.contentRange;
  }
  return "Content-Length: " + std::to_string(head.contentLength);
}

}  // namespace zenthra
