// ZIP archives for tests, written with libzip: each member stored or deflated, and
// optionally encrypted with a password (traditional PKWARE encryption).
//
// Source: zip_writer.cpp. Used by tests/formats/zip_test.cpp and end-to-end tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zenthra::testing {

struct ZipMember {
  std::string name;  // stored path, "/" between folders
  std::vector<std::uint8_t> bytes;
  bool deflate = true;   // false: stored
  std::string password;  // non-empty: the member is encrypted
};

// The whole archive as bytes. Throws std::runtime_error when libzip refuses.
std::vector<std::uint8_t> write_zip(const std::vector<ZipMember>& members);

// The same, written to `path`.
void write_zip_file(const std::string& path, const std::vector<ZipMember>& members);

}  // namespace zenthra::testing
