// The one gate to a folder the program writes in (the output folder; the system's
// temporary folder for a manifest): every name the program keeps there is made here,
// and every open, append, cut, flush, rename and removal there passes through here, to
// the gate's disk (engine/disk.h), so that the folder's rules hold by construction.
//
// Names, besides the client's files:
//   name               what it is
//   <path>.part        a partial download of the file at path, or the temporary file of
//                      write_whole for it
//   .zth-journal       the resume journal (state/journal.h)
//   .zth-lock          the lock of the run that works in the folder (platform/folder_lock.h)
//   <archive>          a downloaded archive, under its URL's file name
// part_name(path) is path + ".part"; part_stem(name) is the path whose partial file name
// is, or "" when name is no such name (".part" alone, or another ending).
// archive_name(url) is the part of url after its last "/" (only "/" separates), or the
// whole url when it has none.
//
// What may be written: open_to_append opens only a plain file of the program's own: a
// link at the name, a pipe or socket is removed first (a link itself, never what it
// points to), a folder or device is refused (null), and a file that has other names (a
// hard link, say from a backup made with `cp -al`) gets a file of its own before any
// byte is written (the disk's open). Nothing here waits on a pipe.
//
// What must be flushed before what (a power cut may keep a rename or a journal line and
// lose the bytes it stands for, on ext4 with data=writeback or NTFS):
//   - write_whole(path, bytes): the bytes go to a new file path + ".part", which is
//     flushed, closed and renamed over path; then the folder is flushed. After a power
//     cut path holds the old bytes or the new; a failed write removes the temporary file
//     and leaves path as it was.
//   - put_in_place(from, to): from is flushed, renamed over to, and the folder flushed.
//     A flush the system refuses renames nothing.
//   - a partial file is flushed before the journal records how much of it a later run
//     may trust, and that trust is withdrawn (on stable storage) before the file is cut
//     or removed: the downloader and the journal (state/journal.h) keep that order
//     through the gate's DiskFile.
// A flush that the system refused means the bytes since the last good one may be lost
// whatever a later flush says: they are never trusted again.
//
// Failures: make_folders throws std::filesystem::filesystem_error "create_directories";
// remove "remove"; put_in_place "flush" (nothing renamed) or "rename"; write_whole
// "cannot write " + path (also when it cannot be put in place), "write_file: write
// failed: " + path, "write_file: close failed (disk full?): " + path, or "flush" with the
// temporary name. read throws "cannot open " + path. size is that of a plain file at the
// name, -1 for anything else (nothing, a link, a pipe, a folder). remove_file never throws: it
// removes only a file, a link (itself) or a pipe, never a folder or a device, and reports
// the system's error; nothing there is success.
//
// Source: folder_gate.cpp. Tests: tests/engine/folder_gate_test.cpp,
// tests/engine/folder_gate_posix_test.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/disk.h"

namespace zenthra {

inline constexpr std::string_view kPartSuffix = ".part";
inline constexpr std::string_view kJournalName = ".zth-journal";

std::string part_name(std::string_view path);
std::string part_stem(std::string_view name);
std::string archive_name(std::string_view url);

class FolderGate;

// The gate of the system's disk for whole paths, with no folder of its own (root ""):
// for a file outside the output folder (a manifest while it is checked).
const FolderGate& system_gate();

class FolderGate {
 public:
  explicit FolderGate(std::string root, Disk& disk = system_disk());

  const std::string& root() const { return root_; }
  Disk& disk() const { return *disk_; }

  // root + "/" + relative.
  std::string file(std::string_view relative) const;
  std::string journal() const;

  std::vector<std::uint8_t> read(const std::string& path) const;
  std::int64_t size(const std::string& path) const;
  EntryKind kind(const std::string& path) const;

  void make_folders(const std::string& path) const;
  std::unique_ptr<DiskFile> open_to_append(const std::string& path) const;
  void write_whole(const std::string& path, std::span<const std::uint8_t> bytes) const;
  void write_whole(const std::string& path, const std::string& text) const;
  void put_in_place(const std::string& from, const std::string& to) const;
  bool cut(const std::string& path, std::int64_t size) const;
  void remove(const std::string& path) const;
  std::error_code remove_file(const std::string& path) const;

 private:
  std::string root_;
  Disk* disk_;
};

}  // namespace zenthra
