/*
 * Checks how an HTTP answer is judged from its header lines alone. The tests feed literal lines
 * through parse_answer_head_line into one AnswerHead, then ask judge_answer for a verdict against
 * what was wanted, answer_text for the words that describe the answer, and declares_length whether
 * the body's length is known. The head gathers state line by line, so order matters: a status line
 * starts it afresh, and a repeated header is weighed against the earlier one or joined to it.
 */
#include "engine/answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zenthra {
namespace {

// Puts back the CRLF that the tables leave out, so the parser sees lines with their endings. All
// lines go into the same head, which is what lets a case hold a redirect followed by the final
// answer, or one header twice.
AnswerHead head_of(const std::vector<std::string>& lines) {
  AnswerHead head;
  for (const std::string& line : lines) parse_answer_head_line(line + "\r\n", head);
  return head;
}

// The judgement of one answer from its head, against what was asked: the offset of the
// range (0: the whole file), the known size, and the bound of a file of unknown size.
TEST(Answer, JudgedFromTheHeadAgainstWhatWasAsked) {
  using V = AnswerVerdict;
  const struct {
    const char* name;
    std::vector<std::string> lines;
    // A -1 means that the size is unknown or that there is no bound. {30000, 70000, -1} asks for
    // bytes 30000 to 69999, so a 206 has to carry 40000 bytes. The bound is inclusive: with 100, a
    // length of 100 passes and 101 is TooLong. For a range, its end counts and not just the bytes
    // sent.
    AnswerWanted wanted;
    // When several things are wrong, the order of the checks decides. Asked for the rest from
    // 30000 of 70000, "bytes 0-69999/70000" is NotContinued, since only the start differs, but
    // "bytes 0-79999/80000" is WrongRange, because a total of another file outweighs the wrong
    // start. An encoded body is refused even when its length matches.
    V verdict;
    // A 206 is described by its Content-Range, other answers by their Content-Length, with -1 when
    // none was read; so the 416 case shows -1 although it has a Content-Range. Of two differing
    // ranges the first is shown, while differing lengths give a fixed phrase instead of a number.
    std::string text;
  } cases[] = {
      {"the whole file",
       {"HTTP/1.1 200 OK", "Content-Length: 70000"},
       {0, 70000, -1},
       V::Accept,
       "Content-Length: 70000"},
      {"no length declared", {"HTTP/1.1 200 OK"}, {0, 70000, -1}, V::Accept, "Content-Length: -1"},
      {"another version",
       {"HTTP/1.1 200 OK", "content-length: 70001"},
       {0, 70000, -1},
       V::WrongLength,
       "Content-Length: 70001"},
      {"a login page",
       {"HTTP/1.1 200 OK", "Content-Type: text/html", "Content-Length: 61"},
       {0, 70000, -1},
       V::WrongLength,
       "Content-Length: 61"},
      {"unknown size, any length",
       {"HTTP/1.1 200 OK", "Content-Length: 5"},
       {0, -1, -1},
       V::Accept,
       "Content-Length: 5"},
      {"unknown size, within the bound",
       {"HTTP/1.1 200 OK", "Content-Length: 100"},
       {0, -1, 100},
       V::Accept,
       "Content-Length: 100"},
      {"unknown size, past the bound",
       {"HTTP/1.1 200 OK", "Content-Length: 101"},
       {0, -1, 100},
       V::TooLong,
       "Content-Length: 101"},
      {"encoded",
       {"HTTP/1.1 200 OK", "Content-Encoding: gzip", "Content-Length: 70000"},
       {0, 70000, -1},
       V::Encoded,
       "Content-Length: 70000"},
      {"identity is no encoding",
       {"HTTP/1.1 200 OK", "Content-Encoding: identity"},
       {0, 70000, -1},
       V::Accept,
       "Content-Length: -1"},
      {"the rest",
       {"HTTP/1.1 206 Partial Content", "Content-Range: bytes 30000-69999/70000"},
       {30000, 70000, -1},
       V::Accept,
       "Content-Range: bytes 30000-69999/70000"},
      {"the rest of another version",
       {"HTTP/1.1 206 Partial Content", "Content-Range: bytes 30000-79999/80000"},
       {30000, 70000, -1},
       V::WrongRange,
       "Content-Range: bytes 30000-79999/80000"},
      {"another range",
       {"HTTP/1.1 206 Partial Content", "Content-Range: bytes 0-69999/70000"},
       {30000, 70000, -1},
       V::NotContinued,
       "Content-Range: bytes 0-69999/70000"},
      {"another range of another version",
       {"HTTP/1.1 206 Partial Content", "Content-Range: bytes 0-79999/80000"},
       {30000, 70000, -1},
       V::WrongRange,
       "Content-Range: bytes 0-79999/80000"},
      {"total unknown",
       {"HTTP/1.1 206 Partial Content", "Content-Range: bytes 30000-69999/*"},
       {30000, 70000, -1},
       V::Accept,
       "Content-Range: bytes 30000-69999/*"},
      {"no Content-Range",
       {"HTTP/1.1 206 Partial Content", "Content-Length: 40000"},
       {30000, 70000, -1},
       V::WrongRange,
       "no Content-Range"},
      {"a malformed one",
       {"HTTP/1.1 206 Partial Content", "Content-Range: bytes 5-4/70000"},
       {30000, 70000, -1},
       V::WrongRange,
       "Content-Range: bytes 5-4/70000"},
      {"unknown size, range past the bound",
       {"HTTP/1.1 206 Partial Content", "Content-Range: bytes 10-199/200"},
       {10, -1, 100},
       V::TooLong,
       "Content-Range: bytes 10-199/200"},
      {"the whole file to a range",
       {"HTTP/1.1 200 OK", "Content-Length: 70000"},
       {30000, 70000, -1},
       V::NotContinued,
       "Content-Length: 70000"},
      {"not found",
       {"HTTP/1.1 404 Not Found", "Content-Length: 120"},
       {0, 70000, -1},
       V::NotTheBody,
       "Content-Length: 120"},
      {"range past the end",
       {"HTTP/1.1 416 Range Not Satisfiable", "Content-Range: bytes */70000"},
       {70000, 70000, -1},
       V::NotTheBody,
       "Content-Length: -1"},
      {"a redirect",
       {"HTTP/1.1 302 Found", "Location: /x"},
       {0, 70000, -1},
       V::NotTheBody,
       "Content-Length: -1"},
      // A new status line starts a new answer: nothing of the one before holds.
      {"after a redirect",
       {"HTTP/1.1 302 Found", "Content-Length: 5", "Content-Encoding: gzip", "HTTP/1.1 200 OK",
        "Content-Length: 70000"},
       {0, 70000, -1},
       V::Accept,
       "Content-Length: 70000"},
      {"no status", {"garbage"}, {0, 70000, -1}, V::NotTheBody, "Content-Length: -1"},
      // Heads that do not prove the body is this file's rest.
      {"two lengths: a login page's, then the file's",
       {"HTTP/1.1 200 OK", "Content-Length: 62", "Content-Length: 70000"},
       {0, 70000, -1},
       V::WrongLength,
       "conflicting Content-Length headers"},
      {"the same length twice",
       {"HTTP/1.1 200 OK", "Content-Length: 70000", "Content-Length: 70000"},
       {0, 70000, -1},
       V::Accept,
       "Content-Length: 70000"},
      {"a length that does not parse after one that does",
       {"HTTP/1.1 200 OK", "Content-Length: 70000", "Content-Length: x"},
       {0, 70000, -1},
       V::WrongLength,
       "conflicting Content-Length headers"},
      {"a range of unknown total past the file's end",
       {"HTTP/1.1 206 Partial Content", "Content-Range: bytes 30000-79999/*",
        "Content-Length: 50000"},
       {30000, 70000, -1},
       V::WrongRange,
       "Content-Range: bytes 30000-79999/*"},
      {"a range that stops short of the file's end",
       {"HTTP/1.1 206 Partial Content", "Content-Range: bytes 30000-39999/70000"},
       {30000, 70000, -1},
       V::WrongRange,
       "Content-Range: bytes 30000-39999/70000"},
      {"a length other than the range's",
       {"HTTP/1.1 206 Partial Content", "Content-Range: bytes 30000-69999/70000",
        "Content-Length: 62"},
       {30000, 70000, -1},
       V::WrongRange,
       "Content-Range: bytes 30000-69999/70000"},
      {"two different ranges",
       {"HTTP/1.1 206 Partial Content", "Content-Range: bytes 30000-69999/70000",
        "Content-Range: bytes 0-69999/70000"},
       {30000, 70000, -1},
       V::WrongRange,
       "Content-Range: bytes 30000-69999/70000"},
      {"two lengths, unknown size",
       {"HTTP/1.1 200 OK", "Content-Length: 5", "Content-Length: 6"},
       {0, -1, 100},
       V::WrongLength,
       "conflicting Content-Length headers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AnswerHead head = head_of(c.lines);
    EXPECT_EQ(judge_answer(head, c.wanted), c.verdict);
    // The text depends on the head alone, not on what was wanted, so it is checked for accepted
    // answers too.
    EXPECT_EQ(answer_text(head), c.text);
  }
}

// Only bytes of an answer that declares its body's length may be trusted as they arrive.
TEST(Answer, DeclaresLength) {
  const struct {
    std::vector<std::string> lines;
    bool declares;
  } cases[] = {
      {{"HTTP/1.1 200 OK", "Content-Length: 70000"}, true},
      {{"HTTP/1.1 200 OK", "Transfer-Encoding: chunked", "Content-Type: text/html"}, false},
      {{"HTTP/1.1 200 OK", "Content-Length: 62", "Content-Length: 70000"}, false},
      {{"HTTP/1.1 206 Partial Content", "Content-Range: bytes 30000-69999/*"}, true},
      {{"HTTP/1.1 206 Partial Content", "Content-Length: 40000"}, false},
  };
  for (const auto& c : cases) {
    // These cases have no name, so a failure prints the header lines instead.
    EXPECT_EQ(declares_length(head_of(c.lines)), c.declares) << ::testing::PrintToString(c.lines);
  }
}

TEST(Answer, HeadLinesParsedLeniently) {
  // One head with several oddities at once: a status line without a reason phrase, header names in
  // mixed case, spaces around a value and a repeated header. An unknown header such as X must
  // leave the other fields alone.
  const AnswerHead head =
      head_of({"HTTP/2 206", "CONTENT-RANGE:   bytes 1-2/3  ", "Content-Length: 2x",
               "Content-Encoding: br", "content-encoding: gzip", "X: y"});
  EXPECT_EQ(head.status, 206);
  EXPECT_TRUE(head.rangeParsed);
  EXPECT_EQ(head.rangeFirst, 1);
  // The last position is inclusive, so "1-2/3" covers two bytes of a three-byte file.
  EXPECT_EQ(head.rangeLast, 2);
  EXPECT_EQ(head.rangeTotal, 3);
  // "2x" is not read as 2: a value with trailing characters counts as no length, which is -1.
  EXPECT_EQ(head.contentLength, -1);
  // Both encodings are kept in the order they came, so a later header cannot hide an earlier one.
  EXPECT_EQ(head.encoding, "br, gzip");
  // The first position has twenty digits and does not fit in 64 bits; the range must be rejected
  // rather than wrap to a plausible number.
  EXPECT_FALSE(
      head_of({"HTTP/1.1 206", "Content-Range: bytes 99999999999999999999-1/2"}).rangeParsed);
  // Only the unit "bytes" is understood, even when the numbers themselves are well formed.
  EXPECT_FALSE(head_of({"HTTP/1.1 206", "Content-Range: items 1-2/3"}).rangeParsed);
}

}  // namespace
}  // namespace zenthra
