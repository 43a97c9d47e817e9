#include "torrent/sha1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "torrent/sha1_detail.h"

namespace zenthra {
namespace {

using sha1_detail::Digest;
using sha1_detail::Sha1Path;

std::string hex(const Digest& d) {
  std::string out;
  char buf[3];
  for (std::uint8_t b : d) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

// Bytes (31 i + 7) mod 256: every value, no run a broken schedule could hide in.
std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return v;
}

// FIPS 180 vectors, and tails around the one/two final block boundary (reference
// digests from Python's hashlib), through the public routine and every path this
// processor can run.
TEST(Sha1, KnownDigestsOnEveryPath) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> input;
    const char* digest;
  };
  auto text = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  const std::vector<Case> cases = {
      {"empty", {}, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", text("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"448-bit", text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"896-bit",
       text("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnop"
            "qrlmnopqrsmnopqrstnopqrstu"),
       "a49b2446a02c645bf419f995b67091253a04a259"},
      {"million a", std::vector<std::uint8_t>(1000000, 'a'),
       "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"55", pattern(55), "749bbefb28edc4638b28b2b9a9e03ab9a4032b90"},
      {"56", pattern(56), "a5b6e9c29d201c774753ff8e7fb64931656f5e63"},
      {"63", pattern(63), "d1a454409359fc372b4d22b3cea6488d6ba1be00"},
      {"64", pattern(64), "39a0d8b645ad85f1f976731ed112ac9455e28b78"},
      {"65", pattern(65), "d0c96e18890114a14716e9686528d2e3fdba8d9e"},
      {"119", pattern(119), "562ecf8a430f8e1056e3619bae33628e9a1d0a4e"},
      {"120", pattern(120), "353f6d2bf0e91aa91b74a2e0b3f297510f7d825f"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(sha1_digest(c.input)), c.digest) << c.name;
    for (const Sha1Path path : sha1_detail::sha1_supported_paths()) {
      EXPECT_EQ(hex(sha1_detail::sha1_digest_on(path, c.input)), c.digest)
          << c.name << " on " << sha1_detail::sha1_path_name(path);
    }
  }
}

// The paths the processor supports, portable first, and the one in use among them.
TEST(Sha1, SupportedPaths) {
  const std::vector<Sha1Path> paths = sha1_detail::sha1_supported_paths();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front(), Sha1Path::Portable);
  EXPECT_NE(std::find(paths.begin(), paths.end(), sha1_detail::sha1_best_path()), paths.end());
  std::string names;
  for (const Sha1Path path : paths) names += std::string(" ") + sha1_detail::sha1_path_name(path);
  std::printf("SHA-1 paths on this processor:%s (in use: %s)\n", names.c_str(),
              sha1_detail::sha1_path_name(sha1_detail::sha1_best_path()));
}

// xorshift bytes: no structure a wrong schedule could agree with by chance.
std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint64_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::uint8_t& b : v) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return v;
}

// Every length up to a few blocks (one to five blocks with the padding, so both an even
// and an odd number for the two-block routine), from an aligned and a misaligned start,
// and a few large buffers: each path against the portable one.
TEST(Sha1, EveryPathMatchesPortable) {
  const std::vector<std::uint8_t> data = random_bytes(4 * 64 + 2, 1);
  std::vector<std::vector<std::uint8_t>> large;
  for (std::size_t n :
       {std::size_t{4096 + 55}, (std::size_t{1} << 20) + 64 * 3 + 9, std::size_t{3} << 20}) {
    large.push_back(random_bytes(n, n));
  }
  for (const Sha1Path path : sha1_detail::sha1_supported_paths()) {
    if (path == Sha1Path::Portable) continue;
    const char* name = sha1_detail::sha1_path_name(path);
    for (std::size_t start : {0, 1}) {
      for (std::size_t n = 0; n + start <= 4 * 64 + 1 + start; ++n) {
        const std::span<const std::uint8_t> part(data.data() + start, n);
        EXPECT_EQ(sha1_detail::sha1_digest_on(path, part),
                  sha1_detail::sha1_digest_on(Sha1Path::Portable, part))
            << name << ", " << n << " bytes from " << start;
      }
    }
    for (const auto& buffer : large) {
      EXPECT_EQ(sha1_detail::sha1_digest_on(path, buffer),
                sha1_detail::sha1_digest_on(Sha1Path::Portable, buffer))
          << name << ", " << buffer.size() << " bytes";
    }
  }
}

// The stream fed a tail and a run of zeros gives the digest of the materialised bytes,
// whatever the split (inside a block, on a boundary, across the internal zero chunk).
TEST(Sha1, StreamWithZeroRunMatchesOneShot) {
  const std::vector<std::uint8_t> data = pattern(200);
  for (std::size_t tail : {0, 1, 55, 56, 63, 64, 65, 130, 200}) {
    for (std::uint64_t zeros : {0, 1, 8, 63, 64, 120, 4096, 5000}) {
      std::vector<std::uint8_t> whole(data.begin(), data.begin() + tail);
      whole.resize(tail + zeros, 0);
      sha1_detail::Sha1Stream stream;
      stream.update(std::span<const std::uint8_t>(data.data(), tail));
      stream.update_zeros(zeros);
      EXPECT_EQ(stream.finish(), sha1_digest(whole)) << tail << " + " << zeros;
    }
  }
}

TEST(Sha1, StreamFedInPiecesMatchesOneShot) {
  const std::vector<std::uint8_t> data = pattern(1000);
  for (std::size_t step : {1, 7, 64, 100, 999}) {
    sha1_detail::Sha1Stream stream;
    for (std::size_t at = 0; at < data.size(); at += step) {
      stream.update(
          std::span<const std::uint8_t>(data).subspan(at, std::min(step, data.size() - at)));
    }
    EXPECT_EQ(stream.finish(), sha1_digest(data)) << step;
  }
}

}  // namespace
}  // namespace zenthra
