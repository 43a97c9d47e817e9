// Test bodies whose bytes differ at almost every offset (xorshift), so that a misplaced
// range or a hole in a file shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zenthra::testing {

inline std::string payload(std::size_t n) {
  std::string s(n, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

}  // namespace zenthra::testing
