#include "formats/zip.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace zenthra {
namespace {

// The end-of-central-directory record alone takes 22 bytes. libzip would take an
// empty input for an empty archive; that is not a readable installer archive.
constexpr std::size_t kMinArchiveSize = 22;
// Deflate cannot expand data by more than about 1032:1, so a central directory that
// claims more than that is not believed when reserving memory.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::size_t kReadChunk = 64 * 1024;

struct SourceDeleter {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};
struct ArchiveDeleter {
  // Read-only: discard, never write anything back.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileDeleter {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

[[noreturn]] void cannot_open() {
  throw std::runtime_error("zip: cannot open archive");
}

}  // namespace

std::vector<std::uint8_t> zip_extract_member(std::span<const std::uint8_t> archive,
                                             const std::string& name) {
  if (archive.size() < kMinArchiveSize) cannot_open();

  // freep 0: libzip reads the caller's bytes in place and never frees them.
  std::unique_ptr<zip_source_t, SourceDeleter> source(
      zip_source_buffer_create(archive.data(), archive.size(), 0, nullptr));
  if (!source) cannot_open();
  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_t, ArchiveDeleter> zip(
      zip_open_from_source(source.get(), ZIP_RDONLY, &error));
  zip_error_fini(&error);
  if (!zip) cannot_open();
  source.release();  // owned by the archive from here on

  const std::string notFound = "zip: member not found: " + name;
  const std::string failed = "zip: extract failed: " + name;

  // Whole path, ASCII case folded, raw stored bytes (no code-page guessing).
  const zip_int64_t index =
      zip_name_locate(zip.get(), name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
  if (index < 0) throw std::runtime_error(notFound);
  const auto at = static_cast<zip_uint64_t>(index);

  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(zip.get(), at, 0, &stat) != 0) throw std::runtime_error(failed);
  if ((stat.valid & ZIP_STAT_COMP_METHOD) == 0 ||
      (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE)) {
    throw std::runtime_error(failed);
  }
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
    throw std::runtime_error(failed);
  }

  // No password is ever set, so an encrypted member cannot be opened either way.
  std::unique_ptr<zip_file_t, FileDeleter> file(zip_fopen_index(zip.get(), at, 0));
  if (!file) throw std::runtime_error(failed);

  std::size_t expected = 0;
  if ((stat.valid & ZIP_STAT_SIZE) != 0) {
    std::uint64_t bound = archive.size();
    if (stat.comp_method == ZIP_CM_DEFLATE) bound *= kMaxDeflateRatio;
    expected = static_cast<std::size_t>(std::min<std::uint64_t>(stat.size, bound));
  }
  std::vector<std::uint8_t> out(expected);
  // Read until libzip reports the end: the CRC-32 and the size are only checked when
  // the end of the member is reached. Once the expected bytes are in, further reads
  // go through a small buffer, so the final empty read costs no reallocation.
  std::size_t have = 0;
  std::vector<std::uint8_t> spill;
  for (;;) {
    zip_int64_t n;
    if (have < out.size()) {
      n = zip_fread(file.get(), out.data() + have, out.size() - have);
      if (n > 0) have += static_cast<std::size_t>(n);
    } else {
      spill.resize(kReadChunk);
      n = zip_fread(file.get(), spill.data(), spill.size());
      if (n > 0) {
        out.insert(out.end(), spill.begin(), spill.begin() + n);
        have = out.size();
      }
    }
    if (n < 0) throw std::runtime_error(failed);
    if (n == 0) break;
  }
  out.resize(have);
  return out;
}

}  // namespace zenthra
