#include "engine/fs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/folder_names.h"
#include "engine/text.h"
#include "platform/c_file.h"
#include "platform/file_link.h"
#include "platform/file_sync.h"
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

void write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  // The bytes go to a new file beside path, which is then renamed over it: a failed
  // write leaves an earlier file whole, and a link at path is replaced, never followed.
  // Whatever an earlier run left under the temporary name goes first (a link too), and
  // exclusive creation never opens a name that exists.
  // The partial file's name (engine/folder_names.h): among the leftovers that a fresh run
  // discards, so nothing stays behind for long even when the process is killed mid-write.
  const std::string temp = part_name(path);
  remove_quiet(temp);
  std::FILE* file = open_c_file(temp, "wbx");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  // Flushed to stable storage before the rename: after a power cut the name never
  // stands for bytes that did not reach the disk.
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const std::error_code flushed = written ? flush_c_file(file, temp) : std::error_code{};
  const bool closed = std::fclose(file) == 0;
  if (flushed) {
    remove_quiet(temp);
    throw fs::filesystem_error("flush", to_native_path(temp), flushed);
  }
  const char* failure = !written  ? "write_file: write failed: "
                        : !closed ? "write_file: close failed (disk full?): "
                                  : nullptr;
  std::error_code ec;
  if (failure == nullptr) fs::rename(to_native_path(temp), to_native_path(path), ec);
  if (failure == nullptr && ec) failure = "cannot write ";
  if (failure != nullptr) {
    remove_quiet(temp);
    throw std::runtime_error(failure + path);
  }
  note_rename(path);
  flush_folder(folder_of(path));
}

void write_file(const std::string& path, const std::string& text) {
  write_file(path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                 text.size()));
}

void create_directories(const std::string& path) {
  if (std::error_code ec = create_directories_quiet(path)) {
    throw fs::filesystem_error("create_directories", to_native_path(path), ec);
  }
}

std::error_code create_directories_quiet(const std::string& path) {
  std::error_code ec;
  const fs::path p = to_native_path(path);
  fs::create_directories(p, ec);
  // libstdc++ reports an existing directory named with a trailing separator as an
  // error; an existing directory is success whatever its spelling.
  if (ec && fs::is_directory(p)) ec.clear();
  return ec;
}

namespace {

// The name itself goes, a link never followed (remove_name). Nothing at path is
// success, also when the system says so with "not a directory" (a parent is a file) or
// "read-only file system" (checked before the name is looked up).
std::error_code remove_native(const std::string& path) {
  std::error_code ec = remove_name(path);
  if (ec == std::errc::not_a_directory || ec == std::errc::read_only_file_system) {
    std::error_code statusEc;
    if (fs::symlink_status(to_native_path(path), statusEc).type() == fs::file_type::not_found) {
      ec.clear();
    }
  }
  return ec;
}

}  // namespace

void remove(const std::string& path) {
  if (std::error_code ec = remove_native(path)) {
    throw fs::filesystem_error("remove", to_native_path(path), ec);
  }
}

void remove_quiet(const std::string& path) {
  remove_native(path);
}

void clear_for_writing(const std::string& path) {
  if (is_link(path)) return remove(path);
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(to_native_path(path), ec);
  if (!ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
    remove(path);
  }
}

void remove_listed_files(const std::string& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) remove_quiet(folder + "/" + name);
}

bool resize_file(const std::string& path, std::int64_t size) {
  std::error_code ec;
  fs::resize_file(to_native_path(path), static_cast<std::uintmax_t>(size), ec);
  return !ec;
}

std::int64_t file_size(const std::string& path) {
  std::error_code ec;
  const std::int64_t size = file_size_quiet(path, ec);
  if (ec) throw fs::filesystem_error("file_size", to_native_path(path), ec);
  return size;
}

std::int64_t file_size_quiet(const std::string& path, std::error_code& ec) {
  const std::uintmax_t size = fs::file_size(to_native_path(path), ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(to_native_path(path), ec) && !ec;
}

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return !is_link(path) && fs::is_regular_file(fs::symlink_status(to_native_path(path), ec)) && !ec;
}

void rename(const std::string& from, const std::string& to) {
  if (const std::error_code ec = flush_file_at(from)) {
    throw fs::filesystem_error("flush", to_native_path(from), ec);
  }
  std::error_code ec;
  fs::rename(to_native_path(from), to_native_path(to), ec);
  if (ec) throw fs::filesystem_error("rename", to_native_path(from), to_native_path(to), ec);
  note_rename(to);
  flush_folder(folder_of(to));
}

}  // namespace zenthra
