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
// checksums; the archive can be of any format version from 1 to 4.
//
// Source: mpq_writer.cpp. Used by tests/formats/mpq_test.cpp and end-to-end tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zenthra::testing {

struct MpqEntry {
  std::string name;
  std::vector<std::uint8_t> bytes;
  bool compress = true;  // zlib per sector; false: stored
  // More MPQ_FILE_* flags: MPQ_FILE_ENCRYPTED, MPQ_FILE_FIX_KEY (with ENCRYPTED),
  // MPQ_FILE_SECTOR_CRC (compressed entries), MPQ_FILE_SINGLE_UNIT.
  std::uint32_t flags = 0;
};

struct MpqOptions {
  int formatVersion = 2;         // 1 to 4; 3 and 4 add the HET and BET tables
  std::uint32_t sectorSize = 0;  // power of two from 1024; 0: StormLib's default
};

// Creates (or replaces) the archive at `path` with `entries` plus a (listfile) and an
// (attributes) file. Throws std::runtime_error naming the StormLib call that failed.
void write_mpq(const std::string& path, const std::vector<MpqEntry>& entries,
               const MpqOptions& options = {});

}  // namespace zenthra::testing
