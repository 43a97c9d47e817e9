// Writes the seed corpora of fuzz/ptch_fuzz.cpp, fuzz/zip_fuzz.cpp and
// fuzz/mpq_fuzz.cpp: a few small valid inputs in each target's input layout. Run once
// when the layouts change:
//   fuzz_corpus <repo>/fuzz/corpus
// The MPQ seeds are whole archives of every format version, with compressed, stored,
// encrypted, checksummed and patch entries. Files in fuzz/corpus/mpq/ whose names begin
// with "crash-" are reproducers of faults found in StormLib or the libraries it links,
// kept as regression cases; one of them, crash-bzip2-32767-selectors, is written here.
#include <StormLib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/bzip2_stream.h"
#include "support/mpq_writer.h"
#include "support/ptch_encoder.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zenthra::testing::MpqCompression;
using zenthra::testing::MpqEntry;
using zenthra::testing::MpqOptions;
using zenthra::testing::PtchForm;

Bytes bytes_of(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

void save(const std::string& file, const Bytes& bytes) {
  zenthra::testing::spit(file, std::string(bytes.begin(), bytes.end()));
}

Bytes ptch_input(const Bytes& base, const Bytes& target, PtchForm form) {
  Bytes in = {static_cast<std::uint8_t>(base.size()), static_cast<std::uint8_t>(base.size() >> 8)};
  in.insert(in.end(), base.begin(), base.end());
  const Bytes patch = zenthra::testing::encode_ptch(base, target, form);
  in.insert(in.end(), patch.begin(), patch.end());
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_corpus <corpus folder>\n");
    return 2;
  }
  const std::string root = argv[1];
  Bytes text = bytes_of(
      "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs. "
      "How vexingly quick daft zebras jump! Sphinx of black quartz, judge my vow.");
  Bytes edited = text;
  edited[10] = 'X';
  edited.insert(edited.begin() + 60, {'+', '+', '+'});
  edited.erase(edited.begin() + 120, edited.begin() + 130);
  Bytes swapped(text.begin() + 80, text.end());
  swapped.insert(swapped.end(), text.begin(), text.begin() + 80);

  save(root + "/ptch/edits-zero-run", ptch_input(text, edited, PtchForm::ZeroRun));
  save(root + "/ptch/edits-stored", ptch_input(text, edited, PtchForm::Stored));
  save(root + "/ptch/moved-zero-run", ptch_input(text, swapped, PtchForm::ZeroRun));
  save(root + "/ptch/empty-base", ptch_input({}, bytes_of("new file"), PtchForm::Stored));
  save(root + "/ptch/empty-target", ptch_input(text, {}, PtchForm::Stored));

  const auto zip_input = [](const std::string& name, const Bytes& archive) {
    Bytes in = {static_cast<std::uint8_t>(name.size())};
    in.insert(in.end(), name.begin(), name.end());
    in.insert(in.end(), archive.begin(), archive.end());
    return in;
  };
  const Bytes archive = zenthra::testing::write_zip({
      {"Wow.exe", text, true, ""},
      {"Data/readme.txt", bytes_of("stored"), false, ""},
  });
  save(root + "/zip/deflated", zip_input("WOW.EXE", archive));
  save(root + "/zip/stored-in-folder", zip_input("Data/readme.txt", archive));

  // Several sectors of 1024 bytes in the larger entries (StormLib refuses 512, a shift of 0).
  Bytes table;
  for (int i = 0; i < 2500; ++i) table.push_back(static_cast<std::uint8_t>(i * i % 251));
  const Bytes patch = zenthra::testing::encode_ptch(text, edited, PtchForm::ZeroRun);
  const auto mpq_seed = [&](const std::string& name, const std::vector<MpqEntry>& entries,
                            const MpqOptions& options) {
    const std::string file = root + "/mpq/" + name;
    zenthra::testing::write_mpq(file, entries, options);
    std::ifstream in(file, std::ios::binary);
    const Bytes written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (written.size() < 1024 || written.size() > 15 * 1024) {
      std::fprintf(stderr, "fuzz_corpus: %s is %zu bytes\n", file.c_str(), written.size());
      std::exit(1);
    }
  };
  for (int version = 1; version <= 4; ++version) {
    const std::string v = "v" + std::to_string(version);
    mpq_seed(v + "-compressed-and-stored",
             {{"Data\\readme.txt", text, true},
              {"Data\\table.bin", table, true},
              {"stored.bin", table, false},
              {"empty.txt", {}, true}},
             {version, 1024});
    mpq_seed(v + "-encrypted",
             {{"Data\\key.bin", table, true, MPQ_FILE_ENCRYPTED},
              {"Data\\fixed-key.bin", table, true, MPQ_FILE_ENCRYPTED | MPQ_FILE_FIX_KEY},
              {"stored-key.txt", text, false, MPQ_FILE_ENCRYPTED | MPQ_FILE_FIX_KEY}},
             {version, 1024});
  }
  mpq_seed("v2-sector-crc",
           {{"Data\\checked.bin", table, true, MPQ_FILE_SECTOR_CRC},
            {"single.txt", text, true, MPQ_FILE_SINGLE_UNIT}},
           {2, 1024});
  mpq_seed("v4-sector-crc-encrypted",
           {{"Data\\checked.bin", table, true, MPQ_FILE_SECTOR_CRC | MPQ_FILE_ENCRYPTED},
            {"single.txt", table, true, MPQ_FILE_SINGLE_UNIT | MPQ_FILE_ENCRYPTED}},
           {4, 1024});
  mpq_seed("v2-patch", {{"base\\Wow.exe", patch, true}, {"base\\stored.exe", patch, false}},
           {2, 1024});
  mpq_seed("v4-patch", {{"base\\Wow.exe", patch, true}, {"Data\\table.bin", table, true}},
           {4, 1024});

  // The one sector of an entry of 8000 bytes replaced with a bzip2 block that declares
  // 32767 Huffman selectors (it uses 9): bzip2 before 1.0.8 stored them all in its table
  // of 18002 (CVE-2019-12900). The entry is written as noise first, which StormLib stores
  // as it is, leaving room for the block.
  Bytes runs(8000), noise(8000);
  std::mt19937 rng(9);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    runs[i] = static_cast<std::uint8_t>('a' + (i / 97) % 26);
    noise[i] = static_cast<std::uint8_t>(rng());
  }
  Bytes block = zenthra::testing::bzip2_stream(runs, 32767);
  block.insert(block.begin(), static_cast<std::uint8_t>(MpqCompression::Bzip2));
  mpq_seed("crash-bzip2-32767-selectors", {{"Data\\runs.txt", noise, true}}, {2, 8192});
  zenthra::testing::replace_mpq_last_sector(root + "/mpq/crash-bzip2-32767-selectors",
                                            "Data\\runs.txt", block);
  return 0;
}
