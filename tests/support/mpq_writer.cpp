#include "support/mpq_writer.h"

#include <StormLib.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/native_path.h"
#include "support/keep_stdin.h"

namespace zenthra::testing {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("write_mpq: " + what + " failed (error " +
                           std::to_string(SErrGetLastError()) + ")");
}

class Archive {
 public:
  explicit Archive(HANDLE h) : h_(h) {}
  ~Archive() {
    if (h_ != nullptr) SFileCloseArchive(h_);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  HANDLE get() const { return h_; }
  bool close() { return SFileCloseArchive(std::exchange(h_, nullptr)); }

 private:
  HANDLE h_;
};

}  // namespace

void write_mpq(const std::string& path, const std::vector<MpqEntry>& entries,
               const MpqOptions& options) {
  if (options.formatVersion < 1 || options.formatVersion > 4) {
    throw std::invalid_argument("write_mpq: no MPQ format version " +
                                std::to_string(options.formatVersion));
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  KeepStdin keepStdin;  // declared first: restores standard input after the archive is closed
  HANDLE raw = nullptr;
  const DWORD version = static_cast<DWORD>(options.formatVersion - 1);  // MPQ_FORMAT_VERSION_n
  SFILE_CREATE_MPQ create{};
  create.cbSize = sizeof(create);
  create.dwMpqVersion = version;
  create.dwStreamFlags = STREAM_PROVIDER_FLAT | BASE_PROVIDER_FILE;
  create.dwFileFlags1 = MPQ_FILE_DEFAULT_INTERNAL;  // (listfile)
  create.dwFileFlags2 = MPQ_FILE_DEFAULT_INTERNAL;  // (attributes)
  create.dwAttrFlags = MPQ_ATTRIBUTE_CRC32 | MPQ_ATTRIBUTE_FILETIME | MPQ_ATTRIBUTE_MD5 |
                       (version >= MPQ_FORMAT_VERSION_3 ? MPQ_ATTRIBUTE_PATCH_BIT : 0);
  create.dwSectorSize = options.sectorSize != 0           ? options.sectorSize
                        : version >= MPQ_FORMAT_VERSION_3 ? 0x4000
                                                          : 0x1000;
  create.dwRawChunkSize = version >= MPQ_FORMAT_VERSION_4 ? 0x4000 : 0;
  create.dwMaxFileCount = static_cast<DWORD>(entries.size() + 16);
  if (!SFileCreateArchive2(zenthra::to_native_path(path).c_str(), &create, &raw))
    fail("SFileCreateArchive2 " + path);
  Archive archive(raw);
  for (const MpqEntry& e : entries) {
    if (e.bytes.size() > std::numeric_limits<DWORD>::max()) fail("size of " + e.name);
    const DWORD size = static_cast<DWORD>(e.bytes.size());
    const DWORD flags = (e.compress ? MPQ_FILE_COMPRESS : 0) | e.flags | MPQ_FILE_REPLACEEXISTING;
    HANDLE file = nullptr;
    if (!SFileCreateFile(archive.get(), e.name.c_str(), 0, size, 0, flags, &file)) {
      fail("SFileCreateFile " + e.name);
    }
    // One write call: StormLib looks at the first bytes written to recognise a patch.
    const bool written =
        size == 0 || SFileWriteFile(file, e.bytes.data(), size, MPQ_COMPRESSION_ZLIB);
    const bool finished = SFileFinishFile(file);
    if (!written) fail("SFileWriteFile " + e.name);
    if (!finished) fail("SFileFinishFile " + e.name);
  }
  if (!archive.close()) fail("SFileCloseArchive " + path);
}

}  // namespace zenthra::testing
