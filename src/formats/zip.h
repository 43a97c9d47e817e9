// One member of a ZIP archive held in memory, extracted whole (libzip underneath).
//
// zip_extract_member(archive, name) returns the member's uncompressed bytes.
// - Lookup compares the whole stored path, folders included, with `name`; ASCII
//   letters match without regard to case, every other byte must match exactly
//   (stored names are compared as raw bytes, no code-page conversion). A name
//   without the folder part of a member stored in a folder is not found.
// - Stored and deflated members are supported; any other method, encryption, damaged
//   data, a size or CRC-32 that does not match the central directory: extract fails.
// - Errors (std::runtime_error): "zip: cannot open archive" (not a ZIP, damaged
//   directory, fewer than 22 bytes, empty), "zip: member not found: " + name,
//   "zip: extract failed: " + name.
// The archive bytes are only read, never modified or freed, and need to stay alive
// only for the call; nothing is cached between calls, so each call parses the central
// directory again. Reentrant.
//
// Source: zip.cpp. Test: tests/formats/zip_test.cpp. Fuzz: fuzz/zip_fuzz.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zenthra {

std::vector<std::uint8_t> zip_extract_member(std::span<const std::uint8_t> archive,
                                             const std::string& name);

}  // namespace zenthra
