// libFuzzer target for apply_ptch. Input: 2 bytes (little-endian) giving the base
// length, the base (cut short if the input ends), then the patch.
//
// The applier sizes its decoding buffer from the header's sizeOfPatchData, as the
// format intends, so inputs claiming more than 1 MiB are skipped to stay inside the
// fuzzer's memory limit; everything else runs.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "formats/ptch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t baseSize = data[0] | static_cast<std::size_t>(data[1]) << 8;
  const std::span<const std::uint8_t> rest(data + 2, size - 2);
  if (baseSize > rest.size()) baseSize = rest.size();
  const std::span<const std::uint8_t> base = rest.first(baseSize);
  const std::span<const std::uint8_t> patch = rest.subspan(baseSize);
  if (patch.size() >= 8) {
    const std::uint32_t sizeOfPatchData =
        patch[4] | patch[5] << 8 | patch[6] << 16 | static_cast<std::uint32_t>(patch[7]) << 24;
    if (sizeOfPatchData > (1u << 20)) return 0;
  }
  try {
    const auto out = zenthra::apply_ptch(base, patch);
    if (patch.size() >= 16) {
      const std::uint32_t sizeAfterPatch = patch[12] | patch[13] << 8 | patch[14] << 16 |
                                           static_cast<std::uint32_t>(patch[15]) << 24;
      if (out.size() != sizeAfterPatch) __builtin_trap();
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
