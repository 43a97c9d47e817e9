#include "engine/folder_gate.h"

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "engine/text.h"
#include "platform/native_path.h"

namespace zenthra {

namespace fs = std::filesystem;

std::string part_name(std::string_view path) {
  return std::string(path) + std::string(kPartSuffix);
}

std::string part_stem(std::string_view name) {
  if (name.size() <= kPartSuffix.size() || !name.ends_with(kPartSuffix)) return "";
  return std::string(name.substr(0, name.size() - kPartSuffix.size()));
}

const FolderGate& system_gate() {
  static const FolderGate gate("");
  return gate;
}

std::string archive_name(std::string_view url) {
  const std::size_t slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

FolderGate::FolderGate(std::string root, Disk& disk) : root_(std::move(root)), disk_(&disk) {}

std::string FolderGate::file(std::string_view relative) const {
  return root_ + "/" + std::string(relative);
}

std::string FolderGate::journal() const {
  return file(kJournalName);
}

std::vector<std::uint8_t> FolderGate::read(const std::string& path) const {
  return disk_->read(path);
}

std::int64_t FolderGate::size(const std::string& path) const {
  // Never the size of what a link points to, nor of a pipe's or device's.
  return disk_->kind(path) == EntryKind::file ? disk_->size(path) : -1;
}

EntryKind FolderGate::kind(const std::string& path) const {
  return disk_->kind(path);
}

void FolderGate::make_folders(const std::string& path) const {
  if (const std::error_code ec = disk_->make_folders(path)) {
    throw fs::filesystem_error("create_directories", to_native_path(path), ec);
  }
}

std::unique_ptr<DiskFile> FolderGate::open_to_append(const std::string& path) const {
  // A link goes as the link itself, and a pipe or socket, which no download may be
  // written into (or wait on), goes too; a folder or a device stays, and the open
  // refuses it.
  if (disk_->kind(path) != EntryKind::file) remove_file(path);
  return disk_->open(path, OpenMode::append);
}

void FolderGate::write_whole(const std::string& path, std::span<const std::uint8_t> bytes) const {
  // Whatever an earlier run left under the temporary name goes first (a link too), and
  // exclusive creation never opens a name that exists. The name is a partial file's
  // (part_name): among the leftovers that a fresh run discards, so nothing stays behind
  // for long even when the process is killed mid-write.
  const std::string temp = part_name(path);
  remove_file(temp);
  std::unique_ptr<DiskFile> file = disk_->open(temp, OpenMode::create_new);
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  const bool written = file->append(bytes);
  const std::error_code flushed = written ? file->flush() : std::error_code{};
  const bool closed = file->close();
  if (flushed) {
    remove_file(temp);
    throw fs::filesystem_error("flush", to_native_path(temp), flushed);
  }
  const char* failure = !written                    ? "write_file: write failed: "
                        : !closed                   ? "write_file: close failed (disk full?): "
                        : disk_->rename(temp, path) ? "cannot write "
                                                    : nullptr;
  if (failure != nullptr) {
    remove_file(temp);
    throw std::runtime_error(failure + path);
  }
  disk_->flush_folder(folder_of(path));
}

void FolderGate::write_whole(const std::string& path, const std::string& text) const {
  write_whole(path, std::span<const std::uint8_t>(
                        reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void FolderGate::put_in_place(const std::string& from, const std::string& to) const {
  // Only a plain file is opened to be flushed: a link or a pipe at from is no download.
  std::error_code ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (disk_->kind(from) == EntryKind::file) {
    std::unique_ptr<DiskFile> file = disk_->open(from, OpenMode::append);
    ec = file == nullptr ? std::make_error_code(std::errc::permission_denied) : file->flush();
    if (file != nullptr && !file->close() && !ec) ec = std::make_error_code(std::errc::io_error);
  }
  if (ec) throw fs::filesystem_error("flush", to_native_path(from), ec);
  if ((ec = disk_->rename(from, to))) {
    throw fs::filesystem_error("rename", to_native_path(from), to_native_path(to), ec);
  }
  // A folder that cannot be flushed is no error: a rename it loses leaves to missing,
  // never with wrong bytes.
  disk_->flush_folder(folder_of(to));
}

bool FolderGate::cut(const std::string& path, std::int64_t size) const {
  if (disk_->kind(path) != EntryKind::file) return false;
  std::unique_ptr<DiskFile> file = disk_->open(path, OpenMode::append);
  if (file == nullptr) return false;
  const bool cut = file->cut(size);
  return file->close() && cut;
}

void FolderGate::remove(const std::string& path) const {
  if (const std::error_code ec = disk_->remove(path)) {
    throw fs::filesystem_error("remove", to_native_path(path), ec);
  }
}

std::error_code FolderGate::remove_file(const std::string& path) const {
  switch (disk_->kind(path)) {
    case EntryKind::file:
    case EntryKind::link:
    case EntryKind::pipe:
      return disk_->remove(path);
    default:
      return {};  // nothing, a folder or a device
  }
}

}  // namespace zenthra
