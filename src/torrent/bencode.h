// Streaming bencode reader: a forward-only cursor over a byte range the caller keeps
// alive (the whole .tfil file in memory). No tree is built; the caller asks for one
// token at a time and skips what it does not need.
//
// Contract:
//  - `cur` never passes `end`. Every fault throws std::runtime_error with one of these
//    exact messages, leaving `cur` wherever the fault was found:
//      "bencode: unexpected end of input"   a byte was needed and the range had ended
//      "bencode: expected 'c'"              a fixed byte c was required, another came
//      "bencode: empty integer"             ie, i-e, or i- at the end of the range
//      "bencode: bad integer digit"         a non-digit inside an integer
//      "bencode: integer overflow"          an integer or string length > 2^63 - 1
//      "bencode: missing string length"     no digits before ':' or an empty range
//      "bencode: bad string length"         a non-digit in a string length
//      "bencode: string longer than input"  a string length beyond the remaining bytes
//  - Integers are signed 64-bit in [-(2^63 - 1), 2^63 - 1]; leading zeros and "-0" read.
//  - Strings are byte strings (any byte, zero included); their length is checked against
//    the remaining input before anything is copied.
//  - skip_value walks nested lists and dictionaries with an explicit stack (one byte per
//    open level, bounded by the input), so no nesting depth can exhaust the call stack.
//  - Dictionary keys are never tested for order or uniqueness.
//
// Source: bencode.cpp. Test: tests/torrent/bencode_test.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zenthra {

struct BencodeReader {
  const std::uint8_t* cur = nullptr;  // next unread byte
  const std::uint8_t* end = nullptr;  // one past the last byte

  BencodeReader() = default;
  explicit BencodeReader(std::span<const std::uint8_t> bytes)
      : cur(bytes.data()), end(bytes.data() + bytes.size()) {}

  // The byte under the cursor, not consumed; "bencode: unexpected end of input" at the end.
  std::uint8_t peek() const;
  // Consumes and returns one byte.
  std::uint8_t take_char();
  // Consumes one byte (even a wrong one) and requires it to be c.
  void expect_char(char c);
  // One integer token: 'i', optional '-', digits, 'e'.
  std::int64_t read_integer();
  // One string token: decimal length, ':', that many bytes.
  std::string read_string();
  // One value of any kind, nested values included.
  void skip_value();
};

}  // namespace zenthra
