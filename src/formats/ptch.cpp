#include "formats/ptch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace zenthra {
namespace {

constexpr std::size_t kHeaderSize = 68;
constexpr std::size_t kBsdiffHeaderSize = 32;
constexpr std::size_t kControlEntrySize = 12;
// Segments are appended and summed in pieces of this size so that the freshly
// appended bytes are still in cache when the base is added to them.
constexpr std::size_t kChunk = 64 * 1024;

[[noreturn]] void fail(const char* message) {
  throw std::runtime_error(message);
}

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t le64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}

bool has_tag(const std::uint8_t* p, const char* tag) {
  return std::memcmp(p, tag, 4) == 0;
}

struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};

// out[i] += add[i], modulo 256. Whole 32-byte blocks with a fixed inner count, so
// that compilers vectorise it even at -O2 (GCC's cheap cost model leaves a loop of
// unknown count scalar); the tail is done byte by byte.
void add_bytes(std::uint8_t* __restrict out, const std::uint8_t* __restrict add, std::size_t n) {
  constexpr std::size_t kLanes = 32;
  std::size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    for (std::size_t k = 0; k < kLanes; ++k) {
      out[i + k] = static_cast<std::uint8_t>(out[i + k] + add[i + k]);
    }
  }
  for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(out[i] + add[i]);
}

// Decodes the zero-run stream `in` into `out` (already all zero). A control byte
// with bit 7 set is followed by (B & 0x7F) + 1 literal bytes; otherwise it stands
// for B + 1 zero bytes. Stops when either side is used up; what the stream does not
// reach stays zero.
void decode_zero_runs(std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t outSize) {
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < in.size() && o < outSize) {
    const std::uint8_t control = in[i++];
    const std::size_t run = static_cast<std::size_t>(control & 0x7F) + 1;
    if (control & 0x80) {
      const std::size_t n = std::min({run, outSize - o, in.size() - i});
      std::memcpy(out + o, in.data() + i, n);
      i += n;
      o += n;
    } else {
      o += std::min(run, outSize - o);
    }
  }
}

}  // namespace

std::vector<std::uint8_t> apply_ptch(std::span<const std::uint8_t> base,
                                     std::span<const std::uint8_t> patch) {
  const std::uint8_t* p = patch.data();
  if (patch.size() < kHeaderSize || !has_tag(p, "PTCH")) fail("not a PTCH");
  if (!has_tag(p + 16, "MD5_")) fail("no MD5_");
  if (!has_tag(p + 56, "XFRM")) fail("no XFRM");
  if (!has_tag(p + 64, "BSD0")) fail("patch type != BSD0");
  const std::uint32_t sizeOfPatchData = le32(p + 4);
  const std::uint32_t sizeAfterPatch = le32(p + 12);
  const std::uint32_t xfrmBlockSize = le32(p + 60);
  if (sizeOfPatchData < kHeaderSize) fail("PTCH sizeOfPatchData too small");
  if (xfrmBlockSize < 12) fail("PTCH xfrmBlockSize too small");
  const std::size_t cbDecompressed = sizeOfPatchData - kHeaderSize;
  const std::size_t cbCompressed = xfrmBlockSize - 12;
  if (patch.size() - kHeaderSize < cbCompressed) fail("PTCH patch data truncated");
  if (cbCompressed > cbDecompressed) fail("PTCH cbCompressed exceeds cbDecompressed");

  // The BSDIFF40 block: read in place when stored as is, otherwise decoded into a
  // zeroed buffer (calloc, so pages the stream never writes cost nothing up front).
  std::unique_ptr<std::uint8_t, FreeDeleter> decoded;
  const std::uint8_t* block = p + kHeaderSize;
  if (cbCompressed != cbDecompressed) {
    decoded.reset(static_cast<std::uint8_t*>(std::calloc(cbDecompressed + 1, 1)));
    if (!decoded) throw std::bad_alloc();
    if (cbCompressed >= 4) {
      decode_zero_runs(patch.subspan(kHeaderSize + 4, cbCompressed - 4), decoded.get(),
                       cbDecompressed);
    }
    block = decoded.get();
  }

  if (cbDecompressed < kBsdiffHeaderSize) fail("PTCH BSDIFF40 block too small");
  if (std::memcmp(block, "BSDIFF40", 8) != 0) fail("PTCH no BSDIFF40 magic");
  const std::uint64_t controlBlockSize = le64(block + 8);
  const std::uint64_t diffBlockSize = le64(block + 16);
  const std::uint64_t newSize = le64(block + 24);
  if (newSize != sizeAfterPatch) fail("PTCH BSDIFF40 newSize != sizeAfterPatch");
  const std::uint64_t bodySize = cbDecompressed - kBsdiffHeaderSize;
  if (controlBlockSize > bodySize || diffBlockSize > bodySize - controlBlockSize) {
    fail("PTCH BSDIFF40 block sizes out of range");
  }

  const std::uint8_t* control = block + kBsdiffHeaderSize;
  const std::uint8_t* diff = control + controlBlockSize;
  const std::uint8_t* extra = diff + diffBlockSize;
  std::size_t controlLeft = controlBlockSize;
  std::size_t diffLeft = diffBlockSize;
  std::size_t extraLeft = bodySize - controlBlockSize - diffBlockSize;

  // The result grows segment by segment, so its size is always newPos. A patch can
  // never produce more than its diff and extra blocks hold, so the reservation is
  // capped by them: a header claiming a huge newSize cannot force a huge allocation.
  std::vector<std::uint8_t> result;
  result.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(newSize, static_cast<std::uint64_t>(diffLeft) + extraLeft)));
  const std::int64_t baseSize = static_cast<std::int64_t>(base.size());
  std::int64_t oldPos = 0;

  while (result.size() < newSize) {
    if (controlLeft < kControlEntrySize) fail("PTCH control block exhausted");
    const std::uint32_t diffLength = le32(control);
    const std::uint32_t extraLength = le32(control + 4);
    const std::uint32_t oldSeek = le32(control + 8);
    if (diffLength > newSize - result.size() || diffLength > diffLeft) {
      fail("PTCH diff segment out of range");
    }

    // Diff segment: the part before the base and the part past its end are taken as
    // they are; the part over the base gets the base bytes added.
    std::size_t left = diffLength;
    while (left > 0) {
      std::size_t n;
      bool inside = false;
      if (oldPos < 0) {
        n = static_cast<std::size_t>(std::min<std::int64_t>(-oldPos, left));
      } else if (oldPos < baseSize) {
        n = static_cast<std::size_t>(std::min<std::int64_t>(baseSize - oldPos, left));
        inside = true;
      } else {
        n = left;
      }
      n = std::min(n, kChunk);
      const std::size_t at = result.size();
      result.insert(result.end(), diff, diff + n);
      if (inside) add_bytes(result.data() + at, base.data() + oldPos, n);
      diff += n;
      diffLeft -= n;
      left -= n;
      oldPos += static_cast<std::int64_t>(n);
    }

    if (extraLength > newSize - result.size() || extraLength > extraLeft) {
      fail("PTCH extra segment out of range");
    }
    result.insert(result.end(), extra, extra + extraLength);
    extra += extraLength;
    extraLeft -= extraLength;

    if (oldSeek & 0x80000000u) {
      oldPos -= static_cast<std::int64_t>(oldSeek & 0x7FFFFFFFu);
    } else {
      oldPos += static_cast<std::int64_t>(oldSeek);
    }
    control += kControlEntrySize;
    controlLeft -= kControlEntrySize;
  }
  return result;
}

}  // namespace zenthra
