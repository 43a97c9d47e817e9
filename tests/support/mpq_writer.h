// MPQ archives for tests, written with StormLib's write API.
//
// Entry names use backslashes between folders ("Data\\enUS\\file.txt"). An entry whose
// bytes begin with a PTCH header of type BSD0 is recognised by StormLib itself and
// stored as a patch entry (MPQ_FILE_PATCH_FILE, with its patch-info block): in the
// archive opened alone, reading that entry yields the raw PTCH bytes, while
// SFileGetFileSize reports the patched file's size, which StormLib takes from the
// BSDIFF40 newSize, in the stored and in the zero-run form (ptch_encoder.h).
// Compressed and stored entries both work, each optionally
// encrypted (with or without the key adjusted by the file's position) and with sector
// checksums; the archive can be of any format version from 1 to 4. Compressed entries
// use zlib or bzip2, as StormLib's writer does with the libraries it is built with.
//
// For damaged and crafted data: compressed_mpq_sector gives one sector as StormLib
// stores it compressed, damaged_mpq_sector such a sector damaged, and
// replace_mpq_last_sector puts any bytes in place of the last sector of an entry that an
// archive holds.
//
// Source: mpq_writer.cpp. Used by tests/formats/mpq_test.cpp and end-to-end tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zenthra::testing {

// The compression of a sector, as the mask byte that begins it (MPQ_COMPRESSION_*).
enum class MpqCompression : std::uint8_t {
  Zlib = 0x02,
  Bzip2 = 0x10,
};

struct MpqEntry {
  std::string name;
  std::vector<std::uint8_t> bytes;
  bool compress = true;  // per sector with `compression`; false: stored
  // More MPQ_FILE_* flags: MPQ_FILE_ENCRYPTED, MPQ_FILE_FIX_KEY (with ENCRYPTED),
  // MPQ_FILE_SECTOR_CRC (compressed entries), MPQ_FILE_SINGLE_UNIT.
  std::uint32_t flags = 0;
  MpqCompression compression = MpqCompression::Zlib;
};

struct MpqOptions {
  int formatVersion = 2;         // 1 to 4; 3 and 4 add the HET and BET tables
  std::uint32_t sectorSize = 0;  // power of two from 1024; 0: StormLib's default
};

// Creates (or replaces) the archive at `path` with `entries` plus a (listfile) and an
// (attributes) file. Throws std::runtime_error naming the StormLib call that failed.
void write_mpq(const std::string& path, const std::vector<MpqEntry>& entries,
               const MpqOptions& options = {});

// `content` compressed as StormLib compresses a sector: the mask byte of `compression`,
// then the compressed data. Throws std::runtime_error when the data does not shrink
// (StormLib would store such a sector as it is).
std::vector<std::uint8_t> compressed_mpq_sector(const std::vector<std::uint8_t>& content,
                                                MpqCompression compression);

// Damage that compressed data can carry.
enum class SectorDamage : std::uint8_t {
  CutBzip2 = 0,       // a bzip2 stream cut in half
  BadZlibHeader = 1,  // a zlib stream whose header names method 0 (its check still holds)
};

// compressed_mpq_sector of `content` (bzip2 or zlib, as the damage says), then damaged.
std::vector<std::uint8_t> damaged_mpq_sector(const std::vector<std::uint8_t>& content,
                                             SectorDamage damage);

// Puts `sector` in place of the stored bytes of the last sector of the entry `name` of
// the archive at `path`, and ends the entry's sector offset table after it. The entry
// must be compressed in sectors, without encryption or sector checksums (as write_mpq
// writes a compressed entry by default). Only bytes shorter than the sector's content
// are decompressed, so `sector` must be shorter than that; it must also fit the space
// of the stored sector. The archive keeps its size and every other byte; the entry's
// stored size and the (attributes) checksums stay as they were. Throws
// std::runtime_error for an entry or bytes that do not qualify.
void replace_mpq_last_sector(const std::string& path, const std::string& name,
                             const std::vector<std::uint8_t>& sector);

}  // namespace zenthra::testing
