/*
 * Pins down how BencodeReader consumes bytes and words its errors, from single tokens up to whole
 * nested values. Most tests run a table of inputs, with a new reader for each row, and compare
 * either the result and the final cursor or the exact error message. The cursor matters as much as
 * the value, since a caller reads the next token from wherever the last one stopped.
 */
#include "torrent/bencode.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "support/error_of.h"

namespace zenthra {
namespace {

using testing::error_of;

// The reader does not own its bytes: what `s` views must outlive it.
BencodeReader reader_over(std::string_view s) {
  return BencodeReader(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

// Leading zeros and a negative zero are accepted. The range is symmetric: -9223372036854775807 is
// read, but -9223372036854775808 counts as overflow although an int64 could hold it. A missing
// digit is reported by where input stops: "i" is an unexpected end, while "i-" is already an empty
// integer.
TEST(Bencode, IntegerTokens) {
  struct Case {
    std::string input;
    std::variant<std::int64_t, std::string> result;  // value, or the error message
  } cases[] = {
      {"i0e", std::int64_t{0}},
      {"i-0e", std::int64_t{0}},
      {"i007e", std::int64_t{7}},
      {"i-42e", std::int64_t{-42}},
      {"i9223372036854775807e", std::int64_t{9223372036854775807}},
      {"i-9223372036854775807e", std::int64_t{-9223372036854775807}},
      {"i9223372036854775808e", "bencode: integer overflow"},
      {"i-9223372036854775808e", "bencode: integer overflow"},
      {"i99999999999999999999e", "bencode: integer overflow"},
      {"ie", "bencode: empty integer"},
      {"i-e", "bencode: empty integer"},
      {"i-", "bencode: empty integer"},
      {"i", "bencode: unexpected end of input"},
      {"", "bencode: unexpected end of input"},
      {"i12", "bencode: unexpected end of input"},
      {"i1x", "bencode: bad integer digit"},
      {"i--1e", "bencode: bad integer digit"},
      {"i 1e", "bencode: bad integer digit"},
      {"3:abc", "bencode: expected 'i'"},
  };
  for (const Case& c : cases) {
    BencodeReader r = reader_over(c.input);
    if (const auto* value = std::get_if<std::int64_t>(&c.result)) {
      EXPECT_EQ(r.read_integer(), *value) << c.input;
      // The closing 'e' must be consumed too, not just the digits.
      EXPECT_EQ(r.cur, r.end) << c.input;
    } else {
      EXPECT_EQ(error_of([&] { r.read_integer(); }), std::get<std::string>(c.result)) << c.input;
    }
  }
}

// Result and error message are both strings here, so ok tells them apart. The explicit sizes 6 and
// 4 keep the zero byte in the binary case, which a plain literal would end at. The two huge
// lengths fail differently: 99999999999999999 fits in 64 bits but exceeds the input, while
// 9223372036854775808 is one past the largest int64.
TEST(Bencode, StringTokens) {
  struct Case {
    std::string input;
    bool ok;
    std::string result;  // the string, or the error message
  } cases[] = {
      {"0:", true, ""},
      {"3:abc", true, "abc"},
      {"03:abc", true, "abc"},
      {std::string("4:a\0b\xff", 6), true, std::string("a\0b\xff", 4)},
      {"3:ab", false, "bencode: string longer than input"},
      {"99999999999999999:ab", false, "bencode: string longer than input"},
      {"9223372036854775808:", false, "bencode: integer overflow"},
      {":abc", false, "bencode: missing string length"},
      {"", false, "bencode: missing string length"},
      {"12", false, "bencode: unexpected end of input"},
      {"-1:a", false, "bencode: bad string length"},
      {"x", false, "bencode: bad string length"},
      {"i1e", false, "bencode: bad string length"},
  };
  for (const Case& c : cases) {
    BencodeReader r = reader_over(c.input);
    if (c.ok) {
      EXPECT_EQ(r.read_string(), c.result) << c.input;
      EXPECT_EQ(r.cur, r.end) << c.input;
    } else {
      EXPECT_EQ(error_of([&] { r.read_string(); }), c.result) << c.input;
    }
  }
}

// The steps share one reader and depend on their order: peek leaves 'd' in place, the first
// expect_char takes it, and the failing one takes 'x', so the last three calls meet the end of
// input.
TEST(Bencode, CharOperations) {
  const std::string input = "dx";
  BencodeReader r = reader_over(input);
  EXPECT_EQ(r.peek(), 'd');
  r.expect_char('d');
  EXPECT_EQ(error_of([&] { r.expect_char('l'); }), "bencode: expected 'l'");
  EXPECT_EQ(r.cur, r.end);  // the wrong byte is consumed all the same
  EXPECT_EQ(error_of([&] { r.peek(); }), "bencode: unexpected end of input");
  EXPECT_EQ(error_of([&] { r.take_char(); }), "bencode: unexpected end of input");
  EXPECT_EQ(error_of([&] { r.expect_char('e'); }), "bencode: unexpected end of input");
}

TEST(Bencode, SkipValueStopsRightAfterTheValue) {
  const std::string cases[] = {
      "i-12e",
      "4:spam",
      "le",
      "de",
      "d1:ad1:bl1:ci1eee1:cli2eleded0:0:eee",
      "l4:spami3ed3:keyll1:xeeee",
  };
  for (const std::string& value : cases) {
    // A second value follows the first, so skipping too far shows up as well as stopping short.
    // For "4:spam" the input is 9 bytes long and the cursor must stop at offset 6.
    const std::string input = value + "i9e";
    BencodeReader r = reader_over(input);
    r.skip_value();
    EXPECT_EQ(r.cur - reinterpret_cast<const std::uint8_t*>(input.data()),
              static_cast<std::ptrdiff_t>(value.size()))
        << value;
  }
}

// A value that starts with none of 'i', 'l' or 'd' is taken for a string, which is why a stray 'e'
// or 'x' gives "bad string length". In "d1:ae" the key "a" is read, and the 'e' then stands where
// its value should be. Empty input is an unexpected end here, whereas read_string calls it a
// missing length.
TEST(Bencode, SkipValueFaults) {
  const struct {
    const char* input;
    const char* error;
  } cases[] = {
      {"", "bencode: unexpected end of input"},
      {"l", "bencode: unexpected end of input"},
      {"li1e", "bencode: unexpected end of input"},
      {"d1:a", "bencode: unexpected end of input"},
      {"d", "bencode: unexpected end of input"},
      {"e", "bencode: bad string length"},
      {"x", "bencode: bad string length"},
      {"lxe", "bencode: bad string length"},
      {"di1ei2ee", "bencode: bad string length"},  // keys are strings
      {"d1:ae", "bencode: bad string length"},     // a key without a value
      {"l5:abce", "bencode: string longer than input"},
  };
  for (const auto& c : cases) {
    BencodeReader r = reader_over(c.input);
    EXPECT_EQ(error_of([&] { r.skip_value(); }), c.error) << c.input;
  }
}

// Each level costs one input byte; a million of them must neither exhaust the call
// stack nor be refused when they are well formed.
TEST(Bencode, SkipValueSurvivesDeepNesting) {
  constexpr std::size_t kDepth = 1000000;
  const std::string open(kDepth, 'l');
  BencodeReader unclosed = reader_over(open);
  // The error must come from running out of input after a million open lists, not from a depth
  // limit.
  EXPECT_EQ(error_of([&] { unclosed.skip_value(); }), "bencode: unexpected end of input");

  // Kept in a named string because the reader only views it; a temporary would be gone before
  // skip_value runs.
  const std::string closed = open + std::string(kDepth, 'e');
  BencodeReader r = reader_over(closed);
  r.skip_value();
  EXPECT_EQ(r.cur, r.end);

  std::string dicts;
  // Each dictionary's only value, under the key "k", is the next dictionary: 250,000 levels of 4
  // opening bytes, with the integer 0 innermost. This nests through dictionary values, which the
  // lists above do not cover.
  for (std::size_t i = 0; i < kDepth / 4; ++i) dicts += "d1:k";
  dicts += "i0e" + std::string(kDepth / 4, 'e');
  BencodeReader d = reader_over(dicts);
  d.skip_value();
  EXPECT_EQ(d.cur, d.end);
}

}  // namespace
}  // namespace zenthra
