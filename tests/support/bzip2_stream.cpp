#include "support/bzip2_stream.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <stdexcept>
#include <string>

namespace zenthra::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// bzip2 writes every field most significant bit first, with no byte alignment until the
// end of the stream.
class BitWriter {
 public:
  void put(std::uint64_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) bit((value >> i) & 1);
  }
  void bit(std::uint64_t b) {
    if (used_ == 0) out_.push_back(0);
    if (b != 0) out_.back() |= static_cast<std::uint8_t>(0x80 >> used_);
    used_ = (used_ + 1) % 8;
  }
  Bytes take() { return std::move(out_); }

 private:
  Bytes out_;
  int used_ = 0;
};

// bzip2's CRC-32 of a block's content: polynomial 0x04C11DB7, most significant bit first.
std::uint32_t block_crc(const Bytes& data) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const std::uint8_t b : data) {
    crc ^= std::uint32_t{b} << 24;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000) != 0 ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
  }
  return ~crc;
}

// The first step: a run of 4 to 255 equal bytes becomes 4 of them and a count of the rest.
Bytes shorten_runs(const Bytes& in) {
  Bytes out;
  for (std::size_t i = 0; i < in.size();) {
    std::size_t run = 1;
    while (i + run < in.size() && in[i + run] == in[i] && run < 255) ++run;
    if (run >= 4) {
      out.insert(out.end(), 4, in[i]);
      out.push_back(static_cast<std::uint8_t>(run - 4));
    } else {
      out.insert(out.end(), run, in[i]);
    }
    i += run;
  }
  return out;
}

// The Burrows-Wheeler transform: the last byte of each rotation of `block`, the rotations
// sorted; `origin` is the row of the unrotated block.
Bytes transform(const Bytes& block, std::uint32_t& origin) {
  const std::size_t n = block.size();
  std::vector<std::size_t> rows(n);
  std::iota(rows.begin(), rows.end(), 0);
  std::sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint8_t x = block[(a + k) % n], y = block[(b + k) % n];
      if (x != y) return x < y;
    }
    return a < b;
  });
  Bytes last(n);
  for (std::size_t i = 0; i < n; ++i) {
    last[i] = block[(rows[i] + n - 1) % n];
    if (rows[i] == 0) origin = static_cast<std::uint32_t>(i);
  }
  return last;
}

}  // namespace

Bytes bzip2_stream(const Bytes& content, std::uint32_t selectors) {
  if (content.empty()) throw std::invalid_argument("bzip2_stream: no content");
  const Bytes block = shorten_runs(content);
  std::uint32_t origin = 0;
  const Bytes last = transform(block, origin);

  // The bytes in use, in order: the move-to-front list starts as this list.
  std::array<bool, 256> inUse{};
  for (const std::uint8_t b : block) inUse[b] = true;
  Bytes mtf;
  for (int b = 0; b < 256; ++b) {
    if (inUse[b]) mtf.push_back(static_cast<std::uint8_t>(b));
  }

  // Symbols: a run of n zeros (the byte at the front again) is n written in base 2 with
  // the digits RUNA (1) and RUNB (2), least significant first; a byte at position k >= 1
  // of the list is symbol k + 1; EOB ends the block.
  constexpr std::uint16_t kRunA = 0, kRunB = 1;
  const auto eob = static_cast<std::uint16_t>(mtf.size() + 1);
  std::vector<std::uint16_t> symbols;
  std::uint32_t zeros = 0;
  const auto flush_zeros = [&] {
    if (zeros == 0) return;
    for (std::uint32_t z = zeros - 1;; z = (z - 2) / 2) {
      symbols.push_back((z & 1) != 0 ? kRunB : kRunA);
      if (z < 2) break;
    }
    zeros = 0;
  };
  for (const std::uint8_t b : last) {
    const auto at = std::find(mtf.begin(), mtf.end(), b);
    const auto k = static_cast<std::uint16_t>(at - mtf.begin());
    std::rotate(mtf.begin(), at, at + 1);
    if (k == 0) {
      ++zeros;
    } else {
      flush_zeros();
      symbols.push_back(static_cast<std::uint16_t>(k + 1));
    }
  }
  flush_zeros();
  symbols.push_back(eob);

  const std::size_t needed = (symbols.size() + 49) / 50;  // a selector per 50 symbols
  if (selectors < needed || selectors > 32767) {
    throw std::invalid_argument("bzip2_stream: " + std::to_string(selectors) +
                                " selectors for a block that needs " + std::to_string(needed));
  }
  const std::size_t alphabet = mtf.size() + 2;  // RUNA, RUNB, k + 1, EOB
  int codeBits = 1;
  while ((std::size_t{1} << codeBits) < alphabet) ++codeBits;

  BitWriter w;
  for (const char c : {'B', 'Z', 'h', '1'}) w.put(static_cast<std::uint8_t>(c), 8);
  const std::uint32_t crc = block_crc(content);
  w.put(0x314159265359, 48);  // block header
  w.put(crc, 32);
  w.bit(0);  // not randomised
  w.put(origin, 24);
  // The bytes in use: 16 bits for the ranges of 16 that hold any, then 16 for each such range.
  for (int range = 0; range < 16; ++range) {
    w.bit(std::any_of(inUse.begin() + range * 16, inUse.begin() + range * 16 + 16,
                      [](bool u) { return u; }));
  }
  for (int range = 0; range < 16; ++range) {
    if (!std::any_of(inUse.begin() + range * 16, inUse.begin() + range * 16 + 16,
                     [](bool u) { return u; })) {
      continue;
    }
    for (int i = 0; i < 16; ++i) w.bit(inUse[range * 16 + i]);
  }
  w.put(2, 3);  // two Huffman tables, the fewest allowed
  w.put(selectors, 15);
  for (std::uint32_t i = 0; i < selectors; ++i) w.bit(0);  // each selector: table 0 (a 0 bit)
  // Each table: the first code length in 5 bits, then per symbol the changes from the
  // previous length ("10" +1, "11" -1) ended by a 0 bit; all lengths are the same here.
  for (int table = 0; table < 2; ++table) {
    w.put(static_cast<std::uint64_t>(codeBits), 5);
    for (std::size_t s = 0; s < alphabet; ++s) w.bit(0);
  }
  // Codes of equal length are given in symbol order: symbol s is s in codeBits bits.
  for (const std::uint16_t s : symbols) w.put(s, codeBits);
  w.put(0x177245385090, 48);  // end of stream
  w.put(crc, 32);             // combined CRC: of one block, the block's
  return w.take();
}

}  // namespace zenthra::testing
