#include "manifest/fetch.h"

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "engine/download.h"
#include "engine/text.h"
#include "formats/md5.h"
#include "manifest/pointer.h"
#include "platform/native_path.h"

namespace zenthra {

namespace {

std::string content_hash_error(const std::string& name) {
  return "manifest name carries no verifiable content-hash: " + name;
}

}  // namespace

Manifest fetch_manifest(const ManifestPointer& pointer) {
  const std::filesystem::path tempDir = std::filesystem::temp_directory_path();
  // The manifest's own file name, without any folder its name may carry.
  const std::string name = name_of(pointer.manifestPartial);
  // Without a name there is no file to download into, nor a digest to check against.
  if (name.empty()) throw std::runtime_error(content_hash_error(pointer.manifestPartial));
  // A name of this run's own: two runs fetching the same manifest at once (two users, or
  // a wizard and a command line) must not read or remove each other's file.
  std::random_device entropy;
  const std::string unique = name + "." + std::to_string(entropy()) + std::to_string(entropy());
  const std::string temp = from_native_path(tempDir / to_native_path(unique));
  std::vector<std::uint8_t> bytes;
  try {
    download_file(pointer.location + pointer.manifestPartial, temp,
                  {.expectedSize = -1,
                   .resume = false,
                   .connectTimeout = 15,
                   .label = "",
                   .maxSize = kManifestMaxBytes});
    bytes = system_gate().read(temp);
  } catch (...) {
    // The manifest is never kept on disk, not even a partial one.
    system_gate().remove_file(temp);
    throw;
  }
  system_gate().remove_file(temp);

  const std::string expected = manifest_hash_from_name(pointer.manifestPartial);
  if (expected.empty()) {
    throw std::runtime_error(content_hash_error(pointer.manifestPartial));
  }
  const std::string actual = md5_hex(bytes);
  if (!equals_ignoring_case(expected, actual)) {
    throw std::runtime_error("manifest hash mismatch for " + pointer.manifestPartial +
                             ": expected " + expected + " got " + actual);
  }
  return parse_manifest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        pointer.location);
}

}  // namespace zenthra
