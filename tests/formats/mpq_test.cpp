#include "formats/mpq.h"

#include <StormLib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "formats/ptch.h"
#include "support/bzip2_stream.h"
#include "support/error_of.h"
#include "support/keep_stdin.h"
#include "support/mpq_writer.h"
#include "support/ptch_encoder.h"
#include "support/temp_dir.h"

namespace zenthra {
namespace {

using testing::bzip2_stream;
using testing::damaged_mpq_sector;
using testing::error_of;
using testing::MpqCompression;
using testing::MpqEntry;
using testing::SectorDamage;
using Bytes = std::vector<std::uint8_t>;

Bytes pattern(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng() % 16);  // compressible
  return b;
}

Bytes noise(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());  // incompressible
  return b;
}

// Runs of 97 equal letters: bzip2's first step shortens them to a block of a few
// hundred bytes.
Bytes letter_runs(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>('a' + (i / 97) % 26);
  return b;
}

class MpqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = pattern(70000, 1);
    target = base;
    target.insert(target.begin() + 1000, {1, 2, 3, 4, 5});
    target[50000] ^= 0xFF;
    patch = testing::encode_ptch(base, target);
    path = dir.file("wow-update.MPQ");
    testing::write_mpq(path, {
                                 {"empty.txt", {}, true},
                                 {"a.bin", pattern(65535, 2), true},
                                 {"b.bin", pattern(65536, 3), false},
                                 {"c.bin", pattern(65537, 4), true},
                                 {"Data\\enUS\\deep\\file.dbc", pattern(300, 5), true},
                                 {"base\\Wow.exe", patch, true},
                                 {"base\\Wow-stored.exe", patch, false},
                             });
  }
  testing::TempDir dir;
  Bytes base, target, patch;
  std::string path;
};

TEST_F(MpqTest, ReadsWholeFilesAroundTheBlockSize) {
  MpqArchive archive = mpq_open(path);
  EXPECT_TRUE(mpq_read_file(archive, "empty.txt").empty());
  EXPECT_EQ(mpq_read_file(archive, "a.bin"), pattern(65535, 2));
  EXPECT_EQ(mpq_read_file(archive, "b.bin"), pattern(65536, 3));
  EXPECT_EQ(mpq_read_file(archive, "c.bin"), pattern(65537, 4));
  EXPECT_EQ(mpq_read_file(archive, "Data\\enUS\\deep\\file.dbc"), pattern(300, 5));
}

// A zero-run PTCH in a compressed and in a stored entry: StormLib recognises the PTCH
// header on the first write, marks the entry as a patch and reports the patched size;
// read back from the archive alone, the entry is the raw PTCH data.
TEST_F(MpqTest, PatchEntryComesBackAsRawPtch) {
  MpqArchive archive = mpq_open(path);
  for (const auto& [name, expected] :
       {std::pair<std::string, const Bytes*>{"base\\Wow.exe", &patch},
        {"base\\Wow-stored.exe", &patch}}) {
    const Bytes raw = mpq_read_file(archive, name);
    EXPECT_EQ(raw, *expected) << name;
    ASSERT_GE(raw.size(), 4u);
    EXPECT_EQ(std::memcmp(raw.data(), "PTCH", 4), 0);
    EXPECT_EQ(apply_ptch(base, raw), target);

    HANDLE file = nullptr;
    ASSERT_TRUE(SFileOpenFileEx(archive.handle(), name.c_str(), 0, &file));
    DWORD high = 0;
    EXPECT_EQ(SFileGetFileSize(file, &high), target.size()) << name;
    DWORD flags = 0;
    EXPECT_TRUE(SFileGetFileInfo(file, SFileInfoFlags, &flags, sizeof(flags), nullptr));
    EXPECT_NE(flags & MPQ_FILE_PATCH_FILE, 0u) << name;
    SFileCloseFile(file);
  }
}

// A PTCH whose BSDIFF40 block is stored as is (not zero-run encoded): StormLib once
// gave such an entry the patched size 0 and read it back as 0 bytes.
TEST_F(MpqTest, StoredFormPatchEntryComesBackWhole) {
  const Bytes stored = testing::encode_ptch(base, target, testing::PtchForm::Stored);
  const std::string storedPath = dir.file("stored-form.MPQ");
  testing::write_mpq(storedPath, {{"packed", stored, true}, {"plain", stored, false}});
  MpqArchive archive = mpq_open(storedPath);
  for (const char* name : {"packed", "plain"}) {
    const Bytes raw = mpq_read_file(archive, name);
    EXPECT_EQ(raw, stored) << name;
    EXPECT_EQ(apply_ptch(base, raw), target) << name;
    HANDLE file = nullptr;
    ASSERT_TRUE(SFileOpenFileEx(archive.handle(), name, 0, &file));
    EXPECT_EQ(SFileGetFileSize(file, nullptr), target.size()) << name;
    SFileCloseFile(file);
  }
}

TEST_F(MpqTest, MissingNamesAndArchives) {
  MpqArchive archive = mpq_open(path);
  EXPECT_EQ(error_of([&] { mpq_read_file(archive, "Data\\nothing.txt"); }),
            "file not found in MPQ: Data\\nothing.txt");
  EXPECT_EQ(error_of([&] { mpq_read_file(archive, "file.dbc"); }),
            "file not found in MPQ: file.dbc");
  // Still usable after a failure.
  EXPECT_EQ(mpq_read_file(archive, "a.bin"), pattern(65535, 2));

  const std::string missing = dir.file("no such.MPQ");
  {
    testing::KeepStdin keepStdin;  // StormLib closes descriptor 0 on a missing path
    EXPECT_EQ(error_of([&] { mpq_open(missing); }), "SFileOpenArchive failed: " + missing);
  }
  const std::string text = dir.file("not-an.MPQ");
  testing::spit(text, std::string(100000, 'x'));
  EXPECT_EQ(error_of([&] { mpq_open(text); }), "SFileOpenArchive failed: " + text);
  const std::string empty = dir.file("empty.MPQ");
  testing::spit(empty, "");
  EXPECT_EQ(error_of([&] { mpq_open(empty); }), "SFileOpenArchive failed: " + empty);
}

// Downloaded archives are named by path texts like every other file ("\\" separates
// folders on every platform); a message keeps the path as the caller wrote it.
TEST_F(MpqTest, BackslashSeparatesFoldersOfTheArchivePath) {
  std::filesystem::create_directories(dir.path() / "Data" / "sub");
  testing::write_mpq(dir.file("Data/sub/x.MPQ"), {{"f.txt", Bytes{'o', 'k'}, true}});
  MpqArchive archive = mpq_open(dir.file("Data\\sub\\x.MPQ"));
  EXPECT_EQ(mpq_read_file(archive, "f.txt"), (Bytes{'o', 'k'}));

  const std::string missing = dir.file("Data\\sub\\y.MPQ");
  testing::KeepStdin keepStdin;
  EXPECT_EQ(error_of([&] { mpq_open(missing); }), "SFileOpenArchive failed: " + missing);
}

TEST_F(MpqTest, ArchiveMovesAndCloses) {
  MpqArchive a = mpq_open(path);
  void* h = a.handle();
  MpqArchive b = std::move(a);
  EXPECT_EQ(a.handle(), nullptr);
  EXPECT_EQ(b.handle(), h);
  MpqArchive c = mpq_open(path);
  c = std::move(b);  // closes c's own archive
  EXPECT_EQ(c.handle(), h);
  EXPECT_EQ(mpq_read_file(c, "c.bin"), pattern(65537, 4));
}

// Archives that fuzzing StormLib through mpq_open and mpq_read_file turned up, each
// showing a fault since fixed in StormLib (a crash, an overflow, an abort, a hang or a
// huge allocation) or a size the reader must not trust: fuzz/corpus/mpq/crash-*.
std::filesystem::path fuzz_reproducer(const std::string& name) {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" /
         "corpus" / "mpq" / name;
}

std::vector<std::string> names_in(HANDLE mpq) {
  std::vector<std::string> names;
  SFILE_FIND_DATA found;
  HANDLE find = SFileFindFirstFile(mpq, "*", &found, nullptr);
  if (find != nullptr) {
    do {
      names.emplace_back(found.cFileName);
    } while (SFileFindNextFile(find, &found));
    SFileFindClose(find);
  }
  return names;
}

// Every reproducer ends in the reader's own messages or in bytes read, never in a
// crash or hang, and nothing read reserves more than its stored bytes can hold.
TEST(MpqHostileTest, FuzzReproducersEndInTheReadersOwnErrors) {
  const struct {
    const char* name;
    bool opens;
  } cases[] = {
      {"crash-sector-size-shift", false},
      {"crash-hash-table-size", false},
      {"crash-table-decrypt-hang", false},
      {"crash-user-data-search-hang", false},
      {"crash-misaligned-pe-header", false},
      {"crash-cut-table-hi-block-assert", false},
      {"crash-het-version-assert", true},
      {"crash-bet-version-assert", true},
      {"crash-adpcm-shift", true},
      {"crash-single-unit-claimed-size", true},
      {"crash-listfile-claimed-size", true},
      {"crash-reported-size-reservation", true},
      {"crash-attributes-claimed-size", true},
      {"crash-v1-lzma-mask-assert", true},
      {"crash-het-name-hash-bits", true},
      {"crash-bet-entry-count", true},
      {"crash-table-offset-past-end-leak", false},
      {"crash-stored-single-unit-decrypt", true},
      {"crash-het-index-one-past-table", true},
      {"crash-bzip2-32767-selectors", true},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".MPQ");
    std::filesystem::copy_file(fuzz_reproducer(c.name), path);
    const std::uint64_t archiveSize = std::filesystem::file_size(path);
    if (!c.opens) {
      EXPECT_EQ(error_of([&] { mpq_open(path); }), "SFileOpenArchive failed: " + path);
      continue;
    }
    MpqArchive archive = mpq_open(path);
    for (const std::string& name : names_in(archive.handle())) {
      try {
        const Bytes bytes = mpq_read_file(archive, name);
        EXPECT_LE(bytes.capacity(), std::max<std::uint64_t>(bytes.size(), archiveSize * 1032))
            << name;
      } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_TRUE(what == "file not found in MPQ: " + name ||
                    what == "cannot open file in MPQ: " + name ||
                    what == "cannot read file in MPQ: " + name ||
                    what == "SFileGetFileSize failed: " + name)
            << what;
      }
    }
  }
}

// A patch entry reports the size of the file it patches, which a crafted entry sets
// to gigabytes; the reader reserves no more than the raw patch can be. Here a sound
// patch whose BSDIFF40 header claims 2.75 GiB, compressed and stored (the fuzzed
// crash-reported-size-reservation has such an entry, but damaged data, which ends in the
// reader's error). Files whose size StormLib reports truly are reserved exactly once.
TEST(MpqHostileTest, ReservesNoMoreThanTheStoredBytesCanHold) {
  testing::TempDir dir;
  const Bytes base = pattern(3000, 10);
  Bytes target = base;
  target[100] ^= 1;
  Bytes claims = testing::encode_ptch(base, target, testing::PtchForm::Stored);
  const auto header =
      std::search(claims.begin(), claims.end(), std::begin("BSDIFF40"), std::end("BSDIFF40") - 1);
  ASSERT_NE(header, claims.end());
  const std::uint64_t claimed = 0xB0000000;
  for (int i = 0; i < 8; ++i) header[24 + i] = static_cast<std::uint8_t>(claimed >> (8 * i));
  const std::string path = dir.file("reported.MPQ");
  testing::write_mpq(path, {{"packed.exe", claims, true}, {"stored.exe", claims, false}});
  MpqArchive archive = mpq_open(path);
  for (const char* name : {"packed.exe", "stored.exe"}) {
    SCOPED_TRACE(name);
    HANDLE file = nullptr;
    ASSERT_TRUE(SFileOpenFileEx(archive.handle(), name, 0, &file));
    const DWORD reported = SFileGetFileSize(file, nullptr);
    DWORD stored = 0;
    EXPECT_TRUE(SFileGetFileInfo(file, SFileInfoCompressedSize, &stored, sizeof(stored), nullptr));
    SFileCloseFile(file);
    EXPECT_EQ(reported, claimed);
    const Bytes bytes = mpq_read_file(archive, name);
    EXPECT_EQ(bytes, claims);
    EXPECT_LE(bytes.capacity(), std::uint64_t{stored} * 1032);
  }

  const std::string honest = dir.file("honest.MPQ");
  testing::write_mpq(honest, {{"packed.bin", pattern(200000, 6), true},
                              {"stored.bin", pattern(100000, 7), false}});
  MpqArchive good = mpq_open(honest);
  for (const char* name : {"packed.bin", "stored.bin"}) {
    const Bytes b = mpq_read_file(good, name);
    EXPECT_EQ(b.capacity(), b.size()) << name;
  }
}

// Crafted and damaged compressed sectors, each in place of the one sector of an entry of
// 8000 bytes (written as noise, which StormLib stores as it is, leaving room). A bzip2
// block may declare up to 32767 Huffman selectors while it uses one per 50 symbols;
// bzip2 before 1.0.8 stored all of them in its table of 18002 (CVE-2019-12900), which
// UBSan reports and a release build passes over. The block decodes whole. A bzip2
// stream cut in half and a zlib stream whose header names no known method end in the
// reader's own error; neither comes back as bytes. Formats 1 and 4 decompress sectors
// through different StormLib paths.
TEST(MpqHostileTest, CraftedAndDamagedSectors) {
  const Bytes runs = letter_runs(8000);
  Bytes selectors = bzip2_stream(runs, 32767);
  selectors.insert(selectors.begin(), static_cast<std::uint8_t>(MpqCompression::Bzip2));
  const Bytes text = pattern(8000, 8);
  const Bytes cutBzip2 = damaged_mpq_sector(text, SectorDamage::CutBzip2);
  const Bytes badZlibHeader = damaged_mpq_sector(text, SectorDamage::BadZlibHeader);

  const struct {
    const char* what;
    const Bytes& sector;
    const Bytes* whole;  // the content read back, or null for the reader's error
  } cases[] = {
      {"bzip2 block declaring 32767 selectors", selectors, &runs},
      {"bzip2 stream cut in half", cutBzip2, nullptr},
      {"zlib stream with a damaged header", badZlibHeader, nullptr},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    for (const int version : {1, 4}) {
      SCOPED_TRACE(std::string(c.what) + ", format " + std::to_string(version));
      const std::string path = dir.file("sector-v" + std::to_string(version) + ".MPQ");
      testing::write_mpq(path, {{"Data\\file.bin", noise(8000, 9), true}}, {version, 8192});
      testing::replace_mpq_last_sector(path, "Data\\file.bin", c.sector);
      MpqArchive archive = mpq_open(path);
      if (c.whole != nullptr) {
        EXPECT_EQ(mpq_read_file(archive, "Data\\file.bin"), *c.whole);
      } else {
        EXPECT_EQ(error_of([&] { mpq_read_file(archive, "Data\\file.bin"); }),
                  "cannot read file in MPQ: Data\\file.bin");
      }
    }
  }
}

}  // namespace
}  // namespace zenthra
