#include "engine/disk.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/c_file.h"
#include "platform/file_link.h"
#include "platform/file_sync.h"
#include "platform/memory_hint.h"
#include "platform/native_path.h"

namespace zenthra {

namespace fs = std::filesystem;

namespace {

// Buffers from this size on are worth the large-page hint (see memory_hint.h).
constexpr std::size_t kLargeBuffer = std::size_t{8} << 20;
// A large file is read in steps of this size: each step's part of the buffer is
// zero-filled (the vector's own resize) just before the bytes land in it, while it is
// still in the processor's cache (256 KiB measured best on a 1 GiB file).
constexpr std::size_t kReadStep = std::size_t{256} << 10;

std::vector<std::uint8_t> read_whole_file(const std::string& path) {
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

// A file of the system's disk: an unbuffered C stream, so that every append is one
// request and a failed one loses nothing unseen.
class SystemFile final : public DiskFile {
 public:
  SystemFile(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {
    std::setvbuf(file_, nullptr, _IONBF, 0);
  }
  ~SystemFile() override {
    if (file_ != nullptr) std::fclose(file_);
  }

  bool append(std::span<const std::uint8_t> bytes) override {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  }

  int last_byte() override {
    const int byte = std::fseek(file_, -1, SEEK_END) == 0 ? std::fgetc(file_) : EOF;
    std::fseek(file_, 0, SEEK_END);  // a write after a read must follow a seek
    return byte == EOF ? -1 : byte;
  }

  std::error_code flush() override { return flush_c_file(file_, path_); }

  bool cut(std::int64_t size) override { return resize_c_file(file_, size); }

  void start_write_back(std::int64_t offset, std::int64_t length) override {
    zenthra::start_write_back(file_, offset, length);
  }

  bool close() override {
    std::FILE* file = file_;
    file_ = nullptr;
    return file == nullptr || std::fclose(file) == 0;
  }

 private:
  std::FILE* file_;
  std::string path_;
};

class SystemDisk final : public Disk {
 public:
  std::unique_ptr<DiskFile> open(const std::string& path, OpenMode mode) override {
    std::FILE* file = open_c_file(path, mode == OpenMode::append ? "a+b" : "wbx");
    if (file == nullptr) return nullptr;
    return std::make_unique<SystemFile>(file, path);
  }

  std::vector<std::uint8_t> read(const std::string& path) override { return read_whole_file(path); }

  std::int64_t size(const std::string& path) override { return c_file_size(path); }

  EntryKind kind(const std::string& path) override {
    if (is_link(path)) return EntryKind::link;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(to_native_path(path), ec);
    if (ec || !fs::exists(status)) return EntryKind::none;
    if (fs::is_regular_file(status)) return EntryKind::file;
    if (fs::is_directory(status)) return EntryKind::folder;
    if (fs::is_symlink(status)) return EntryKind::link;
    return fs::is_fifo(status) || fs::is_socket(status) ? EntryKind::pipe : EntryKind::device;
  }

  std::error_code remove(const std::string& path) override {
    std::error_code ec = remove_name(path);
    // Nothing at the name is success, also when the system says so with "not a
    // directory" (a parent is a file) or "read-only file system" (checked before the name
    // is looked up).
    if ((ec == std::errc::not_a_directory || ec == std::errc::read_only_file_system) &&
        kind(path) == EntryKind::none) {
      ec.clear();
    }
    return ec;
  }

  std::error_code rename(const std::string& from, const std::string& to) override {
    std::error_code ec;
    fs::rename(to_native_path(from), to_native_path(to), ec);
    if (!ec) note_rename(to);
    return ec;
  }

  std::error_code make_folders(const std::string& path) override {
    std::error_code ec;
    const fs::path p = to_native_path(path);
    fs::create_directories(p, ec);
    // libstdc++ reports an existing folder named with a trailing separator as an error.
    if (ec && fs::is_directory(p)) ec.clear();
    return ec;
  }

  std::error_code flush_folder(const std::string& path) override {
    return zenthra::flush_folder(path) ? std::error_code{}
                                       : std::make_error_code(std::errc::io_error);
  }
};

}  // namespace

Disk& system_disk() {
  static SystemDisk disk;
  return disk;
}

}  // namespace zenthra
