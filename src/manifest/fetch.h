// Fetching the build's manifest and proving it is the one its pointer names.
//
// fetch_manifest downloads pointer.location + pointer.manifestPartial into the system's
// temporary folder (no progress line), reads it and removes the file again, whatever
// happens. It then checks the MD5 of the bytes against the digest embedded in the
// manifest's name (case-insensitively) and parses the text with pointer.location.
// Throws "manifest name carries no verifiable content-hash: " + name,
// "manifest hash mismatch for " + name + ": expected " + digest + " got " + actual, the
// downloader's messages, or the file-system error "temp_directory_path".
//
// Source: fetch.cpp. Test: tests/manifest/fetch_test.cpp.
#pragma once

#include "manifest/manifest.h"

namespace zenthra {

Manifest fetch_manifest(const ManifestPointer& pointer);

}  // namespace zenthra
