/*
 * Checks the MD5 code against known digests, at the lengths where padding changes shape, and for
 * agreement between its text and byte inputs. Digests are compared as exact strings, so upper-case
 * output is part of what every test here requires.
 */
#include "formats/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace zenthra {
namespace {

TEST(Md5, Rfc1321Vectors) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const Case& c : cases) EXPECT_EQ(md5_hex(c.input), c.digest) << c.input;
}

// Tails of 55, 56, 63, 64 and 65 bytes cross the padding boundaries (one or two
// final blocks). Digests from the reference implementation (md5sum).
TEST(Md5, PaddingBoundaries) {
  // Padding needs at least 9 bytes, one marker and an 8-byte length: 55 + 9 fills one 64-byte
  // block exactly, while 56 spills into a second.
  struct Case {
    std::size_t length;
    const char* digest;
  } cases[] = {
      {55, "EF1772B6DFF9A122358552954AD0DF65"}, {56, "3B0C8AC703F828B04C6C197006D17218"},
      {63, "B06521F39153D618550606BE297466D5"}, {64, "014842D480B571495A4A0363793F7367"},
      {65, "C743A45E0D2E6A95CB859ADAE0248435"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(md5_hex(std::string(c.length, 'a')), c.digest) << c.length;
  }
}

TEST(Md5, SpanAndTextAgreeAndAreUpperCase) {
  // Bytes of 0xFF are negative where char is signed, so both routes must treat them as unsigned. A
  // length of 1000 covers 15 full blocks and 40 left over.
  const std::string text(1000, '\xFF');
  const std::string viaText = md5_hex(text);
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  EXPECT_EQ(md5_hex(bytes), viaText);
  EXPECT_EQ(viaText.find_first_of("abcdef"), std::string::npos);
}

}  // namespace
}  // namespace zenthra
