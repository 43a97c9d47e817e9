/*
 * Builds a complete patch in memory from two buffers. encode_ptch records sizes and MD5s,
 * bsdiff_diff turns the matches from find_matches into control entries with diff and extra bytes,
 * bsdiff40_block lays these out as one block, and wrap_ptch puts the container around it. Matches
 * come out in target order without overlap, so the control entries cover the target exactly once
 * from front to back. Integers are written low byte first.
 */
#include "support/ptch_encoder.h"

#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "formats/md5.h"

namespace zenthra::testing {
namespace {

constexpr std::size_t kBlock = 32;
constexpr std::uint64_t kPrime = 0x100000001B3ull;
// Marks a free table slot. Stored offsets are multiples of 32, so none can equal this odd value.
constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

// Pairs length bytes of the target at newStart with those of the base at oldStart. The bytes need
// not all be equal once extend_over_changes has lengthened the match.
struct Match {
  std::size_t newStart;
  std::size_t oldStart;
  std::size_t length;
};

// Polynomial hash modulo 2^64: the first byte weighs kPrime^31, the last one 1. find_matches
// relies on these weights to slide the window by one byte.
std::uint64_t block_hash(const std::uint8_t* p) {
  std::uint64_t h = 0;
  for (std::size_t k = 0; k < kBlock; ++k) h = h * kPrime + p[k];
  return h;
}

std::uint64_t prime_power() {
  std::uint64_t r = 1;
  for (std::size_t k = 0; k + 1 < kBlock; ++k) r *= kPrime;
  return r;  // kPrime^(kBlock-1): weight of the byte leaving the window
}

// Low byte first: 40 becomes 28 00 00 00.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int k = 0; k < 8; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

void put_tag(std::vector<std::uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + std::strlen(tag));
}

// Carries a match on past scattered changed bytes: stops once more than 4 of the
// last 16 bytes differ, and ends on the last equal byte.
std::size_t extend_over_changes(std::span<const std::uint8_t> base,
                                std::span<const std::uint8_t> target, const Match& m) {
  std::size_t best = m.length;
  std::uint32_t recent = 0;
  for (std::size_t p = m.length; m.newStart + p < target.size() && m.oldStart + p < base.size();
       ++p) {
    const bool differs = target[m.newStart + p] != base[m.oldStart + p];
    // One bit per compared byte, the newest lowest; the mask keeps the last 16. With a 32-byte
    // match, a changed byte at 32 and an equal one at 33 give a length of 34, while changed bytes
    // at the very end are left out.
    recent = ((recent << 1) | (differs ? 1u : 0u)) & 0xFFFFu;
    if (std::popcount(recent) > 4) break;
    if (!differs) best = p + 1;
  }
  return best;
}

std::vector<Match> find_matches(std::span<const std::uint8_t> base,
                                std::span<const std::uint8_t> target) {
  std::vector<Match> matches;
  if (base.size() < kBlock || target.size() < kBlock) return matches;

  // Just whole blocks are indexed. A base tail shorter than 32 bytes can still be reached by
  // extending a match forwards.
  const std::size_t blocks = base.size() / kBlock;
  // At least 1024 slots and at least two per block, to keep collisions rare: 1000 blocks need
  // 2000, so bits becomes 11 for 2048 slots.
  int bits = 10;
  while ((std::size_t{1} << bits) < 2 * blocks) ++bits;
  std::vector<std::uint32_t> table(std::size_t{1} << bits, kEmpty);
  const auto slot = [bits](std::uint64_t h) {
    // Multiplying mixes the hash, and the top bits select the slot.
    return static_cast<std::size_t>((h * 0x9E3779B97F4A7C15ull) >> (64 - bits));
  };
  for (std::size_t k = 0; k < blocks; ++k) {
    std::uint32_t& s = table[slot(block_hash(base.data() + k * kBlock))];
    // The first block to claim a slot keeps it. Later blocks that repeat it or collide with it are
    // dropped, which can lose a match but never makes a wrong one.
    if (s == kEmpty) s = static_cast<std::uint32_t>(k * kBlock);
  }

  const std::uint64_t outWeight = prime_power();
  const std::size_t n = target.size();
  std::size_t lastEnd = 0;
  std::size_t i = 0;
  bool valid = false;
  std::uint64_t h = 0;
  while (i + kBlock <= n) {
    if (!valid) {
      h = block_hash(target.data() + i);
      valid = true;
    }
    const std::uint32_t candidate = table[slot(h)];
    // Different hashes can share a slot, so the bytes themselves decide.
    if (candidate != kEmpty &&
        std::memcmp(base.data() + candidate, target.data() + i, kBlock) == 0) {
      Match m{i, candidate, kBlock};
      // Growing backwards stops at lastEnd, because the bytes before it already belong to the
      // previous match; this keeps matches disjoint and in order.
      while (m.newStart > lastEnd && m.oldStart > 0 &&
             target[m.newStart - 1] == base[m.oldStart - 1]) {
        --m.newStart;
        --m.oldStart;
        ++m.length;
      }
      while (m.newStart + m.length < n && m.oldStart + m.length < base.size() &&
             target[m.newStart + m.length] == base[m.oldStart + m.length]) {
        ++m.length;
      }
      m.length = extend_over_changes(base, target, m);
      matches.push_back(m);
      lastEnd = m.newStart + m.length;
      i = lastEnd;
      // The window has jumped, so the hash cannot be rolled and is computed afresh.
      valid = false;
      continue;
    }
    if (i + kBlock < n) {
      // Takes out the leaving byte at its weight, shifts the rest up by one power and adds the
      // entering byte. Unsigned wrap-around is part of the hash. The last window has no entering
      // byte, and the loop ends after it.
      h = (h - target[i] * outWeight) * kPrime + target[i + kBlock];
    }
    ++i;
  }
  return matches;
}

// Narrows a length to the format's 32-bit fields, throwing instead of truncating.
std::uint32_t length32(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) {
    throw std::invalid_argument("segment longer than 32 bits");
  }
  return static_cast<std::uint32_t>(n);
}

}  // namespace

// For example, 5 gives 0x00000005 and -5 gives 0x80000005, not two's complement.
std::uint32_t encode_seek(std::int64_t delta) {
  const std::uint64_t magnitude =
      delta < 0 ? static_cast<std::uint64_t>(-delta) : static_cast<std::uint64_t>(delta);
  if (magnitude > 0x7FFFFFFFu) throw std::invalid_argument("oldSeek beyond 31 bits");
  return static_cast<std::uint32_t>(magnitude) | (delta < 0 ? 0x80000000u : 0u);
}

Bsdiff40 bsdiff_diff(std::span<const std::uint8_t> base, std::span<const std::uint8_t> target) {
  Bsdiff40 out;
  out.newSize = length32(target.size());
  if (target.empty()) return out;
  const std::vector<Match> matches = find_matches(base, target);
  // With nothing in common, one entry carries the whole target as extra bytes.
  if (matches.empty()) {
    out.control.push_back({0, length32(target.size()), 0});
    out.extra.assign(target.begin(), target.end());
    return out;
  }
  // Appends target[from, to) to the extra stream and returns its length, so calls must follow
  // target order.
  const auto extra_between = [&](std::size_t from, std::size_t to) {
    out.extra.insert(out.extra.end(), target.begin() + static_cast<std::ptrdiff_t>(from),
                     target.begin() + static_cast<std::ptrdiff_t>(to));
    return length32(to - from);
  };
  // Lead-in: the target's bytes before the first match, and the move to its base
  // position (the first diff segment otherwise starts at base position 0).
  const Match& first = matches.front();
  if (first.newStart > 0 || first.oldStart > 0) {
    out.control.push_back({0, extra_between(0, first.newStart),
                           encode_seek(static_cast<std::int64_t>(first.oldStart))});
  }
  out.diff.reserve(target.size());
  for (std::size_t k = 0; k < matches.size(); ++k) {
    const Match& m = matches[k];
    for (std::size_t j = 0; j < m.length; ++j) {
      // Subtraction modulo 256: equal bytes give 0, which zero_run_encode packs well, and 0x05
      // against 0x07 gives 0xFE. Adding the base byte restores the target byte.
      out.diff.push_back(static_cast<std::uint8_t>(target[m.newStart + j] - base[m.oldStart + j]));
    }
    const std::size_t end = m.newStart + m.length;
    const bool last = k + 1 == matches.size();
    const std::size_t next = last ? target.size() : matches[k + 1].newStart;
    // The move counts from the end of this match in the base, where reading has arrived. A match
    // at 100 of length 50 followed by one at 40 gives 40 - 150 = -110.
    const std::int64_t seek = last ? 0
                                   : static_cast<std::int64_t>(matches[k + 1].oldStart) -
                                         static_cast<std::int64_t>(m.oldStart + m.length);
    out.control.push_back({length32(m.length), extra_between(end, next), encode_seek(seek)});
  }
  return out;
}

std::vector<std::uint8_t> bsdiff40_block(const Bsdiff40& d) {
  std::vector<std::uint8_t> out;
  out.reserve(32 + 12 * d.control.size() + d.diff.size() + d.extra.size());
  put_tag(out, "BSDIFF40");
  // The control size is in bytes, not entries: 3 entries give 36.
  put64(out, 12 * static_cast<std::uint64_t>(d.control.size()));
  put64(out, d.diff.size());
  put64(out, d.newSize);
  for (const PtchControl& c : d.control) {
    put32(out, c.diffLength);
    put32(out, c.extraLength);
    put32(out, c.oldSeek);
  }
  out.insert(out.end(), d.diff.begin(), d.diff.end());
  out.insert(out.end(), d.extra.begin(), d.extra.end());
  return out;
}

std::vector<std::uint8_t> zero_run_encode(std::span<const std::uint8_t> block) {
  std::size_t length = block.size();
  while (length > 0 && block[length - 1] == 0) --length;
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (i < length) {
    if (block[i] == 0) {
      std::size_t run = 1;
      while (run < 128 && i + run < length && block[i + run] == 0) ++run;
      // The control byte holds the run length less one, so 1 to 128 zeros map to 0x00 to 0x7F.
      out.push_back(static_cast<std::uint8_t>(run - 1));
      i += run;
    } else {
      // A literal run takes single zeros along; two zeros in a row end it.
      const std::size_t start = i;
      // A single zero costs one byte inside the literal, but would cost its own control byte plus
      // another to resume. So 41 00 42 00 00 43 becomes 82 41 00 42, 01, 80 43. The first byte is
      // non-zero here, so the run has at least one byte.
      while (i < length && i - start < 128 &&
             !(block[i] == 0 && i + 1 < length && block[i + 1] == 0)) {
        ++i;
      }
      out.push_back(static_cast<std::uint8_t>(0x80 | (i - start - 1)));
      out.insert(out.end(), block.begin() + static_cast<std::ptrdiff_t>(start),
                 block.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return out;
}

std::vector<std::uint8_t> wrap_ptch(std::span<const std::uint8_t> block, PtchForm form,
                                    const PtchHeader& header) {
  std::vector<std::uint8_t> stored;
  if (form == PtchForm::Stored) {
    stored.assign(block.begin(), block.end());
  } else {
    put32(stored, length32(block.size()));
    const std::vector<std::uint8_t> stream = zero_run_encode(block);
    stored.insert(stored.end(), stream.begin(), stream.end());
    if (stored.size() >= block.size()) {
      throw std::invalid_argument("zero-run form would not be shorter than the block");
    }
  }
  std::vector<std::uint8_t> out;
  out.reserve(68 + stored.size());
  put_tag(out, "PTCH");
  // 68 is the header: 16 bytes up to the sizes, 40 for the MD5 section and 12 for the XFRM
  // section's start. The size counts the unencoded block even in zero-run form, so a 100-byte
  // block gives 168.
  put32(out, length32(68 + block.size()));
  put32(out, header.sizeBeforePatch);
  put32(out, header.sizeAfterPatch);
  put_tag(out, "MD5_");
  put32(out, 40);
  out.insert(out.end(), header.md5BeforePatch.begin(), header.md5BeforePatch.end());
  out.insert(out.end(), header.md5AfterPatch.begin(), header.md5AfterPatch.end());
  put_tag(out, "XFRM");
  // This length, unlike the one after PTCH, counts the bytes really stored, plus the two tags and
  // the length field itself.
  put32(out, length32(12 + stored.size()));
  put_tag(out, "BSD0");
  out.insert(out.end(), stored.begin(), stored.end());
  return out;
}

std::vector<std::uint8_t> encode_ptch(std::span<const std::uint8_t> base,
                                      std::span<const std::uint8_t> target, PtchForm form) {
  // length32 rejects oversized buffers before any diffing, which also keeps base offsets within
  // the 32-bit table entries.
  PtchHeader header;
  header.sizeBeforePatch = length32(base.size());
  header.sizeAfterPatch = length32(target.size());
  header.md5BeforePatch = md5_raw(base);
  header.md5AfterPatch = md5_raw(target);
  return wrap_ptch(bsdiff40_block(bsdiff_diff(base, target)), form, header);
}

std::array<std::uint8_t, 16> md5_raw(std::span<const std::uint8_t> bytes) {
  const std::string hex = md5_hex(bytes);
  std::array<std::uint8_t, 16> out{};
  for (std::size_t k = 0; k < out.size(); ++k) {
    // Two hex digits make one byte: "0f" gives 15.
    out[k] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * k, 2), nullptr, 16));
  }
  return out;
}

}  // namespace zenthra::testing
