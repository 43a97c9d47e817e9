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

bool cpu_has_sha() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const bool sha = (b >> 29) & 1;
  return ssse3 && sse41 && sha;
}

#endif  // ZENTHRA_SHA1_X86

CompressFn fast_compress() {
#if ZENTHRA_SHA1_X86
  static const CompressFn fn = cpu_has_sha() ? &compress_shani : nullptr;
  return fn;
#else
  return nullptr;
#endif
}

CompressFn best_compress() {
  const CompressFn fast = fast_compress();
  return fast != nullptr ? fast : &compress_portable;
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

bool sha1_has_fast_path() {
  return fast_compress() != nullptr;
}

Digest sha1_digest_portable(std::span<const std::uint8_t> bytes) {
  return digest_with(&compress_portable, bytes);
}

Digest sha1_digest_fast(std::span<const std::uint8_t> bytes) {
  return digest_with(best_compress(), bytes);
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
