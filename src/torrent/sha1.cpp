#include "torrent/sha1.h"

#include <cstring>

#include "torrent/sha1_detail.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZENTHRA_SHA1_X86 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define ZENTHRA_SHA1_X86 0
#endif

namespace zenthra {
namespace sha1_detail {
namespace {

constexpr std::uint32_t kInit[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

inline std::uint32_t rotl(std::uint32_t x, int c) {
  return (x << c) | (x >> (32 - c));
}

inline std::uint32_t load_be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}

inline void store_be64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
}

// The five state words, big-endian.
Digest to_digest(const std::uint32_t state[5]) {
  Digest out;
  for (int i = 0; i < 20; ++i)
    out[i] = static_cast<std::uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
  return out;
}

// The 80 rounds unrolled over a 16-word circular message schedule.
#define ZSHA1_W(i) \
  (w[(i)&15] = rotl(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
#define ZSHA1_R0(v, x, y, z, u, i)                           \
  u += (z ^ (x & (y ^ z))) + w[i] + 0x5A827999 + rotl(v, 5); \
  x = rotl(x, 30)
#define ZSHA1_R1(v, x, y, z, u, i)                                 \
  u += (z ^ (x & (y ^ z))) + ZSHA1_W(i) + 0x5A827999 + rotl(v, 5); \
  x = rotl(x, 30)
#define ZSHA1_R2(v, x, y, z, u, i)                         \
  u += (x ^ y ^ z) + ZSHA1_W(i) + 0x6ED9EBA1 + rotl(v, 5); \
  x = rotl(x, 30)
#define ZSHA1_R3(v, x, y, z, u, i)                                       \
  u += (((x | y) & z) | (x & y)) + ZSHA1_W(i) + 0x8F1BBCDC + rotl(v, 5); \
  x = rotl(x, 30)
#define ZSHA1_R4(v, x, y, z, u, i)                         \
  u += (x ^ y ^ z) + ZSHA1_W(i) + 0xCA62C1D6 + rotl(v, 5); \
  x = rotl(x, 30)
#define ZSHA1_FIVE(R, i)     \
  R(a, b, c, d, e, (i));     \
  R(e, a, b, c, d, (i) + 1); \
  R(d, e, a, b, c, (i) + 2); \
  R(c, d, e, a, b, (i) + 3); \
  R(b, c, d, e, a, (i) + 4)

void compress_portable(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count) {
  for (; count > 0; --count, blocks += 64) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(blocks + 4 * i);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    ZSHA1_FIVE(ZSHA1_R0, 0);
    ZSHA1_FIVE(ZSHA1_R0, 5);
    ZSHA1_FIVE(ZSHA1_R0, 10);
    ZSHA1_R0(a, b, c, d, e, 15);
    ZSHA1_R1(e, a, b, c, d, 16);
    ZSHA1_R1(d, e, a, b, c, 17);
    ZSHA1_R1(c, d, e, a, b, 18);
    ZSHA1_R1(b, c, d, e, a, 19);
    ZSHA1_FIVE(ZSHA1_R2, 20);
    ZSHA1_FIVE(ZSHA1_R2, 25);
    ZSHA1_FIVE(ZSHA1_R2, 30);
    ZSHA1_FIVE(ZSHA1_R2, 35);
    ZSHA1_FIVE(ZSHA1_R3, 40);
    ZSHA1_FIVE(ZSHA1_R3, 45);
    ZSHA1_FIVE(ZSHA1_R3, 50);
    ZSHA1_FIVE(ZSHA1_R3, 55);
    ZSHA1_FIVE(ZSHA1_R4, 60);
    ZSHA1_FIVE(ZSHA1_R4, 65);
    ZSHA1_FIVE(ZSHA1_R4, 70);
    ZSHA1_FIVE(ZSHA1_R4, 75);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

#undef ZSHA1_W
#undef ZSHA1_R0
#undef ZSHA1_R1
#undef ZSHA1_R2
#undef ZSHA1_R3
#undef ZSHA1_R4
#undef ZSHA1_FIVE

#if ZENTHRA_SHA1_X86

// Intel SHA extensions: four rounds per SHA1RNDS4, the message schedule with
// SHA1MSG1/SHA1MSG2, E carried in the top lane with SHA1NEXTE.
__attribute__((target("sha,sse4.1"))) void compress_shani(std::uint32_t state[5],
                                                          const std::uint8_t* blocks,
                                                          std::size_t count) {
  const __m128i kByteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  __m128i e1, m0, m1, m2, m3;
  for (; count > 0; --count, blocks += 64) {
    const __m128i abcdSave = abcd;
    const __m128i eSave = e0;
    // Rounds 0-3
    m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 0)), kByteSwap);
    e0 = _mm_add_epi32(e0, m0);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    // Rounds 4-7
    m1 =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16)), kByteSwap);
    e1 = _mm_sha1nexte_epu32(e1, m1);
    e0 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
    m0 = _mm_sha1msg1_epu32(m0, m1);
    // Rounds 8-11
    m2 =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 32)), kByteSwap);
    e0 = _mm_sha1nexte_epu32(e0, m2);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    m1 = _mm_sha1msg1_epu32(m1, m2);
    m0 = _mm_xor_si128(m0, m2);
    // Rounds 12-15
    m3 =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 48)), kByteSwap);
    e1 = _mm_sha1nexte_epu32(e1, m3);
    e0 = abcd;
    m0 = _mm_sha1msg2_epu32(m0, m3);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
    m2 = _mm_sha1msg1_epu32(m2, m3);
    m1 = _mm_xor_si128(m1, m3);
    // Rounds 16-19
    e0 = _mm_sha1nexte_epu32(e0, m0);
    e1 = abcd;
    m1 = _mm_sha1msg2_epu32(m1, m0);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    m3 = _mm_sha1msg1_epu32(m3, m0);
    m2 = _mm_xor_si128(m2, m0);
    // Rounds 20-23
    e1 = _mm_sha1nexte_epu32(e1, m1);
    e0 = abcd;
    m2 = _mm_sha1msg2_epu32(m2, m1);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 1);
    m0 = _mm_sha1msg1_epu32(m0, m1);
    m3 = _mm_xor_si128(m3, m1);
    // Rounds 24-27
    e0 = _mm_sha1nexte_epu32(e0, m2);
    e1 = abcd;
    m3 = _mm_sha1msg2_epu32(m3, m2);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 1);
    m1 = _mm_sha1msg1_epu32(m1, m2);
    m0 = _mm_xor_si128(m0, m2);
    // Rounds 28-31
    e1 = _mm_sha1nexte_epu32(e1, m3);
    e0 = abcd;
    m0 = _mm_sha1msg2_epu32(m0, m3);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 1);
    m2 = _mm_sha1msg1_epu32(m2, m3);
    m1 = _mm_xor_si128(m1, m3);
    // Rounds 32-35
    e0 = _mm_sha1nexte_epu32(e0, m0);
    e1 = abcd;
    m1 = _mm_sha1msg2_epu32(m1, m0);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 1);
    m3 = _mm_sha1msg1_epu32(m3, m0);
    m2 = _mm_xor_si128(m2, m0);
    // Rounds 36-39
    e1 = _mm_sha1nexte_epu32(e1, m1);
    e0 = abcd;
    m2 = _mm_sha1msg2_epu32(m2, m1);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 1);
    m0 = _mm_sha1msg1_epu32(m0, m1);
    m3 = _mm_xor_si128(m3, m1);
    // Rounds 40-43
    e0 = _mm_sha1nexte_epu32(e0, m2);
    e1 = abcd;
    m3 = _mm_sha1msg2_epu32(m3, m2);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 2);
    m1 = _mm_sha1msg1_epu32(m1, m2);
    m0 = _mm_xor_si128(m0, m2);
    // Rounds 44-47
    e1 = _mm_sha1nexte_epu32(e1, m3);
    e0 = abcd;
    m0 = _mm_sha1msg2_epu32(m0, m3);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 2);
    m2 = _mm_sha1msg1_epu32(m2, m3);
    m1 = _mm_xor_si128(m1, m3);
    // Rounds 48-51
    e0 = _mm_sha1nexte_epu32(e0, m0);
    e1 = abcd;
    m1 = _mm_sha1msg2_epu32(m1, m0);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 2);
    m3 = _mm_sha1msg1_epu32(m3, m0);
    m2 = _mm_xor_si128(m2, m0);
    // Rounds 52-55
    e1 = _mm_sha1nexte_epu32(e1, m1);
    e0 = abcd;
    m2 = _mm_sha1msg2_epu32(m2, m1);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 2);
    m0 = _mm_sha1msg1_epu32(m0, m1);
    m3 = _mm_xor_si128(m3, m1);
    // Rounds 56-59
    e0 = _mm_sha1nexte_epu32(e0, m2);
    e1 = abcd;
    m3 = _mm_sha1msg2_epu32(m3, m2);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 2);
    m1 = _mm_sha1msg1_epu32(m1, m2);
    m0 = _mm_xor_si128(m0, m2);
    // Rounds 60-63
    e1 = _mm_sha1nexte_epu32(e1, m3);
    e0 = abcd;
    m0 = _mm_sha1msg2_epu32(m0, m3);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
    m2 = _mm_sha1msg1_epu32(m2, m3);
    m1 = _mm_xor_si128(m1, m3);
    // Rounds 64-67
    e0 = _mm_sha1nexte_epu32(e0, m0);
    e1 = abcd;
    m1 = _mm_sha1msg2_epu32(m1, m0);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 3);
    m3 = _mm_sha1msg1_epu32(m3, m0);
    m2 = _mm_xor_si128(m2, m0);
    // Rounds 68-71
    e1 = _mm_sha1nexte_epu32(e1, m1);
    e0 = abcd;
    m2 = _mm_sha1msg2_epu32(m2, m1);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
    m3 = _mm_xor_si128(m3, m1);
    // Rounds 72-75
    e0 = _mm_sha1nexte_epu32(e0, m2);
    e1 = abcd;
    m3 = _mm_sha1msg2_epu32(m3, m2);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 3);
    // Rounds 76-79
    e1 = _mm_sha1nexte_epu32(e1, m3);
    e0 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
    e0 = _mm_sha1nexte_epu32(e0, eSave);
    abcd = _mm_add_epi32(abcd, abcdSave);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

// Without the SHA instructions the rounds stay scalar, but the message schedule runs in
// vector lanes, four words at a time, and is stored as W[t] + K[t] ahead of the rounds
// that consume it. The schedule of the next block (or pair of blocks) is computed
// between the rounds of the current one: the rounds are one long chain of dependent
// additions and rotations, which leaves the vector units idle.
//
// W[16..31] follow the definition, W[t] = rotl1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]). The
// fourth word of a group needs the first word of the same group (t-3), so it is computed
// with that term left out and corrected afterwards: rotl1(x ^ W[t]) = rotl1(x) ^
// rotl1(W[t]), and W[t] = rotl1(first lane before the rotation).
// W[32..79] use the equivalent form W[t] = rotl2(W[t-6] ^ W[t-16] ^ W[t-28] ^ W[t-32])
// (expand each term of the definition once more; the pairs cancel), whose nearest term is
// six words back, so a group of four has no inner dependency.
//
// The rounds, reading W[t] + K[t] from wq[ZSHA1_WK(t) - ZSHA1_WK_BASE(t)]: each routine
// defines where word t sits in its buffer (ZSHA1_WK) and, for each twenty rounds, a base
// near the middle of their words, so that every read has a one-byte displacement; the
// empty asm keeps the compiler from folding the base back into the buffer's start. The
// rounds' code is then small enough for the processor's decoded-instruction cache.
// They are written for few instructions per round, since the rounds issue most of the
// work: round t also computes f, the boolean function of round t + 1, whose inputs are
// all known one round early, and the slot holding SHA-1's b is kept already rotated
// (rotl(b, 30), which is the next round's c), so the newest word a is rotated once, with
// no separate rotation of b in the next round. (Building f in a's register by hand, with
// asm, saves a register copy per round but measured slower: it ties the compiler's
// scheduling.)
//
// On entry to round t the slots (a, b, c, d, e) hold a_t, rotl(b_t, 30), c_t, d_t, e_t, and
// f holds the round's function of (b_t, c_t, d_t). NF is the function of round t + 1.
#define ZSHA1_ROUND(a, b, c, d, e, t, NF)      \
  e += wq[ZSHA1_WK(t) - ZSHA1_WK_BASE(t)] + f; \
  e += rotl(a, 5);                             \
  f = NF(a, b, c);                             \
  a = rotl(a, 30)
// Choose, (x & y) | (~x & z): the halves have no bit in common, so they may be added.
#define ZSHA1_F_CH(x, y, z) (z ^ (x & (y ^ z)))
#define ZSHA1_F_CH_ANDN(x, y, z) ((~x & z) + (x & y))
#define ZSHA1_F_PARITY(x, y, z) (x ^ y ^ z)
// Majority, (x & y) | (z & (x ^ y)), disjoint halves again.
#define ZSHA1_F_MAJ(x, y, z) ((x & y) + (z & (x ^ y)))
// Twenty rounds from t (a multiple of 20, so the names come back to a..e) with function
// F, the last one preparing NF for the next twenty, and the statement hN after every
// fourth round.
#define ZSHA1_TWENTY(F, NF, t, h0, h1, h2, h3, h4) \
  wq = cur + ZSHA1_WK_BASE(t);                     \
  __asm__("" : "+r"(wq));                          \
  ZSHA1_ROUND(a, b, c, d, e, (t) + 0, F);          \
  ZSHA1_ROUND(e, a, b, c, d, (t) + 1, F);          \
  ZSHA1_ROUND(d, e, a, b, c, (t) + 2, F);          \
  ZSHA1_ROUND(c, d, e, a, b, (t) + 3, F);          \
  h0;                                              \
  ZSHA1_ROUND(b, c, d, e, a, (t) + 4, F);          \
  ZSHA1_ROUND(a, b, c, d, e, (t) + 5, F);          \
  ZSHA1_ROUND(e, a, b, c, d, (t) + 6, F);          \
  ZSHA1_ROUND(d, e, a, b, c, (t) + 7, F);          \
  h1;                                              \
  ZSHA1_ROUND(c, d, e, a, b, (t) + 8, F);          \
  ZSHA1_ROUND(b, c, d, e, a, (t) + 9, F);          \
  ZSHA1_ROUND(a, b, c, d, e, (t) + 10, F);         \
  ZSHA1_ROUND(e, a, b, c, d, (t) + 11, F);         \
  h2;                                              \
  ZSHA1_ROUND(d, e, a, b, c, (t) + 12, F);         \
  ZSHA1_ROUND(c, d, e, a, b, (t) + 13, F);         \
  ZSHA1_ROUND(b, c, d, e, a, (t) + 14, F);         \
  ZSHA1_ROUND(a, b, c, d, e, (t) + 15, F);         \
  h3;                                              \
  ZSHA1_ROUND(e, a, b, c, d, (t) + 16, F);         \
  ZSHA1_ROUND(d, e, a, b, c, (t) + 17, F);         \
  ZSHA1_ROUND(c, d, e, a, b, (t) + 18, F);         \
  ZSHA1_ROUND(b, c, d, e, a, (t) + 19, NF);        \
  h4
// Slots and f from the state before a block, and the state updated after it.
#define ZSHA1_ENTER(CH)                                                           \
  a = state[0], b = rotl(state[1], 30), c = state[2], d = state[3], e = state[4], \
  f = CH(state[1], state[2], state[3])
#define ZSHA1_LEAVE       \
  state[0] += a;          \
  state[1] += rotl(b, 2); \
  state[2] += c;          \
  state[3] += d;          \
  state[4] += e

// The twenty schedule steps; step g yields W[4g..4g+3] in the vector v(g mod 8) and
// stores it plus K. Each routine defines ZSHA1_LOAD(v, g, k) (words 0..15 from the
// block), ZSHA1_EARLY(v, w4, w3, w2, w1, g, k) (16..31 from the groups 4..1 back) and
// ZSHA1_LATE(v, w7, w4, w2, w1, g, k) (32..79; v holds the group 8 back on entry).
#define ZSHA1_STEP_0 ZSHA1_LOAD(v0, 0, k0)
#define ZSHA1_STEP_1 ZSHA1_LOAD(v1, 1, k0)
#define ZSHA1_STEP_2 ZSHA1_LOAD(v2, 2, k0)
#define ZSHA1_STEP_3 ZSHA1_LOAD(v3, 3, k0)
#define ZSHA1_STEP_4 ZSHA1_EARLY(v4, v0, v1, v2, v3, 4, k0)
#define ZSHA1_STEP_5 ZSHA1_EARLY(v5, v1, v2, v3, v4, 5, k1)
#define ZSHA1_STEP_6 ZSHA1_EARLY(v6, v2, v3, v4, v5, 6, k1)
#define ZSHA1_STEP_7 ZSHA1_EARLY(v7, v3, v4, v5, v6, 7, k1)
#define ZSHA1_STEP_8 ZSHA1_LATE(v0, v1, v4, v6, v7, 8, k1)
#define ZSHA1_STEP_9 ZSHA1_LATE(v1, v2, v5, v7, v0, 9, k1)
#define ZSHA1_STEP_10 ZSHA1_LATE(v2, v3, v6, v0, v1, 10, k2)
#define ZSHA1_STEP_11 ZSHA1_LATE(v3, v4, v7, v1, v2, 11, k2)
#define ZSHA1_STEP_12 ZSHA1_LATE(v4, v5, v0, v2, v3, 12, k2)
#define ZSHA1_STEP_13 ZSHA1_LATE(v5, v6, v1, v3, v4, 13, k2)
#define ZSHA1_STEP_14 ZSHA1_LATE(v6, v7, v2, v4, v5, 14, k2)
#define ZSHA1_STEP_15 ZSHA1_LATE(v7, v0, v3, v5, v6, 15, k3)
#define ZSHA1_STEP_16 ZSHA1_LATE(v0, v1, v4, v6, v7, 16, k3)
#define ZSHA1_STEP_17 ZSHA1_LATE(v1, v2, v5, v7, v0, 17, k3)
#define ZSHA1_STEP_18 ZSHA1_LATE(v2, v3, v6, v0, v1, 18, k3)
#define ZSHA1_STEP_19 ZSHA1_LATE(v3, v4, v7, v1, v2, 19, k3)
#define ZSHA1_STEP(g) ZSHA1_STEP_##g
#define ZSHA1_ALL_STEPS \
  ZSHA1_STEP(0);        \
  ZSHA1_STEP(1);        \
  ZSHA1_STEP(2);        \
  ZSHA1_STEP(3);        \
  ZSHA1_STEP(4);        \
  ZSHA1_STEP(5);        \
  ZSHA1_STEP(6);        \
  ZSHA1_STEP(7);        \
  ZSHA1_STEP(8);        \
  ZSHA1_STEP(9);        \
  ZSHA1_STEP(10);       \
  ZSHA1_STEP(11);       \
  ZSHA1_STEP(12);       \
  ZSHA1_STEP(13);       \
  ZSHA1_STEP(14);       \
  ZSHA1_STEP(15);       \
  ZSHA1_STEP(16);       \
  ZSHA1_STEP(17);       \
  ZSHA1_STEP(18);       \
  ZSHA1_STEP(19)

#define ZSHA1_K_VECTORS(set1)                         \
  const auto k0 = set1(static_cast<int>(0x5A827999)); \
  const auto k1 = set1(static_cast<int>(0x6ED9EBA1)); \
  const auto k2 = set1(static_cast<int>(0x8F1BBCDC)); \
  const auto k3 = set1(static_cast<int>(0xCA62C1D6))

// SSSE3: one block at a time, the schedule of block i + 1 computed during the rounds of
// block i (on the last block, a harmless second schedule of the same block).
template <int C>
__attribute__((target("ssse3"), always_inline)) inline __m128i rotl_epi32(__m128i x) {
  return _mm_or_si128(_mm_slli_epi32(x, C), _mm_srli_epi32(x, 32 - C));
}

__attribute__((target("ssse3"))) void compress_ssse3(std::uint32_t state[5],
                                                     const std::uint8_t* blocks,
                                                     std::size_t count) {
  if (count == 0) return;
  alignas(16) std::uint32_t wk[2][80];
  const __m128i byteSwap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
  ZSHA1_K_VECTORS(_mm_set1_epi32);
  __m128i v0, v1, v2, v3, v4, v5, v6, v7;
  const std::uint8_t* in = blocks;
  std::uint32_t* out = wk[0];
#define ZSHA1_PUT(v, g, k) \
  _mm_store_si128(reinterpret_cast<__m128i*>(out + 4 * (g)), _mm_add_epi32(v, k))
#define ZSHA1_LOAD(v, g, k)                                                              \
  v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * (g))), \
                       byteSwap);                                                        \
  ZSHA1_PUT(v, g, k)
#define ZSHA1_EARLY(v, w4, w3, w2, w1, g, k)                                       \
  do {                                                                             \
    const __m128i x = _mm_xor_si128(_mm_xor_si128(w4, _mm_alignr_epi8(w3, w4, 8)), \
                                    _mm_xor_si128(w2, _mm_srli_si128(w1, 4)));     \
    v = _mm_xor_si128(rotl_epi32<1>(x), rotl_epi32<2>(_mm_slli_si128(x, 12)));     \
    ZSHA1_PUT(v, g, k);                                                            \
  } while (0)
#define ZSHA1_LATE(v, w7, w4, w2, w1, g, k)                                                \
  v = rotl_epi32<2>(                                                                       \
      _mm_xor_si128(_mm_xor_si128(v, w7), _mm_xor_si128(w4, _mm_alignr_epi8(w1, w2, 8)))); \
  ZSHA1_PUT(v, g, k)
  ZSHA1_ALL_STEPS;
  std::uint32_t a, b, c, d, e, f;
  for (std::size_t i = 0; i < count; ++i) {
    ZSHA1_ENTER(ZSHA1_F_CH);
    const std::uint32_t* cur = wk[i & 1];
    const std::uint32_t* wq;
    in = i + 1 < count ? blocks + 64 * (i + 1) : blocks + 64 * i;
    out = wk[(i + 1) & 1];
#define ZSHA1_WK(t) (t)
#define ZSHA1_WK_BASE(t) ((t) / 20 * 20 + 8)
    ZSHA1_TWENTY(ZSHA1_F_CH, ZSHA1_F_PARITY, 0, ZSHA1_STEP(0), ZSHA1_STEP(1), ZSHA1_STEP(2),
                 ZSHA1_STEP(3), ZSHA1_STEP(4));
    ZSHA1_TWENTY(ZSHA1_F_PARITY, ZSHA1_F_MAJ, 20, ZSHA1_STEP(5), ZSHA1_STEP(6), ZSHA1_STEP(7),
                 ZSHA1_STEP(8), ZSHA1_STEP(9));
    ZSHA1_TWENTY(ZSHA1_F_MAJ, ZSHA1_F_PARITY, 40, ZSHA1_STEP(10), ZSHA1_STEP(11), ZSHA1_STEP(12),
                 ZSHA1_STEP(13), ZSHA1_STEP(14));
    ZSHA1_TWENTY(ZSHA1_F_PARITY, ZSHA1_F_PARITY, 60, ZSHA1_STEP(15), ZSHA1_STEP(16), ZSHA1_STEP(17),
                 ZSHA1_STEP(18), ZSHA1_STEP(19));
#undef ZSHA1_WK
#undef ZSHA1_WK_BASE
    ZSHA1_LEAVE;
  }
#undef ZSHA1_PUT
#undef ZSHA1_LOAD
#undef ZSHA1_EARLY
#undef ZSHA1_LATE
}

// AVX2: two blocks per schedule, one in each 128-bit half of the 256-bit lanes (the
// shifts and byte alignments used work within each half). Group g of the pair is stored
// as 8 words: block A's W + K for 4g..4g+3, then block B's. The schedule of the next pair
// is computed during the 160 rounds of this one, one step every eight rounds. With an odd
// count the last pair's B half repeats block A and is never used.
template <int C>
__attribute__((target("avx2"), always_inline)) inline __m256i rotl_epi32x2(__m256i x) {
  return _mm256_or_si256(_mm256_slli_epi32(x, C), _mm256_srli_epi32(x, 32 - C));
}

__attribute__((target("avx2,bmi,bmi2"))) void compress_avx2(std::uint32_t state[5],
                                                            const std::uint8_t* blocks,
                                                            std::size_t count) {
  if (count == 0) return;
  alignas(32) std::uint32_t wk[2][160];
  const __m256i byteSwap = _mm256_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12,
                                           13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
  ZSHA1_K_VECTORS(_mm256_set1_epi32);
  __m256i v0, v1, v2, v3, v4, v5, v6, v7;
  const std::uint8_t* inA = blocks;
  const std::uint8_t* inB = count > 1 ? blocks + 64 : blocks;
  std::uint32_t* out = wk[0];
#define ZSHA1_PUT(v, g, k) \
  _mm256_store_si256(reinterpret_cast<__m256i*>(out + 8 * (g)), _mm256_add_epi32(v, k))
#define ZSHA1_LOAD(v, g, k)                                                       \
  v = _mm256_shuffle_epi8(                                                        \
      _mm256_inserti128_si256(                                                    \
          _mm256_castsi128_si256(                                                 \
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(inA + 16 * (g)))), \
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(inB + 16 * (g))), 1),  \
      byteSwap);                                                                  \
  ZSHA1_PUT(v, g, k)
#define ZSHA1_EARLY(v, w4, w3, w2, w1, g, k)                                                \
  do {                                                                                      \
    const __m256i x = _mm256_xor_si256(_mm256_xor_si256(w4, _mm256_alignr_epi8(w3, w4, 8)), \
                                       _mm256_xor_si256(w2, _mm256_srli_si256(w1, 4)));     \
    v = _mm256_xor_si256(rotl_epi32x2<1>(x), rotl_epi32x2<2>(_mm256_slli_si256(x, 12)));    \
    ZSHA1_PUT(v, g, k);                                                                     \
  } while (0)
#define ZSHA1_LATE(v, w7, w4, w2, w1, g, k)                                                   \
  v = rotl_epi32x2<2>(_mm256_xor_si256(_mm256_xor_si256(v, w7),                               \
                                       _mm256_xor_si256(w4, _mm256_alignr_epi8(w1, w2, 8)))); \
  ZSHA1_PUT(v, g, k)
  ZSHA1_ALL_STEPS;
  std::uint32_t a, b, c, d, e, f;
  for (std::size_t i = 0; i < count; i += 2) {
    const std::uint32_t* cur = wk[(i / 2) & 1];
    const std::uint32_t* wq;
    inA = i + 2 < count ? blocks + 64 * (i + 2) : blocks + 64 * i;
    inB = i + 3 < count ? blocks + 64 * (i + 3) : inA;
    out = wk[(i / 2 + 1) & 1];
    ZSHA1_ENTER(ZSHA1_F_CH_ANDN);
#define ZSHA1_WK(t) ((t) / 4 * 8 + (t) % 4)
#define ZSHA1_WK_BASE(t) ((t) / 20 * 40 + 16)
    ZSHA1_TWENTY(ZSHA1_F_CH_ANDN, ZSHA1_F_PARITY, 0, ZSHA1_STEP(0), , ZSHA1_STEP(1), ,
                 ZSHA1_STEP(2));
    ZSHA1_TWENTY(ZSHA1_F_PARITY, ZSHA1_F_MAJ, 20, , ZSHA1_STEP(3), , ZSHA1_STEP(4), );
    ZSHA1_TWENTY(ZSHA1_F_MAJ, ZSHA1_F_PARITY, 40, ZSHA1_STEP(5), , ZSHA1_STEP(6), , ZSHA1_STEP(7));
    ZSHA1_TWENTY(ZSHA1_F_PARITY, ZSHA1_F_PARITY, 60, , ZSHA1_STEP(8), , ZSHA1_STEP(9), );
#undef ZSHA1_WK
#undef ZSHA1_WK_BASE
    ZSHA1_LEAVE;
    if (i + 1 == count) break;
    ZSHA1_ENTER(ZSHA1_F_CH_ANDN);
#define ZSHA1_WK(t) ((t) / 4 * 8 + 4 + (t) % 4)
#define ZSHA1_WK_BASE(t) ((t) / 20 * 40 + 16)
    ZSHA1_TWENTY(ZSHA1_F_CH_ANDN, ZSHA1_F_PARITY, 0, ZSHA1_STEP(10), , ZSHA1_STEP(11), ,
                 ZSHA1_STEP(12));
    ZSHA1_TWENTY(ZSHA1_F_PARITY, ZSHA1_F_MAJ, 20, , ZSHA1_STEP(13), , ZSHA1_STEP(14), );
    ZSHA1_TWENTY(ZSHA1_F_MAJ, ZSHA1_F_PARITY, 40, ZSHA1_STEP(15), , ZSHA1_STEP(16), ,
                 ZSHA1_STEP(17));
    ZSHA1_TWENTY(ZSHA1_F_PARITY, ZSHA1_F_PARITY, 60, , ZSHA1_STEP(18), , ZSHA1_STEP(19), );
#undef ZSHA1_WK
#undef ZSHA1_WK_BASE
    ZSHA1_LEAVE;
  }
#undef ZSHA1_PUT
#undef ZSHA1_LOAD
#undef ZSHA1_EARLY
#undef ZSHA1_LATE
}

#undef ZSHA1_ROUND
#undef ZSHA1_F_CH
#undef ZSHA1_F_CH_ANDN
#undef ZSHA1_F_PARITY
#undef ZSHA1_F_MAJ
#undef ZSHA1_ENTER
#undef ZSHA1_LEAVE
#undef ZSHA1_TWENTY
#undef ZSHA1_K_VECTORS
#undef ZSHA1_ALL_STEPS
#undef ZSHA1_STEP
#undef ZSHA1_STEP_0
#undef ZSHA1_STEP_1
#undef ZSHA1_STEP_2
#undef ZSHA1_STEP_3
#undef ZSHA1_STEP_4
#undef ZSHA1_STEP_5
#undef ZSHA1_STEP_6
#undef ZSHA1_STEP_7
#undef ZSHA1_STEP_8
#undef ZSHA1_STEP_9
#undef ZSHA1_STEP_10
#undef ZSHA1_STEP_11
#undef ZSHA1_STEP_12
#undef ZSHA1_STEP_13
#undef ZSHA1_STEP_14
#undef ZSHA1_STEP_15
#undef ZSHA1_STEP_16
#undef ZSHA1_STEP_17
#undef ZSHA1_STEP_18
#undef ZSHA1_STEP_19

bool cpu_has_sha() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const bool sha = (b >> 29) & 1;
  return ssse3 && sse41 && sha;
}

// Whether the processor (and, for AVX2, the operating system's saving of the 256-bit
// registers) allows a path.
bool cpu_supports(Sha1Path path) {
  __builtin_cpu_init();
  switch (path) {
    case Sha1Path::Portable:
      return true;
    case Sha1Path::Ssse3:
      return __builtin_cpu_supports("ssse3");
    case Sha1Path::Avx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("bmi2");
    case Sha1Path::ShaNi:
      return cpu_has_sha();
  }
  return false;
}

#endif  // ZENTHRA_SHA1_X86

// Asked of the processor once per path and process.
bool path_supported(Sha1Path path) {
#if ZENTHRA_SHA1_X86
  static const bool supported[4] = {true, cpu_supports(Sha1Path::Ssse3),
                                    cpu_supports(Sha1Path::Avx2), cpu_supports(Sha1Path::ShaNi)};
  const int i = static_cast<int>(path);
  return i >= 0 && i < 4 && supported[i];
#else
  return path == Sha1Path::Portable;
#endif
}

CompressFn compress_for(Sha1Path path) {
#if ZENTHRA_SHA1_X86
  switch (path) {
    case Sha1Path::Portable:
      break;
    case Sha1Path::Ssse3:
      return &compress_ssse3;
    case Sha1Path::Avx2:
      return &compress_avx2;
    case Sha1Path::ShaNi:
      return &compress_shani;
  }
#else
  (void)path;
#endif
  return &compress_portable;
}

// From the fastest down; the first this processor allows is used.
constexpr Sha1Path kPreference[] = {Sha1Path::ShaNi, Sha1Path::Avx2, Sha1Path::Ssse3,
                                    Sha1Path::Portable};

Sha1Path choose_best_path() {
  for (Sha1Path path : kPreference) {
    if (path_supported(path)) return path;
  }
  return Sha1Path::Portable;
}

Sha1Path best_path() {
  static const Sha1Path path = choose_best_path();
  return path;
}

CompressFn best_compress() {
  static const CompressFn fn = compress_for(best_path());
  return fn;
}

// One-shot digest: whole blocks straight from the input, the tail padded in a zeroed
// 128-byte scratch area (one final block for tails under 56 bytes, two otherwise).
Digest digest_with(CompressFn compress, std::span<const std::uint8_t> bytes) {
  std::uint32_t state[5];
  std::memcpy(state, kInit, sizeof state);
  const std::size_t whole = bytes.size() / 64;
  if (whole > 0) compress(state, bytes.data(), whole);
  const std::size_t tail = bytes.size() % 64;
  std::uint8_t scratch[128] = {};
  if (tail > 0) std::memcpy(scratch, bytes.data() + whole * 64, tail);
  scratch[tail] = 0x80;
  const std::size_t finalBlocks = tail < 56 ? 1 : 2;
  store_be64(scratch + finalBlocks * 64 - 8, static_cast<std::uint64_t>(bytes.size()) * 8);
  compress(state, scratch, finalBlocks);
  return to_digest(state);
}

// Zero blocks compressed from here, so that a run of zeros needs no buffer of its size.
constexpr std::size_t kZeroBlocks = 64;
constexpr std::uint8_t kZeros[kZeroBlocks * 64] = {};

}  // namespace

const char* sha1_path_name(Sha1Path path) {
  switch (path) {
    case Sha1Path::Portable:
      return "portable";
    case Sha1Path::Ssse3:
      return "ssse3";
    case Sha1Path::Avx2:
      return "avx2";
    case Sha1Path::ShaNi:
      return "sha-ni";
  }
  return "?";
}

std::vector<Sha1Path> sha1_supported_paths() {
  std::vector<Sha1Path> paths;
  for (Sha1Path path : {Sha1Path::Portable, Sha1Path::Ssse3, Sha1Path::Avx2, Sha1Path::ShaNi}) {
    if (path_supported(path)) paths.push_back(path);
  }
  return paths;
}

Sha1Path sha1_best_path() {
  return best_path();
}

Digest sha1_digest_on(Sha1Path path, std::span<const std::uint8_t> bytes) {
  return digest_with(path_supported(path) ? compress_for(path) : &compress_portable, bytes);
}

Sha1Stream::Sha1Stream() : compress_(best_compress()) {
  std::memcpy(state_, kInit, sizeof state_);
}

void Sha1Stream::update(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  total_ += n;
  if (buffered_ > 0) {
    const std::size_t take = n < 64 - buffered_ ? n : 64 - buffered_;
    std::memcpy(block_ + buffered_, p, take);
    buffered_ += take;
    p += take;
    n -= take;
    if (buffered_ < 64) return;
    compress_(state_, block_, 1);
    buffered_ = 0;
  }
  if (n >= 64) {
    compress_(state_, p, n / 64);
    p += n / 64 * 64;
    n %= 64;
  }
  if (n > 0) std::memcpy(block_, p, n);
  buffered_ = n;
}

void Sha1Stream::update_zeros(std::uint64_t count) {
  total_ += count;
  if (buffered_ > 0) {
    const std::size_t take =
        count < 64 - buffered_ ? static_cast<std::size_t>(count) : 64 - buffered_;
    std::memset(block_ + buffered_, 0, take);
    buffered_ += take;
    count -= take;
    if (buffered_ < 64) return;
    compress_(state_, block_, 1);
    buffered_ = 0;
  }
  std::uint64_t blocks = count / 64;
  while (blocks > 0) {
    const std::size_t now = blocks < kZeroBlocks ? static_cast<std::size_t>(blocks) : kZeroBlocks;
    compress_(state_, kZeros, now);
    blocks -= now;
  }
  buffered_ = static_cast<std::size_t>(count % 64);
  std::memset(block_, 0, buffered_);
}

Digest Sha1Stream::finish() {
  std::uint8_t scratch[128] = {};
  std::memcpy(scratch, block_, buffered_);
  scratch[buffered_] = 0x80;
  const std::size_t finalBlocks = buffered_ < 56 ? 1 : 2;
  store_be64(scratch + finalBlocks * 64 - 8, total_ * 8);
  compress_(state_, scratch, finalBlocks);
  return to_digest(state_);
}

}  // namespace sha1_detail

std::array<std::uint8_t, 20> sha1_digest(std::span<const std::uint8_t> bytes) {
  return sha1_detail::digest_with(sha1_detail::best_compress(), bytes);
}

}  // namespace zenthra
