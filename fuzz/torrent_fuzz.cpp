// libFuzzer target: arbitrary bytes through the .tfil parser (and so through every
// BencodeReader operation) and through a bare skip_value. Only the program's own
// "bencode: " / "parse_torrent: " errors may come out; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>

#include "torrent/bencode.h"
#include "torrent/torrent.h"

namespace {

void expect_own_message(const std::runtime_error& e) {
  const char* what = e.what();
  if (std::strncmp(what, "bencode: ", 9) != 0 && std::strncmp(what, "parse_torrent: ", 15) != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    const zenthra::Torrent t = zenthra::parse_torrent(bytes);
    if (t.pieces.size() > size) std::abort();
  } catch (const std::runtime_error& e) {
    expect_own_message(e);
  }
  zenthra::BencodeReader r(bytes);
  try {
    r.skip_value();
  } catch (const std::runtime_error& e) {
    expect_own_message(e);
  }
  if (r.cur < data || r.cur > r.end) std::abort();
  return 0;
}
