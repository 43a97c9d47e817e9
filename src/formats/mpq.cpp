#include "formats/mpq.h"

#include <StormLib.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/native_path.h"

namespace zenthra {
namespace {

// Read-only and nothing else, so that StormLib's defaults apply and no sector
// checksums are requested.
constexpr DWORD kOpenFlags = MPQ_OPEN_READ_ONLY;
static_assert(kOpenFlags == 0x100);
constexpr DWORD kReadBlock = 65536;
// Deflate's largest expansion: a stored length-258 match per 2 bits gives at most
// 1032 bytes out per byte in (bzip2 and LZMA can give more; the vector then grows).
constexpr std::uint64_t kMaxExpansion = 1032;

struct Reservation {
  std::size_t first = 0;    // reserved before the first read
  bool singleUnit = false;  // compressed in one unit: all of it is decompressed by then
};

// How much of the reported size to reserve before reading: no more than the file's
// stored bytes can hold (StormLib refuses a file whose stored size exceeds the
// archive). Stored data is read as it is stored; compressed data is first given
// kMaxExpansion times its stored size (deflate's largest expansion). A compressed
// single-unit file is decompressed whole by StormLib on the first read, so after a
// successful first read its size is reserved in full. Only the reservation is
// bounded: data that really decodes to more still comes back whole.
Reservation reservation(HANDLE file, DWORD reported) {
  DWORD stored = 0;
  DWORD flags = 0;
  if (!SFileGetFileInfo(file, SFileInfoCompressedSize, &stored, sizeof(stored), nullptr) ||
      !SFileGetFileInfo(file, SFileInfoFlags, &flags, sizeof(flags), nullptr)) {
    return {};
  }
  const bool compressed = (flags & MPQ_FILE_COMPRESS_MASK) != 0;
  const std::uint64_t bound =
      compressed ? static_cast<std::uint64_t>(stored) * kMaxExpansion : stored;
  return {static_cast<std::size_t>(std::min<std::uint64_t>(reported, bound)),
          compressed && (flags & MPQ_FILE_SINGLE_UNIT) != 0 && (flags & MPQ_FILE_PATCH_FILE) == 0};
}

// Closes the file handle on every way out of mpq_read_file.
class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : h_(h) {}
  ~FileHandle() { SFileCloseFile(h_); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

}  // namespace

MpqArchive::MpqArchive(MpqArchive&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

MpqArchive& MpqArchive::operator=(MpqArchive&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) SFileCloseArchive(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

MpqArchive::~MpqArchive() {
  if (handle_ != nullptr) SFileCloseArchive(handle_);
}

MpqArchive mpq_open(const std::string& path) {
  // StormLib takes the platform's own path form: narrow on POSIX, wide on Windows (built
  // with UNICODE, so that paths past 260 characters and any letters work).
  HANDLE handle = nullptr;
  if (!SFileOpenArchive(to_native_path(path).c_str(), 0, kOpenFlags, &handle) ||
      handle == nullptr) {
    throw std::runtime_error("SFileOpenArchive failed: " + path);
  }
  return MpqArchive(handle);
}

std::vector<std::uint8_t> mpq_read_file(MpqArchive& archive, const std::string& name) {
  HANDLE raw = nullptr;
  const bool opened = SFileOpenFileEx(archive.handle(), name.c_str(), SFILE_OPEN_FROM_MPQ, &raw);
  if (!opened || raw == nullptr) {
    // A name that the archive holds but StormLib refuses to open (a damaged or
    // unsupported entry) is told apart from an absent one.
    if (!opened && SErrGetLastError() != ERROR_FILE_NOT_FOUND) {
      throw std::runtime_error("cannot open file in MPQ: " + name);
    }
    throw std::runtime_error("file not found in MPQ: " + name);
  }
  FileHandle file(raw);

  DWORD sizeHigh = 0;
  const DWORD size = SFileGetFileSize(file.get(), &sizeHigh);
  if (size == SFILE_INVALID_SIZE) throw std::runtime_error("SFileGetFileSize failed: " + name);

  std::vector<std::uint8_t> out;
  const Reservation plan = reservation(file.get(), size);
  if (size != 0) out.reserve(plan.first);
  std::uint8_t buffer[kReadBlock];
  for (;;) {
    DWORD got = 0;
    const bool full = SFileReadFile(file.get(), buffer, kReadBlock, &got, nullptr);
    // The tail of the file comes with false and ERROR_HANDLE_EOF, its count valid. Any
    // other failure is data StormLib could not read (a damaged or cut sector): the file
    // cannot be had whole from this archive.
    if (!full && SErrGetLastError() != ERROR_HANDLE_EOF) {
      throw std::runtime_error("cannot read file in MPQ: " + name);
    }
    if (got > kReadBlock) got = kReadBlock;
    // StormLib has now decompressed a single-unit file whole: its size is proven.
    if (full && out.empty() && plan.singleUnit) out.reserve(size);
    out.insert(out.end(), buffer, buffer + got);
    if (!full) break;
  }
  return out;
}

}  // namespace zenthra
