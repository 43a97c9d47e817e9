/*
 * Builds archives in memory with write_zip and checks what zip_extract_member returns or throws
 * for them. The fixture makes one six-member archive afresh for each of its tests, so a test may
 * damage a copy or read the original freely. Successful calls are compared byte for byte. Failures
 * are compared as exact message text through error_of, which keeps three outcomes apart: the
 * archive cannot be opened, the member is not found, or the member is found but cannot be
 * extracted.
 */
#include "formats/zip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/error_of.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace zenthra {
namespace {

using testing::ZipMember;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// The fixed seed gives the same bytes on each run. Eight letters carry only three bits per byte,
// so deflate has something to shrink.
Bytes compressible(std::size_t n) {
  std::mt19937 rng(7);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>("ABCDEFGH"[rng() % 8]);
  return b;
}

// Drops the extracted bytes; only the text of the thrown error matters to the callers.
std::string error_of(const Bytes& archive, const std::string& name) {
  return testing::error_of([&] { zip_extract_member(archive, name); });
}

class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exe = compressible(100000);
    // The third value chooses deflate (true) or stored (false), and the fourth is the password,
    // empty for a plain member. The two empty members cover zero length under both methods.
    archive = testing::write_zip({
        {"Wow-64.exe", exe, true, ""},
        {"readme.txt", bytes_of("stored text"), false, ""},
        {"Data/enUS/Wow.mfil", bytes_of("server=x\n"), true, ""},
        {"empty.bin", {}, true, ""},
        {"empty-stored.bin", {}, false, ""},
        {"secret.bin", bytes_of("classified"), true, "password"},
    });
  }
  Bytes exe;
  Bytes archive;
};

TEST_F(ZipTest, ExtractsStoredDeflatedAndFolderMembers) {
  const Bytes before = archive;
  EXPECT_EQ(zip_extract_member(archive, "Wow-64.exe"), exe);
  EXPECT_EQ(zip_extract_member(archive, "readme.txt"), bytes_of("stored text"));
  EXPECT_EQ(zip_extract_member(archive, "Data/enUS/Wow.mfil"), bytes_of("server=x\n"));
  EXPECT_TRUE(zip_extract_member(archive, "empty.bin").empty());
  EXPECT_TRUE(zip_extract_member(archive, "empty-stored.bin").empty());
  EXPECT_EQ(archive, before);  // the input is only read
}

// A bare file name does not match a member in a folder, a backslash is not taken for a slash, and
// a trailing space counts. The message repeats the name as the caller spelled it.
TEST_F(ZipTest, LookupFoldsAsciiCaseOnWholePath) {
  EXPECT_EQ(zip_extract_member(archive, "WOW-64.EXE"), exe);
  EXPECT_EQ(zip_extract_member(archive, "data/ENUS/wow.MFIL"), bytes_of("server=x\n"));
  EXPECT_EQ(error_of(archive, "Wow.mfil"), "zip: member not found: Wow.mfil");
  EXPECT_EQ(error_of(archive, "enUS/Wow.mfil"), "zip: member not found: enUS/Wow.mfil");
  EXPECT_EQ(error_of(archive, "Data\\enUS\\Wow.mfil"),
            "zip: member not found: Data\\enUS\\Wow.mfil");
  EXPECT_EQ(error_of(archive, "Wow-64.exe "), "zip: member not found: Wow-64.exe ");
  EXPECT_EQ(error_of(archive, ""), "zip: member not found: ");
}

TEST_F(ZipTest, NonAsciiBytesCompareExactly) {
  // Latin-1 e-acute and E-acute: not folded into each other.
  const std::string lower = "caf\xE9.txt";
  const std::string upper = "CAF\xC9.TXT";
  const Bytes z = testing::write_zip({{lower, bytes_of("x"), false, ""}});
  // The ASCII letters around the byte still fold, so CAF finds caf as long as \xE9 itself is the
  // same.
  EXPECT_EQ(zip_extract_member(z, "CAF\xE9.TXT"), bytes_of("x"));
  EXPECT_EQ(error_of(z, upper), "zip: member not found: " + upper);
}

TEST_F(ZipTest, EncryptedMemberIsRefused) {
  // The name is found, so the failure is the extraction message, the same one that damaged data
  // gives.
  EXPECT_EQ(error_of(archive, "secret.bin"), "zip: extract failed: secret.bin");
  // The archive stays usable afterwards.
  EXPECT_EQ(zip_extract_member(archive, "readme.txt"), bytes_of("stored text"));
}

// Offsets of the CRC-32 fields of `name` in the local and the central header.
std::vector<std::size_t> crc_fields(const Bytes& z, const std::string& name) {
  std::vector<std::size_t> at;
  // Stopping 46 bytes before the end keeps the fixed-field reads inside the buffer for both header
  // kinds. No local header is lost by this, since the central directory comes after it.
  for (std::size_t i = 0; i + 46 <= z.size(); ++i) {
    const bool local = std::memcmp(&z[i], "PK\x03\x04", 4) == 0;
    const bool central = std::memcmp(&z[i], "PK\x01\x02", 4) == 0;
    if (!local && !central) continue;
    const std::size_t nameAt = i + (local ? 30 : 46);
    // Little-endian 16-bit length; the shift binds tighter than the OR. Bytes 0x0A 0x00 give 10,
    // the length of "readme.txt".
    const std::size_t nameLen = z[i + (local ? 26 : 28)] | z[i + (local ? 27 : 29)] << 8;
    // Matching the name also weeds out a signature that turns up by chance inside compressed data.
    if (nameLen == name.size() && nameAt + nameLen <= z.size() &&
        std::memcmp(&z[nameAt], name.data(), nameLen) == 0) {
      at.push_back(i + (local ? 14 : 16));
    }
  }
  return at;
}

TEST_F(ZipTest, DamagedDataOrCrcIsDetected) {
  for (const char* name : {"Wow-64.exe", "readme.txt"}) {
    Bytes z = archive;
    const auto fields = crc_fields(z, name);
    ASSERT_EQ(fields.size(), 2u) << name;
    // Both copies get the same flip, so the headers still agree and only a CRC computed from the
    // data can reveal the mismatch.
    for (std::size_t at : fields) z[at] ^= 0x01;
    EXPECT_EQ(error_of(z, name), std::string("zip: extract failed: ") + name);
    EXPECT_EQ(zip_extract_member(z, "Data/enUS/Wow.mfil"), bytes_of("server=x\n"));
  }
  // A changed byte in the stored member's data, CRC left alone.
  Bytes z = archive;
  const std::string text = "stored text";
  // Stored data lies in the archive verbatim, so the text can be searched for. Flipping 0x20 turns
  // its first letter from 's' to 'S' and leaves the length alone.
  auto it = std::search(z.begin(), z.end(), text.begin(), text.end());
  ASSERT_NE(it, z.end());
  *it ^= 0x20;
  EXPECT_EQ(error_of(z, "readme.txt"), "zip: extract failed: readme.txt");
}

TEST_F(ZipTest, ShortOrGarbageInputCannotBeOpened) {
  EXPECT_EQ(error_of({}, "x"), "zip: cannot open archive");
  // An end-of-central-directory record alone is an empty archive, 22 bytes.
  Bytes eocd(22, 0);
  std::memcpy(eocd.data(), "PK\x05\x06", 4);
  // The error is now about the member, which shows that opening succeeded.
  EXPECT_EQ(error_of(eocd, "x"), "zip: member not found: x");
  EXPECT_EQ(error_of(Bytes(eocd.begin(), eocd.begin() + 21), "x"), "zip: cannot open archive");
  EXPECT_EQ(error_of(bytes_of(std::string(4096, 'z')), "x"), "zip: cannot open archive");
  // Cut off before the central directory.
  EXPECT_EQ(error_of(Bytes(archive.begin(), archive.begin() + archive.size() / 2), "readme.txt"),
            "zip: cannot open archive");
}

// Reading a large member in between must not change what a second read of the small one returns.
TEST_F(ZipTest, MembersInTurnMatchMembersAlone) {
  const Bytes a = zip_extract_member(archive, "readme.txt");
  const Bytes b = zip_extract_member(archive, "Wow-64.exe");
  const Bytes c = zip_extract_member(archive, "readme.txt");
  EXPECT_EQ(a, c);
  EXPECT_EQ(b, exe);
}

// Sends an archive through a real file and back, to show that the file form holds what the
// in-memory reader expects.
TEST(ZipWriter, WritesFilesToo) {
  testing::TempDir dir;
  const std::string path = dir.file("installer.zip");
  testing::write_zip_file(path, {{"a/b.txt", bytes_of("hello"), true, ""}});
  const std::string raw = testing::slurp(path);
  EXPECT_EQ(zip_extract_member(bytes_of(raw), "a/b.txt"), bytes_of("hello"));
}

}  // namespace
}  // namespace zenthra
