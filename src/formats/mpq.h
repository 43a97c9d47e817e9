// Read-only access to MPQ archives through StormLib: open an archive, read one file
// out of it whole.
//
// MpqArchive owns one StormLib archive handle; it is move-only, never empty unless
// moved from, and closes the archive (SFileCloseArchive) when destroyed.
//
// mpq_open(path): opens the path text `path` ("\\" and "/" both separate folders; see
// native_path.h) read-only with StormLib's defaults for listfile, attributes and
// header search, no sector CRC checks. Throws std::runtime_error("SFileOpenArchive
// failed: " + path), with the path as given.
//
// mpq_read_file(archive, name): the whole content of the file `name` (backslashes
// between folders, as the archive stores names). An entry stored as a patch comes
// back as its raw patch data (beginning with "PTCH"); no patch chain is applied.
// Throws "file not found in MPQ: " + name when the archive does not hold the name,
// "cannot open file in MPQ: " + name when StormLib refuses to open it for any other
// reason than ERROR_FILE_NOT_FOUND (a damaged or unsupported entry),
// "SFileGetFileSize failed: " + name when the size query fails, and "cannot read file
// in MPQ: " + name when a read fails other than at the end of the file (damaged or cut
// compressed data, a compression StormLib cannot decode): no part of such a file is
// returned. The archive stays usable after any failure; no file handle outlives the
// call.
//
// The result is reserved once at the size StormLib reports, bounded by what the file's
// stored bytes can hold, since a crafted archive can report any size: a stored file's
// stored size (never more than the archive), and for a compressed file 1032 times its
// compressed size (deflate's largest expansion). A patch entry reports its patched
// size, which the bound also trims to what the raw patch can be. A compressed
// single-unit file is decompressed whole by StormLib on the first read, so once that
// read succeeds its reported size is reserved in full. A file that decodes to more
// than the bound (bzip2, LZMA) is still read whole; the vector then grows.
//
// Source: mpq.cpp. Test: tests/formats/mpq_test.cpp, tests/interop/mpq_interop_test.cpp.
// Benchmark: bench/mpq_bench.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zenthra {

class MpqArchive {
 public:
  MpqArchive(MpqArchive&& other) noexcept;
  MpqArchive& operator=(MpqArchive&& other) noexcept;
  MpqArchive(const MpqArchive&) = delete;
  MpqArchive& operator=(const MpqArchive&) = delete;
  ~MpqArchive();

  // The StormLib archive handle (HANDLE); null only after a move.
  void* handle() const { return handle_; }

 private:
  friend MpqArchive mpq_open(const std::string& path);
  explicit MpqArchive(void* handle) : handle_(handle) {}

  void* handle_;
};

MpqArchive mpq_open(const std::string& path);

std::vector<std::uint8_t> mpq_read_file(MpqArchive& archive, const std::string& name);

}  // namespace zenthra
