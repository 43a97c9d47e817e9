// libFuzzer target for zip_extract_member. Input: 1 byte giving the member name's
// length, the name, then the archive bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "formats/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::size_t nameSize = data[0];
  if (nameSize > size - 1) nameSize = size - 1;
  const std::string name(reinterpret_cast<const char*>(data + 1), nameSize);
  const std::span<const std::uint8_t> archive(data + 1 + nameSize, size - 1 - nameSize);
  try {
    (void)zenthra::zip_extract_member(archive, name);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
