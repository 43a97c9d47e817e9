// Fetching the build's manifest and proving it is the one its pointer names.
//
// fetch_manifest downloads pointer.location + pointer.manifestPartial into the system's
// temporary folder (no progress line), reads it and removes the file again, whatever
// happens. A manifest is a few hundred KiB of text: the download ends at the first
// byte past kManifestMaxBytes (16 MiB), so that a server that keeps sending cannot
// fill the temporary folder. It then checks the MD5 of the bytes against the digest embedded in the
// manifest's name (case-insensitively) and parses the text with pointer.location.
// Throws "manifest name carries no verifiable content-hash: " + name,
// "manifest hash mismatch for " + name + ": expected " + digest + " got " + actual, the
// downloader's messages (past the bound: "download failed: the file is larger than the
// limit of 16.00 MB"), or the file-system error "temp_directory_path".
//
// Source: fetch.cpp. Test: tests/manifest/fetch_test.cpp.
#pragma once

#include <cstdint>

#include "manifest/manifest.h"

namespace zenthra {

inline constexpr std::int64_t kManifestMaxBytes = std::int64_t{16} << 20;

Manifest fetch_manifest(const ManifestPointer& pointer);

}  // namespace zenthra
