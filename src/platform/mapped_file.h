// A read-only view of a file, one window of its bytes mapped into memory at a time.
//
// Hashing a file that sits in the page cache costs, besides the hash, the system's copy
// of its bytes into a buffer; a mapping hands the cached pages over without that copy.
// Mapping the whole file would take address space and page tables in proportion to its
// size, so the file is looked at through one window at a time: view() maps the asked
// range and unmaps the previous one. Memory stays one window whatever the file's size.
//
// MappedFile::open(path) opens the file (native form, to_native_path) for reading and
// asks its size; false when it cannot be opened, is not a regular file, or is empty (an
// empty file cannot be mapped). view(offset, length) maps bytes [offset, offset +
// length), 0 < length and offset + length <= size(), at any offset (the system's
// alignment, 4 KiB pages on POSIX and 64 KiB on Windows, is handled inside), and returns
// them; the bytes stay valid until the next view() or the object's end. An empty span
// means the system refused (address space, a file that shrank): the caller reads the
// file another way. The mapping is read-only and shared: nothing is ever written.
// POSIX asks for the window's pages at once (MAP_POPULATE where there is one) and for
// sequential read-ahead.
//
// A file that is cut short while one of its windows is mapped makes the missing pages
// fault (SIGBUS on POSIX); Windows refuses to cut a file that is mapped.
//
// Sources: mapped_file_posix.cpp, mapped_file_win32.cpp.
// Test: tests/platform/mapped_file_test.cpp; through verify_file_pieces,
// tests/torrent/torrent_test.cpp. Benchmark: bench/sha1_bench.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace zenthra {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Opens the file, closing any other opened before. False: nothing is open.
  bool open(const std::filesystem::path& path);
  // The size asked at open().
  std::uint64_t size() const { return size_; }
  // Bytes [offset, offset + length) of the file; empty when the system refuses.
  std::span<const std::uint8_t> view(std::uint64_t offset, std::size_t length);

 private:
  void unmap();
  void close();

  std::intptr_t file_ = -1;                     // file descriptor, or HANDLE
  [[maybe_unused]] std::intptr_t section_ = 0;  // Windows: the file mapping object's HANDLE
  std::uint64_t size_ = 0;
  void* base_ = nullptr;  // the mapped window, from its aligned start
  std::size_t mapped_ = 0;
};

}  // namespace zenthra
