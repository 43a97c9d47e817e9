#include "engine/fs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/memory_hint.h"
#include "platform/native_path.h"

namespace zenthra {

namespace fs = std::filesystem;

// Buffers from this size on are worth the large-page hint (see memory_hint.h).
constexpr std::size_t kLargeBuffer = std::size_t{8} << 20;
// A large file is read in steps of this size: each step's part of the buffer is
// zero-filled (the vector's own resize) just before the bytes land in it, while it is
// still in the processor's cache (256 KiB measured best on a 1 GiB file).
constexpr std::size_t kReadStep = std::size_t{256} << 10;

std::vector<std::uint8_t> read_file_bytes(const std::string& path) {
  const fs::path native = to_native_path(path);
  std::error_code ec;
  std::ifstream in;
  if (!fs::is_directory(native, ec)) in.open(native, std::ios::binary);
  if (!in.is_open()) throw std::runtime_error("cannot open " + path);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  std::vector<std::uint8_t> bytes;
  if (size > 0) {
    const std::size_t expected = static_cast<std::size_t>(size);
    bytes.reserve(expected);
    if (expected >= kLargeBuffer) advise_large_buffer(bytes.data(), bytes.capacity());
    // Within the reserved capacity resize never moves the buffer.
    std::size_t have = 0;
    while (have < expected) {
      const std::size_t step = std::min(kReadStep, expected - have);
      bytes.resize(have + step);
      in.read(reinterpret_cast<char*>(bytes.data() + have), static_cast<std::streamsize>(step));
      have += static_cast<std::size_t>(in.gcount());
      if (static_cast<std::size_t>(in.gcount()) < step) break;
    }
    bytes.resize(have);
  }
  // A file that grew while it was read, or a stream that does not report its size
  // (a pipe), is read on to its end.
  char chunk[65536];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
  }
  return bytes;
}

}  // namespace zenthra
