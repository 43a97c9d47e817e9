// MPQ archives written by Debian's smpq (StormLib 9.22), read back with mpq_read_file:
// every format version smpq writes, each compression alone and combined, sector-based
// and single-unit (-U), archives built up with -a, many small files, highly compressible
// files. smpq's own extraction is the reference: what smpq reads back, the reader must
// return byte for byte; where smpq cannot read its own output, the reader must end in
// its own error or in bytes that differ (which the pipeline's digest check rejects),
// never in a crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/mpq.h"
#include "support/error_of.h"
#include "support/real_tools.h"
#include "support/temp_dir.h"

namespace zenthra {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::error_of;
using testing::read_bytes;
using testing::run_tool;
using testing::run_tool_ok;
using testing::TempDir;
using testing::write_bytes;

// Inputs: a piece of a real binary (few zero runs, as compressed data needs them),
// text, zeros, and a sparse mix of zero runs and bytes.
struct Inputs {
  std::vector<std::pair<std::string, Bytes>> files;
};

Bytes real_binary(std::size_t n) {
  Bytes b = read_bytes("/bin/sh");  // dash or bash: present on every Debian system
  while (b.size() < n) b.insert(b.end(), b.begin(), b.end());
  b.resize(n);
  return b;
}

Inputs make_inputs(const std::string& dir) {
  Inputs in;
  std::string text;
  for (int i = 0; text.size() < 40000; ++i) text += "line " + std::to_string(i) + " of the text\n";
  Bytes sparse(60000, 0);
  std::mt19937 rng(5);
  for (std::size_t i = 0; i < sparse.size(); i += 1 + rng() % 300) sparse[i] = rng() & 0xFF;
  in.files = {{"bin.dat", real_binary(70001)},
              {"text.txt", Bytes(text.begin(), text.end())},
              {"zeros.bin", Bytes(50000, 0)},
              {"sparse.bin", sparse}};
  for (const auto& [name, bytes] : in.files) write_bytes(dir + "/" + name, bytes);
  return in;
}

// What smpq itself extracts from `archive`, by name; a name it cannot extract is absent.
std::map<std::string, Bytes> smpq_extract(const std::string& archive,
                                          const std::vector<std::string>& names,
                                          const std::string& scratch) {
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  std::vector<std::string> args = {"-q", "-x", archive};
  args.insert(args.end(), names.begin(), names.end());
  run_tool("smpq", args, scratch);  // smpq aborts on some of its own archives
  std::map<std::string, Bytes> out;
  for (const std::string& name : names) {
    if (fs::exists(scratch + "/" + name)) out[name] = read_bytes(scratch + "/" + name);
  }
  return out;
}

// Checks every file of `archive` against the original and smpq's own reading.
void check_archive(const std::string& archive, const Inputs& in, const std::string& scratch) {
  std::vector<std::string> names;
  for (const auto& f : in.files) names.push_back(f.first);
  const auto reference = smpq_extract(archive, names, scratch);
  MpqArchive mpq = mpq_open(archive);
  for (const auto& [name, original] : in.files) {
    SCOPED_TRACE(name);
    const auto ref = reference.find(name);
    const bool smpqReadsIt = ref != reference.end() && ref->second == original;
    Bytes got;
    std::string error;
    try {
      got = mpq_read_file(mpq, name);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    if (smpqReadsIt) {
      EXPECT_EQ(error, "");
      EXPECT_TRUE(got == original) << "read " << got.size() << " of " << original.size();
    } else {
      EXPECT_TRUE(!error.empty() || got != original);
      if (!error.empty()) {
        // (smpq also leaves archives without some of the files it was given)
        EXPECT_TRUE(error == "cannot open file in MPQ: " + name ||
                    error == "cannot read file in MPQ: " + name ||
                    error == "file not found in MPQ: " + name)
            << error;
      }
    }
  }
}

const char* const kCompressions[] = {"none",
                                     "ZLIB",
                                     "BZIP2",
                                     "PKWARE",
                                     "SPARSE",
                                     "LZMA",
                                     "HUFFMANN",
                                     "ZLIB+PKWARE",
                                     "BZIP2+PKWARE",
                                     "SPARSE+ZLIB",
                                     "SPARSE+BZIP2",
                                     "SPARSE+PKWARE",
                                     "SPARSE+ZLIB+PKWARE",
                                     "SPARSE+BZIP2+PKWARE"};

class SmpqArchive : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (testing::find_tool("smpq").empty()) GTEST_SKIP() << "smpq is not installed";
    in = make_inputs(dir.path().string());
  }
  std::string input(const std::string& name) const { return dir.file(name); }
  std::vector<std::string> all_inputs() const {
    std::vector<std::string> v;
    for (const auto& f : in.files) v.push_back(f.first);
    return v;
  }
  TempDir dir;
  Inputs in;
};

// Every compression smpq offers, sector-based and single unit, in this format version.
TEST_P(SmpqArchive, EachCompressionSectorBasedAndSingleUnit) {
  const int version = GetParam();
  for (const char* compression : kCompressions) {
    for (const bool singleUnit : {false, true}) {
      SCOPED_TRACE(std::string(compression) + (singleUnit ? " -U" : ""));
      const std::string archive = dir.file("c.mpq");
      fs::remove(archive);
      std::vector<std::string> args = {"-q", "-c",       "-M", std::to_string(version),
                                       "-C", compression};
      if (singleUnit) args.push_back("-U");
      args.push_back(archive);
      for (const auto& n : all_inputs()) args.push_back(n);
      const auto made = run_tool("smpq", args, dir.path().string());
      if (made.exitCode != 0 || !fs::exists(archive)) continue;  // smpq failed to write it
      check_archive(archive, in, dir.file("x"));
    }
  }
}

// Built up step by step: created with one file, then each further file added with -a
// and another compression (the groups that once read back empty).
TEST_P(SmpqArchive, BuiltUpWithAppends) {
  const int version = GetParam();
  const std::string archive = dir.file("steps.mpq");
  run_tool_ok("smpq", {"-q", "-c", "-M", std::to_string(version), archive, "bin.dat"},
              dir.path().string());
  const char* steps[][2] = {
      {"text.txt", "SPARSE"}, {"zeros.bin", "SPARSE+ZLIB"}, {"sparse.bin", "SPARSE+BZIP2"}};
  for (const auto& s : steps) {
    run_tool_ok("smpq", {"-q", "-a", "-C", s[1], archive, s[0]}, dir.path().string());
  }
  check_archive(archive, in, dir.file("x"));
  // The fault it shows: every one of these came back (partly) empty.
  MpqArchive mpq = mpq_open(archive);
  EXPECT_EQ(mpq_read_file(mpq, "text.txt").size(), in.files[1].second.size());
}

INSTANTIATE_TEST_SUITE_P(FormatVersion, SmpqArchive, ::testing::Values(1, 2, 3, 4));

// Many small files in one archive, and a later -a into it.
TEST(SmpqInterop, ManySmallFiles) {
  if (testing::find_tool("smpq").empty()) GTEST_SKIP() << "smpq is not installed";
  TempDir dir;
  Inputs in;
  std::vector<std::string> args = {"-q", "-c", "-M", "2", "-m", "4096", dir.file("many.mpq")};
  for (int i = 0; i < 600; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    const std::string text(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
    in.files.push_back({name, Bytes(text.begin(), text.end())});
    write_bytes(dir.file(name), in.files.back().second);
    args.push_back(name);
  }
  run_tool_ok("smpq", args, dir.path().string());
  MpqArchive mpq = mpq_open(dir.file("many.mpq"));
  for (const auto& [name, bytes] : in.files) {
    ASSERT_EQ(mpq_read_file(mpq, name), bytes) << name;
  }
}

// Files that expand far beyond deflate's 1032:1 in one bzip2 or LZMA unit: refused by
// the old ratio check ("file not found in MPQ"), now read whole. smpq's LZMA output
// is read as smpq reads it.
TEST(SmpqInterop, HighlyCompressibleSingleUnit) {
  if (testing::find_tool("smpq").empty()) GTEST_SKIP() << "smpq is not installed";
  TempDir dir;
  std::string text;
  while (text.size() < (1u << 20)) text += "The quick brown fox jumps over the lazy dog. ";
  Inputs in;
  in.files = {{"zeros.bin", Bytes(2u << 20, 0)}, {"text.txt", Bytes(text.begin(), text.end())}};
  for (const auto& [name, bytes] : in.files) write_bytes(dir.file(name), bytes);
  for (const char* compression : {"BZIP2", "SPARSE+BZIP2", "ZLIB", "LZMA"}) {
    for (const int version : {2, 4}) {
      SCOPED_TRACE(std::string(compression) + " v" + std::to_string(version));
      const std::string archive = dir.file("big.mpq");
      fs::remove(archive);
      run_tool_ok("smpq",
                  {"-q", "-c", "-M", std::to_string(version), "-C", compression, "-U", archive,
                   "zeros.bin", "text.txt"},
                  dir.path().string());
      check_archive(archive, in, dir.file("x"));
    }
  }
  // The fault: bzip2 single unit of 2 MiB of zeros is a few dozen bytes (ratio > 1032).
  const std::string archive = dir.file("bz.mpq");
  run_tool_ok("smpq", {"-q", "-c", "-M", "4", "-C", "BZIP2", "-U", archive, "zeros.bin"},
              dir.path().string());
  MpqArchive mpq = mpq_open(archive);
  EXPECT_EQ(mpq_read_file(mpq, "zeros.bin"), in.files[0].second);
}

// Damaged data of a file the archive holds is the reader's own error, with none of its
// bytes; a name the archive does not hold is "not found".
TEST(SmpqInterop, DamagedDataAndAbsentNames) {
  if (testing::find_tool("smpq").empty()) GTEST_SKIP() << "smpq is not installed";
  TempDir dir;
  const Bytes original = real_binary(50000);
  write_bytes(dir.file("a.bin"), original);
  const std::string archive = dir.file("a.mpq");
  run_tool_ok("smpq", {"-q", "-c", "-M", "2", "-C", "ZLIB", archive, "a.bin"}, dir.path().string());
  // Damage the compressed sectors of the file (after its offset table).
  Bytes bytes = read_bytes(archive);
  for (std::size_t i = 0x80; i < 0x400; ++i) bytes[i] ^= 0x5A;
  write_bytes(archive, bytes);
  MpqArchive mpq = mpq_open(archive);
  EXPECT_EQ(error_of([&] { mpq_read_file(mpq, "a.bin"); }), "cannot read file in MPQ: a.bin");
  try {
    mpq_read_file(mpq, "b.bin");
    ADD_FAILURE() << "absent name read";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "file not found in MPQ: b.bin");
  }
}

}  // namespace
}  // namespace zenthra
