/*
 * Builds a ZIP archive in memory with libzip and copies the finished bytes out. The work follows
 * libzip's order: members are registered first, zip_close does the compressing and writing, and
 * only then is the buffer reopened for reading. Every failure is reported as a std::runtime_error.
 */
#include "support/zip_writer.h"

#include <zip.h>

#include <stdexcept>

#include "support/temp_dir.h"

namespace zenthra::testing {
namespace {

[[noreturn]] void fail(const std::string& what, zip_error_t* error) {
  throw std::runtime_error("write_zip: " + what + ": " + zip_error_strerror(error));
}

}  // namespace

std::vector<std::uint8_t> write_zip(const std::vector<ZipMember>& members) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* sink = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (sink == nullptr) fail("buffer", &error);
  zip_source_keep(sink);  // survives zip_close, so the written bytes can be read back
  zip_t* zip = zip_open_from_source(sink, ZIP_TRUNCATE, &error);
  if (zip == nullptr) {
    // Two references are held here, one from creation and one from zip_source_keep; a failed open
    // takes neither, so both are dropped.
    zip_source_free(sink);
    zip_source_free(sink);
    fail("open", &error);
  }

  // Always throws, so the code after a failed check never runs. The message is copied first
  // because zip_strerror's text belongs to the archive, which zip_discard destroys along with its
  // own reference to the sink.
  const auto abandon = [&](const std::string& what) {
    const std::string message = what + ": " + zip_strerror(zip);
    zip_discard(zip);
    zip_source_free(sink);
    throw std::runtime_error("write_zip: " + message);
  };
  for (const ZipMember& m : members) {
    // The member bytes are read only at zip_close, and `members` outlives it.
    zip_source_t* data = zip_source_buffer(zip, m.bytes.data(), m.bytes.size(), 0);
    if (data == nullptr) abandon("source " + m.name);
    const zip_int64_t index = zip_file_add(zip, m.name.c_str(), data, ZIP_FL_ENC_RAW);
    if (index < 0) {
      // The archive owns the source only once zip_file_add succeeds; until then it must be freed
      // here.
      zip_source_free(data);
      abandon("add " + m.name);
    }
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(zip, at, m.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0) {
      abandon("compression " + m.name);
    }
    if (!m.password.empty() &&
        zip_file_set_encryption(zip, at, ZIP_EM_TRAD_PKWARE, m.password.c_str()) != 0) {
      abandon("encryption " + m.name);
    }
  }
  // A failed close leaves the archive open, so abandon can still discard it.
  if (zip_close(zip) != 0) abandon("close");

  std::vector<std::uint8_t> out;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(sink, &stat) != 0 || zip_source_open(sink) != 0) {
    zip_source_free(sink);
    throw std::runtime_error("write_zip: reading back");
  }
  out.resize(stat.size);
  const zip_int64_t n = zip_source_read(sink, out.data(), out.size());
  zip_source_close(sink);
  zip_source_free(sink);
  // Checked after the sink is released, so a short read throws without leaking it.
  if (n < 0 || static_cast<zip_uint64_t>(n) != stat.size) {
    throw std::runtime_error("write_zip: reading back");
  }
  return out;
}

void write_zip_file(const std::string& path, const std::vector<ZipMember>& members) {
  const std::vector<std::uint8_t> bytes = write_zip(members);
  spit(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace zenthra::testing
