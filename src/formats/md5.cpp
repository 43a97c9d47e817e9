/*
 * Computes an MD5 digest in one pass over memory. md5_hex holds four state words that compress
 * updates in place, first for the whole blocks of the input and then for one or two padded blocks
 * that carry the tail and the bit length. Blocks must go through in order, since each starts from
 * the state the previous one left. Calls share only constant tables, so they can run concurrently.
 */
#include "formats/md5.h"

#include <cstring>

namespace zenthra {
namespace {

// clang-format off
constexpr std::uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// clang-format on

inline std::uint32_t rotl(std::uint32_t x, int c) {
  // c must stay within 1 to 31, because a shift by 32 is undefined; the steps below use 4 to 23.
  return (x << c) | (x >> (32 - c));
}

// Assembling the word byte by byte gives the same value on any host byte order and needs no
// alignment of p.
inline std::uint32_t load_le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

// The four rounds fully unrolled; constants and shifts as RFC 1321 gives them.
// The message word and constant are added first: they do not depend on the previous
// step, so the processor can add them while f is still being computed.
#define ZMD5_STEP(f, a, b, c, d, k, s, i) \
  a += m[k] + kT[i];                      \
  a += f(b, c, d);                        \
  a = b + rotl(a, s)

inline std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  // Picks y where a bit of x is 1 and z where it is 0, without needing ~x: z ^ (y ^ z) is y, and z
  // ^ 0 is z.
  return z ^ (x & (y ^ z));
}
// (x & z) and (y & ~z) never share a set bit, so their sum equals their union; two
// independent terms shorten the dependency chain.
inline std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return (x & z) + (y & ~z);
}
inline std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return x ^ y ^ z;
}
inline std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return y ^ (x | ~z);
}

// Reads exactly 64 bytes at block, so the caller must have that many there. The working copies a
// to d are added back to the old state at the end, which chains the blocks.
void compress(std::uint32_t state[4], const std::uint8_t* block) {
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = load_le32(block + 4 * i);
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  // clang-format off
  ZMD5_STEP(F, a, b, c, d, 0, 7, 0);   ZMD5_STEP(F, d, a, b, c, 1, 12, 1);
  // The arguments rotate instead of the values: a, d, c and b are rewritten in turn, so after four
  // steps each name is back in its role. Each step reads the result of the one before, so their
  // order is fixed.
  ZMD5_STEP(F, c, d, a, b, 2, 17, 2);  ZMD5_STEP(F, b, c, d, a, 3, 22, 3);
  ZMD5_STEP(F, a, b, c, d, 4, 7, 4);   ZMD5_STEP(F, d, a, b, c, 5, 12, 5);
  ZMD5_STEP(F, c, d, a, b, 6, 17, 6);  ZMD5_STEP(F, b, c, d, a, 7, 22, 7);
  ZMD5_STEP(F, a, b, c, d, 8, 7, 8);   ZMD5_STEP(F, d, a, b, c, 9, 12, 9);
  ZMD5_STEP(F, c, d, a, b, 10, 17, 10); ZMD5_STEP(F, b, c, d, a, 11, 22, 11);
  ZMD5_STEP(F, a, b, c, d, 12, 7, 12); ZMD5_STEP(F, d, a, b, c, 13, 12, 13);
  ZMD5_STEP(F, c, d, a, b, 14, 17, 14); ZMD5_STEP(F, b, c, d, a, 15, 22, 15);

  // The second round takes message word (5 * i + 1) mod 16: step 16 reads 1, step 17 reads 6, step
  // 19 wraps to 0.
  ZMD5_STEP(G, a, b, c, d, 1, 5, 16);  ZMD5_STEP(G, d, a, b, c, 6, 9, 17);
  ZMD5_STEP(G, c, d, a, b, 11, 14, 18); ZMD5_STEP(G, b, c, d, a, 0, 20, 19);
  ZMD5_STEP(G, a, b, c, d, 5, 5, 20);  ZMD5_STEP(G, d, a, b, c, 10, 9, 21);
  ZMD5_STEP(G, c, d, a, b, 15, 14, 22); ZMD5_STEP(G, b, c, d, a, 4, 20, 23);
  ZMD5_STEP(G, a, b, c, d, 9, 5, 24);  ZMD5_STEP(G, d, a, b, c, 14, 9, 25);
  ZMD5_STEP(G, c, d, a, b, 3, 14, 26); ZMD5_STEP(G, b, c, d, a, 8, 20, 27);
  ZMD5_STEP(G, a, b, c, d, 13, 5, 28); ZMD5_STEP(G, d, a, b, c, 2, 9, 29);
  ZMD5_STEP(G, c, d, a, b, 7, 14, 30); ZMD5_STEP(G, b, c, d, a, 12, 20, 31);

  // Here the word is (3 * i + 5) mod 16, so step 32 reads 5 and step 36 wraps to 1.
  ZMD5_STEP(H, a, b, c, d, 5, 4, 32);  ZMD5_STEP(H, d, a, b, c, 8, 11, 33);
  ZMD5_STEP(H, c, d, a, b, 11, 16, 34); ZMD5_STEP(H, b, c, d, a, 14, 23, 35);
  ZMD5_STEP(H, a, b, c, d, 1, 4, 36);  ZMD5_STEP(H, d, a, b, c, 4, 11, 37);
  ZMD5_STEP(H, c, d, a, b, 7, 16, 38); ZMD5_STEP(H, b, c, d, a, 10, 23, 39);
  ZMD5_STEP(H, a, b, c, d, 13, 4, 40); ZMD5_STEP(H, d, a, b, c, 0, 11, 41);
  ZMD5_STEP(H, c, d, a, b, 3, 16, 42); ZMD5_STEP(H, b, c, d, a, 6, 23, 43);
  ZMD5_STEP(H, a, b, c, d, 9, 4, 44);  ZMD5_STEP(H, d, a, b, c, 12, 11, 45);
  ZMD5_STEP(H, c, d, a, b, 15, 16, 46); ZMD5_STEP(H, b, c, d, a, 2, 23, 47);

  // The last round uses 7 * i mod 16: 0, 7, 14, then 21 wraps to 5.
  ZMD5_STEP(I, a, b, c, d, 0, 6, 48);  ZMD5_STEP(I, d, a, b, c, 7, 10, 49);
  ZMD5_STEP(I, c, d, a, b, 14, 15, 50); ZMD5_STEP(I, b, c, d, a, 5, 21, 51);
  ZMD5_STEP(I, a, b, c, d, 12, 6, 52); ZMD5_STEP(I, d, a, b, c, 3, 10, 53);
  ZMD5_STEP(I, c, d, a, b, 10, 15, 54); ZMD5_STEP(I, b, c, d, a, 1, 21, 55);
  ZMD5_STEP(I, a, b, c, d, 8, 6, 56);  ZMD5_STEP(I, d, a, b, c, 15, 10, 57);
  ZMD5_STEP(I, c, d, a, b, 6, 15, 58); ZMD5_STEP(I, b, c, d, a, 13, 21, 59);
  ZMD5_STEP(I, a, b, c, d, 4, 6, 60);  ZMD5_STEP(I, d, a, b, c, 11, 10, 61);
  ZMD5_STEP(I, c, d, a, b, 2, 15, 62); ZMD5_STEP(I, b, c, d, a, 9, 21, 63);
  // clang-format on

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

#undef ZMD5_STEP

}  // namespace

std::string md5_hex(std::span<const std::uint8_t> bytes) {
  std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

  const std::size_t full = bytes.size() / 64;
  const std::uint8_t* p = bytes.data();
  for (std::size_t i = 0; i < full; ++i) compress(state, p + 64 * i);

  const std::size_t tail = bytes.size() % 64;
  std::uint8_t scratch[128] = {};
  // Empty input may come with a null pointer, which memcpy must not be given even for zero bytes.
  if (tail) std::memcpy(scratch, p + 64 * full, tail);
  scratch[tail] = 0x80;
  const std::uint64_t bits = std::uint64_t(bytes.size()) * 8u;
  // The 0x80 byte and the 8 length bytes must fit behind the tail. A tail of 55 puts 0x80 at 55
  // and the length at 56 to 63, filling one block; a tail of 56 leaves no room, so the length
  // moves to 120 and a second block is compressed.
  const std::size_t lengthAt = tail < 56 ? 56 : 120;
  for (int i = 0; i < 8; ++i) scratch[lengthAt + i] = std::uint8_t(bits >> (8 * i));
  compress(state, scratch);
  if (tail >= 56) compress(state, scratch + 64);

  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(32);
  for (std::uint32_t word : state) {
    for (int i = 0; i < 4; ++i) {
      // The low byte of each word comes first: 0x67452301 would print as "01234567".
      const std::uint8_t b = std::uint8_t(word >> (8 * i));
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  return out;
}

std::string md5_hex(std::string_view text) {
  return md5_hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                               text.size()));
}

}  // namespace zenthra
