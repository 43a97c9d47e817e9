#include "formats/ptch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/error_of.h"
#include "support/ptch_encoder.h"

namespace zenthra {
namespace {

using testing::Bsdiff40;
using testing::PtchControl;
using testing::PtchForm;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}
void put64(Bytes& b, std::size_t at, std::uint64_t v) {
  for (int k = 0; k < 8; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// A patch around a hand-made BSDIFF40 block, stored form, sizeAfterPatch = newSize.
Bytes patch_of(const Bsdiff40& d, PtchForm form = PtchForm::Stored) {
  testing::PtchHeader h;
  h.sizeAfterPatch = static_cast<std::uint32_t>(d.newSize);
  return testing::wrap_ptch(testing::bsdiff40_block(d), form, h);
}

std::string error_of(const Bytes& base, const Bytes& patch) {
  return testing::error_of([&] { apply_ptch(base, patch); });
}

// A 68-byte header with every tag right and the given sizes, followed by `data`.
Bytes raw_patch(std::uint32_t sizeOfPatchData, std::uint32_t xfrmBlockSize,
                const Bytes& data = {}) {
  Bytes p(68, 0);
  std::memcpy(p.data(), "PTCH", 4);
  std::memcpy(p.data() + 16, "MD5_", 4);
  std::memcpy(p.data() + 56, "XFRM", 4);
  std::memcpy(p.data() + 64, "BSD0", 4);
  put32(p, 4, sizeOfPatchData);
  put32(p, 60, xfrmBlockSize);
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

TEST(Ptch, HeaderChecksInOrder) {
  const Bsdiff40 d{{{0, 3, 0}}, {}, bytes_of("abc"), 3};
  const Bytes good = patch_of(d);
  ASSERT_EQ(apply_ptch({}, good), bytes_of("abc"));

  struct Case {
    const char* what;
    Bytes patch;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "not a PTCH"});
  cases.push_back({"67 bytes", Bytes(good.begin(), good.begin() + 67), "not a PTCH"});
  Bytes p = good;
  p[0] = 'Y';
  cases.push_back({"signature", p, "not a PTCH"});
  // Two faults at once: the earlier check wins.
  p = good;
  p[16] = 'Y';
  p[56] = 'Y';
  cases.push_back({"MD5_ before XFRM", p, "no MD5_"});
  p = good;
  p[56] = 'Y';
  p[64] = 'Y';
  cases.push_back({"XFRM before BSD0", p, "no XFRM"});
  p = good;
  std::memcpy(p.data() + 64, "BSD1", 4);
  put32(p, 4, 0);
  cases.push_back({"type before sizes", p, "patch type != BSD0"});
  p = good;
  put32(p, 4, 67);
  put32(p, 60, 11);
  cases.push_back({"sizeOfPatchData 67", p, "PTCH sizeOfPatchData too small"});
  cases.push_back({"xfrmBlockSize 11", raw_patch(68, 11), "PTCH xfrmBlockSize too small"});
  p = good;
  put32(p, 60, static_cast<std::uint32_t>(good.size() - 68 + 12 + 1));
  cases.push_back({"one byte short", p, "PTCH patch data truncated"});
  p = good;
  put32(p, 60, 0xFFFFFFFFu);
  cases.push_back({"huge xfrm", p, "PTCH patch data truncated"});
  cases.push_back({"cbCompressed > cbDecompressed", raw_patch(68 + 2, 12 + 3, Bytes(3, 0)),
                   "PTCH cbCompressed exceeds cbDecompressed"});
  cases.push_back({"header only", raw_patch(68, 12), "PTCH BSDIFF40 block too small"});
  cases.push_back({"31-byte block", raw_patch(68 + 31, 12 + 31, Bytes(31, 'x')),
                   "PTCH BSDIFF40 block too small"});
  // A stored length below 4 is an empty stream: an all-zero block without magic.
  cases.push_back(
      {"stream of 3", raw_patch(68 + 32, 12 + 3, Bytes(3, 0x80)), "PTCH no BSDIFF40 magic"});
  p = good;
  p[68] = 'X';
  cases.push_back({"magic", p, "PTCH no BSDIFF40 magic"});
  p = good;
  put32(p, 12, 4);
  cases.push_back({"newSize", p, "PTCH BSDIFF40 newSize != sizeAfterPatch"});
  p = good;
  put64(p, 68 + 24, 3 + (std::uint64_t{1} << 32));
  cases.push_back({"newSize compared in 64 bits", p, "PTCH BSDIFF40 newSize != sizeAfterPatch"});
  for (const Case& c : cases) EXPECT_EQ(error_of({}, c.patch), c.message) << c.what;
}

TEST(Ptch, BlockSizesOutOfRange) {
  // Block of 32 + 12 + 0 + 3 bytes: control 12, diff 0, extra 3.
  const Bsdiff40 d{{{0, 3, 0}}, {}, bytes_of("abc"), 3};
  const Bytes good = patch_of(d);
  const std::size_t body = 12 + 3;
  struct Case {
    std::uint64_t control, diff;
    bool ok;
  } cases[] = {
      {12, 0, true},
      {body, 0, false},  // control takes everything: no room for the 3 extra bytes
      {body + 1, 0, false},
      {12, body - 12, false},
      {12, body - 11, false},
      {~std::uint64_t{0}, 0, false},
      {12, ~std::uint64_t{0}, false},
      {12, ~std::uint64_t{0} - 11, false},  // would wrap if added up
  };
  for (const Case& c : cases) {
    Bytes p = good;
    put64(p, 68 + 8, c.control);
    put64(p, 68 + 16, c.diff);
    const std::string error = error_of({}, p);
    if (c.ok) {
      EXPECT_EQ(error, "(no error)");
    } else if (c.control <= body && c.diff <= body - c.control) {
      EXPECT_NE(error, "PTCH BSDIFF40 block sizes out of range") << c.control << " " << c.diff;
    } else {
      EXPECT_EQ(error, "PTCH BSDIFF40 block sizes out of range") << c.control << " " << c.diff;
    }
  }
}

TEST(Ptch, ApplicationErrors) {
  struct Case {
    const char* what;
    Bsdiff40 d;
    const char* message;
  } cases[] = {
      {"no control entry", {{}, {}, bytes_of("abc"), 3}, "PTCH control block exhausted"},
      {"entries end early", {{{0, 2, 0}}, {}, bytes_of("abc"), 3}, "PTCH control block exhausted"},
      {"diff past newSize", {{{4, 0, 0}}, Bytes(4, 1), {}, 3}, "PTCH diff segment out of range"},
      {"diff past diff block",
       {{{3, 0, 0}}, Bytes(2, 1), Bytes(1, 1), 3},
       "PTCH diff segment out of range"},
      {"extra past newSize",
       {{{1, 3, 0}}, Bytes(1, 1), Bytes(3, 1), 3},
       "PTCH extra segment out of range"},
      {"extra past extra block",
       {{{1, 2, 0}}, Bytes(1, 1), Bytes(1, 1), 3},
       "PTCH extra segment out of range"},
      {"huge lengths",
       {{{0xFFFFFFFFu, 0xFFFFFFFFu, 0}}, {}, {}, 3},
       "PTCH diff segment out of range"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of(bytes_of("base"), patch_of(c.d)), c.message) << c.what;

  // A control block of 11 bytes: the entry is cut short.
  Bytes p = patch_of({{{0, 3, 0}}, {}, bytes_of("abc"), 3});
  put64(p, 68 + 8, 11);
  EXPECT_EQ(error_of({}, p), "PTCH control block exhausted");
}

TEST(Ptch, NewSizeZeroNeedsNoControl) {
  EXPECT_TRUE(apply_ptch(bytes_of("base"), patch_of({{}, {}, {}, 0})).empty());
  // Entries and blocks after the end are ignored.
  EXPECT_TRUE(apply_ptch({}, patch_of({{{5, 5, 5}}, Bytes(5, 1), Bytes(5, 1), 0})).empty());
  // Entries after the one that completes the file are not read.
  Bytes p = patch_of({{{0, 2, 0}, {99, 99, 0}}, {}, bytes_of("ok"), 2});
  EXPECT_EQ(apply_ptch({}, p), bytes_of("ok"));
}

TEST(Ptch, DiffAddsBaseAndWraps) {
  const Bytes base = {0x02, 0x10, 0x20};
  const Bytes out = apply_ptch(base, patch_of({{{3, 0, 0}}, {0xFF, 0x01, 0xF0}, {}, 3}));
  EXPECT_EQ(out, (Bytes{0x01, 0x11, 0x10}));

  // Long enough for the block-wise addition and its tail, starting mid-base.
  Bytes longBase(200), diff(150), expected(150);
  for (std::size_t i = 0; i < longBase.size(); ++i) longBase[i] = static_cast<std::uint8_t>(i * 7);
  for (std::size_t i = 0; i < diff.size(); ++i) {
    diff[i] = static_cast<std::uint8_t>(0xF0 + i);
    expected[i] = static_cast<std::uint8_t>(diff[i] + longBase[i + 13]);
  }
  EXPECT_EQ(apply_ptch(longBase, patch_of({{{0, 0, 13}, {150, 0, 0}}, diff, {}, 150})), expected);
}

TEST(Ptch, OldSeekSignAndMagnitude) {
  // Base positions: entry 1 adds base[0..2), then seeks; entry 2 adds 2 bytes there.
  Bytes base(32);
  for (std::size_t i = 0; i < base.size(); ++i) base[i] = static_cast<std::uint8_t>(i * 3);
  struct Case {
    std::uint32_t seek1;
    std::int64_t secondStart;
  } cases[] = {
      {5, 7},                 // forward 5 from 2
      {0x80000000u | 2, 0},   // back 2 from 2
      {0x80000000u, 2},       // bit 31 alone: no move
      {0x80000000u | 5, -3},  // before the base: diff bytes unchanged
      {40, 42},               // past the base
  };
  for (const Case& c : cases) {
    const Bytes diff = {1, 1, 1, 1};
    const Bytes out = apply_ptch(base, patch_of({{{2, 0, c.seek1}, {2, 0, 0}}, diff, {}, 4}));
    Bytes expected(4);
    for (std::int64_t k = 0; k < 4; ++k) {
      const std::int64_t pos = k < 2 ? k : c.secondStart + (k - 2);
      const bool inside = pos >= 0 && pos < static_cast<std::int64_t>(base.size());
      expected[k] = static_cast<std::uint8_t>(1 + (inside ? base[pos] : 0));
    }
    EXPECT_EQ(out, expected) << std::hex << c.seek1;
  }
}

TEST(Ptch, SegmentStraddlingBothEndsOfTheBase) {
  // Starts 3 before the base, runs over all 4 bytes and 3 past the end.
  const Bytes base = {10, 20, 30, 40};
  const Bytes diff(10, 1);
  const Bytes out = apply_ptch(base, patch_of({{{0, 0, 0x80000003u}, {10, 0, 0}}, diff, {}, 10}));
  EXPECT_EQ(out, (Bytes{1, 1, 1, 11, 21, 31, 41, 1, 1, 1}));
}

TEST(Ptch, EmptyBaseGivesDiffAndExtraConcatenated) {
  const Bsdiff40 d{{{2, 1, 7}, {1, 2, 0x80000009u}},
                   bytes_of("ab"
                            "c"),
                   bytes_of("X"
                            "YZ"),
                   6};
  EXPECT_EQ(apply_ptch({}, patch_of(d)), bytes_of("abXcYZ"));
  EXPECT_EQ(apply_ptch({}, patch_of(d, PtchForm::ZeroRun)), bytes_of("abXcYZ"));
}

// Zero-run stream built by hand: the block is "BSDIFF40", sizes, one control entry
// and 130 extra bytes, spelled with each kind of control byte.
TEST(Ptch, ZeroRunControlBytes) {
  Bytes block(32 + 12 + 130, 0);
  std::memcpy(block.data(), "BSDIFF40", 8);
  put64(block, 8, 12);
  put64(block, 16, 0);
  put64(block, 24, 130);
  put32(block, 32, 0);
  put32(block, 36, 130);
  // extra: 1 zero, 128 zeros... built below from the stream; expected content:
  Bytes extra(130, 0);
  extra[0] = 0;                                // 0x00: one zero
  for (int k = 1; k < 129; ++k) extra[k] = 0;  // 0x7F: 128 zeros
  extra[129] = 0xAB;                           // 0x80: one literal
  std::copy(extra.begin(), extra.end(), block.begin() + 44);

  Bytes stream;
  const auto literal = [&](std::size_t from, std::size_t n) {
    stream.push_back(static_cast<std::uint8_t>(0x80 | (n - 1)));
    stream.insert(stream.end(), block.begin() + from, block.begin() + from + n);
  };
  literal(0, 8);           // "BSDIFF40"
  literal(8, 1);           // 0x0C
  stream.push_back(0x0E);  // 15 zeros: rest of controlBlockSize, diffBlockSize
  literal(24, 1);          // 130
  stream.push_back(0x0A);  // 11 zeros: rest of newSize, diffLength
  literal(36, 1);          // 130
  stream.push_back(0x06);  // 7 zeros: rest of extraLength, oldSeek
  stream.push_back(0x00);  // extra[0]
  stream.push_back(0x7F);  // extra[1..128]
  stream.push_back(0x80);  // extra[129]
  stream.push_back(0xAB);
  Bytes p = raw_patch(static_cast<std::uint32_t>(68 + block.size()),
                      static_cast<std::uint32_t>(12 + 4 + stream.size()));
  put32(p, 12, 130);
  p.insert(p.end(), {0xEE, 0xEE, 0xEE, 0xEE});  // the 4 skipped bytes are not read
  p.insert(p.end(), stream.begin(), stream.end());
  EXPECT_EQ(apply_ptch({}, p), extra);

  // 0xFF copies 128 literal bytes.
  Bytes big(32 + 12 + 128, 0);
  std::memcpy(big.data(), "BSDIFF40", 8);
  put64(big, 8, 12);
  put64(big, 24, 128);
  put32(big, 36, 128);
  Bytes lits(128);
  for (int k = 0; k < 128; ++k) lits[k] = static_cast<std::uint8_t>(k | 1);
  std::copy(lits.begin(), lits.end(), big.begin() + 44);
  Bytes s2 = testing::zero_run_encode(std::span<const std::uint8_t>(big.data(), 44));
  std::size_t reached = 44;
  while (big[reached - 1] == 0) --reached;  // the encoder leaves trailing zeros out
  if (reached < 44) s2.push_back(static_cast<std::uint8_t>(44 - reached - 1));
  s2.push_back(0xFF);
  s2.insert(s2.end(), lits.begin(), lits.end());
  Bytes p2 = raw_patch(static_cast<std::uint32_t>(68 + big.size()),
                       static_cast<std::uint32_t>(12 + 4 + s2.size()));
  put32(p2, 12, 128);
  p2.insert(p2.end(), 4, 0);
  p2.insert(p2.end(), s2.begin(), s2.end());
  ASSERT_LT(s2.size() + 4, big.size());
  EXPECT_EQ(apply_ptch({}, p2), lits);
}

TEST(Ptch, ZeroRunStreamEndsAndOverruns) {
  const Bsdiff40 d{{{0, 4, 0}}, {}, bytes_of("wxyz"), 4};
  const Bytes block = testing::bsdiff40_block(d);
  Bytes stream = testing::zero_run_encode(block);
  // Leftover input after the output is full is ignored.
  Bytes longer = stream;
  longer.insert(longer.end(), {0xFF, 1, 2, 3});
  const auto make = [&](const Bytes& s, std::size_t blockSize) {
    Bytes p = raw_patch(static_cast<std::uint32_t>(68 + blockSize),
                        static_cast<std::uint32_t>(12 + 4 + s.size()));
    put32(p, 12, 4);
    p.insert(p.end(), 4, 0);
    p.insert(p.end(), s.begin(), s.end());
    return p;
  };
  ASSERT_LT(longer.size() + 4, block.size());
  EXPECT_EQ(apply_ptch({}, make(longer, block.size())), bytes_of("wxyz"));
  // A literal run cut off by the end of the input: what was copied stays, the rest
  // is zero, so the last extra byte comes out as 0.
  Bytes cut = stream;
  cut.pop_back();
  EXPECT_EQ(apply_ptch({}, make(cut, block.size())), (Bytes{'w', 'x', 'y', 0}));
  // Control bytes after the output is full are not acted on.
  Bytes zeros = stream;
  zeros.push_back(0x7F);
  EXPECT_EQ(apply_ptch({}, make(zeros, block.size())), bytes_of("wxyz"));
}

TEST(Ptch, DoesNotReadOutsideTheBase) {
  // The base is a window inside a bigger buffer whose neighbouring bytes would change
  // the result if they were read.
  Bytes storage = {0x55, 0x55, 7, 8, 0x55, 0x55};
  const std::span<const std::uint8_t> base(storage.data() + 2, 2);
  const Bytes out =
      apply_ptch(base, patch_of({{{0, 0, 0x80000002u}, {6, 0, 0}}, Bytes(6, 1), {}, 6}));
  EXPECT_EQ(out, (Bytes{1, 1, 8, 9, 1, 1}));
}

Bytes random_bytes(std::mt19937& rng, std::size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Edits of the kinds real updates make: substitutions, inserts, deletions, moves.
Bytes edited(std::mt19937& rng, const Bytes& base, int edits) {
  Bytes t = base;
  for (int e = 0; e < edits && !t.empty(); ++e) {
    const std::size_t at = rng() % t.size();
    switch (rng() % 4) {
      case 0:
        t[at] = static_cast<std::uint8_t>(t[at] + 1 + rng() % 255);
        break;
      case 1: {
        const Bytes ins = random_bytes(rng, 1 + rng() % 100);
        t.insert(t.begin() + at, ins.begin(), ins.end());
        break;
      }
      case 2:
        t.erase(t.begin() + at, t.begin() + std::min(t.size(), at + 1 + rng() % 100));
        break;
      default: {
        const std::size_t n = std::min<std::size_t>(t.size() - at, 1 + rng() % 2000);
        Bytes moved(t.begin() + at, t.begin() + at + n);
        t.erase(t.begin() + at, t.begin() + at + n);
        const std::size_t to = t.empty() ? 0 : rng() % t.size();
        t.insert(t.begin() + to, moved.begin(), moved.end());
      }
    }
  }
  return t;
}

TEST(PtchEncoder, RoundTripsRandomAndStructuredPairs) {
  std::mt19937 rng(1234);
  struct Pair {
    Bytes base, target;
  };
  std::vector<Pair> pairs;
  pairs.push_back({{}, {}});
  pairs.push_back({{}, bytes_of("only new bytes")});
  pairs.push_back({bytes_of("only old bytes"), {}});
  pairs.push_back({random_bytes(rng, 1000), random_bytes(rng, 1000)});
  for (int k = 0; k < 20; ++k) {
    Bytes base = random_bytes(rng, 1 + rng() % 100000);
    if (k % 3 == 0) {  // text-like content with repeats
      for (auto& x : base) x = static_cast<std::uint8_t>('a' + x % 4);
    }
    Bytes target = edited(rng, base, 1 + static_cast<int>(rng() % 40));
    pairs.push_back({std::move(base), std::move(target)});
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const Pair& p = pairs[i];
    for (PtchForm form : {PtchForm::Stored, PtchForm::ZeroRun}) {
      const Bytes patch = testing::encode_ptch(p.base, p.target, form);
      EXPECT_EQ(apply_ptch(p.base, patch), p.target) << "pair " << i;
    }
  }
}

TEST(PtchEncoder, FindsRealMatchesAndSeeksBothWays) {
  std::mt19937 rng(99);
  const Bytes a = random_bytes(rng, 40000);
  const Bytes b = random_bytes(rng, 40000);
  Bytes base = a;
  base.insert(base.end(), b.begin(), b.end());
  Bytes target = b;  // halves swapped, plus a few changed bytes
  target.insert(target.end(), a.begin(), a.end());
  for (std::size_t at : {100u, 30000u, 50000u, 79000u}) target[at] ^= 0x5A;

  const Bsdiff40 d = testing::bsdiff_diff(base, target);
  bool forward = false;
  bool backward = false;
  for (const PtchControl& c : d.control) {
    if (c.oldSeek & 0x80000000u) backward = true;
    if (c.oldSeek != 0 && !(c.oldSeek & 0x80000000u)) forward = true;
  }
  EXPECT_TRUE(forward);
  EXPECT_TRUE(backward);
  EXPECT_LT(d.extra.size(), 100u);

  const Bytes patch = testing::encode_ptch(base, target, PtchForm::ZeroRun);
  EXPECT_LT(patch.size(), 1000u);  // the diff block is almost all zero
  EXPECT_EQ(apply_ptch(base, patch), target);
  // Header fields: sizes and the real digests.
  EXPECT_EQ(patch[8] | patch[9] << 8 | patch[10] << 16, 80000);
  EXPECT_EQ(patch[12] | patch[13] << 8 | patch[14] << 16, 80000);
  const auto md5 = testing::md5_raw(target);
  EXPECT_TRUE(std::equal(md5.begin(), md5.end(), patch.begin() + 40));
  const auto md5Empty = testing::md5_raw({});
  EXPECT_EQ(md5Empty[0], 0xD4);
  EXPECT_EQ(md5Empty[15], 0x7E);
}

}  // namespace
}  // namespace zenthra
