#include "torrent/bencode.h"

#include <stdexcept>
#include <vector>

namespace zenthra {
namespace {

constexpr std::int64_t kMax = 9223372036854775807;

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string("bencode: ") + what);
}

inline bool is_digit(std::uint8_t c) {
  return c >= '0' && c <= '9';
}

// Adds one decimal digit to v, refusing values beyond 2^63 - 1.
inline std::int64_t push_digit(std::int64_t v, std::uint8_t c) {
  const std::int64_t d = c - '0';
  if (v > (kMax - d) / 10) fail("integer overflow");
  return v * 10 + d;
}

// The decimal digits before `terminator`, which is left unread; the range may also end
// after a digit. `noDigits` when the terminator comes first, `badDigit` for any other
// byte.
std::int64_t read_digits(const std::uint8_t*& cur, const std::uint8_t* end, char terminator,
                         const char* noDigits, const char* badDigit) {
  std::int64_t v = 0;
  bool anyDigit = false;
  while (cur != end) {
    const std::uint8_t c = *cur;
    if (c == static_cast<std::uint8_t>(terminator)) {
      if (!anyDigit) fail(noDigits);
      break;
    }
    ++cur;
    if (!is_digit(c)) fail(badDigit);
    v = push_digit(v, c);
    anyDigit = true;
  }
  return v;
}

}  // namespace

std::uint8_t BencodeReader::peek() const {
  if (cur == end) fail("unexpected end of input");
  return *cur;
}

std::uint8_t BencodeReader::take_char() {
  if (cur == end) fail("unexpected end of input");
  return *cur++;
}

void BencodeReader::expect_char(char c) {
  if (take_char() != static_cast<std::uint8_t>(c)) {
    throw std::runtime_error(std::string("bencode: expected '") + c + "'");
  }
}

std::int64_t BencodeReader::read_integer() {
  expect_char('i');
  if (cur == end) fail("unexpected end of input");
  bool negative = false;
  if (*cur == '-') {
    negative = true;
    ++cur;
    if (cur == end) fail("empty integer");
  }
  const std::int64_t v = read_digits(cur, end, 'e', "empty integer", "bad integer digit");
  expect_char('e');
  return negative ? -v : v;
}

std::string BencodeReader::read_string() {
  if (cur == end) fail("missing string length");
  const std::int64_t length =
      read_digits(cur, end, ':', "missing string length", "bad string length");
  expect_char(':');
  if (static_cast<std::uint64_t>(length) > static_cast<std::uint64_t>(end - cur)) {
    fail("string longer than input");
  }
  std::string s(reinterpret_cast<const char*>(cur), static_cast<std::size_t>(length));
  cur += length;
  return s;
}

void BencodeReader::skip_value() {
  // One entry per open container: true for a dictionary (a key precedes each value).
  // Kept on the heap so that the input, not the call stack, bounds the depth.
  std::vector<bool> open;
  for (;;) {
    // The cursor stands at a value.
    const std::uint8_t c = peek();
    if (c == 'i') {
      read_integer();
    } else if (c == 'l' || c == 'd') {
      ++cur;
      open.push_back(c == 'd');
    } else {
      read_string();
    }
    // Close every container that ends here, then stand at the next value.
    for (;;) {
      if (open.empty()) return;
      if (peek() == 'e') {
        ++cur;
        open.pop_back();
        continue;
      }
      if (open.back()) read_string();  // the key, dropped
      break;
    }
  }
}

}  // namespace zenthra
