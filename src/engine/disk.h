// The disk as the program's folders see it: the one seam between the program and the
// system's file calls for every file it writes (LevelDB's Env is the model). The
// system's disk is system_disk(); a test may hand the folder gate (engine/folder_gate.h)
// a disk of its own that fails the n-th write or flush, or loses what was not flushed.
//
// Paths are path texts (see platform/native_path.h). Every call is one system step;
// the rules that join steps (what is flushed before what) belong to the folder gate.
//
//   open(path, mode)   a file for writing at its end. It is only ever a plain file of
//                      the program's own (platform/c_file.h): a link at the name, a pipe,
//                      device or folder is refused (null) without waiting, and a file
//                      with other names (a hard link) first gets one of its own. append:
//                      created when missing; create_new: created, and refused when
//                      anything is at the name.
//   read(path)         the whole file, wherever it is (a torrent file the user names
//                      too); throws "cannot open " + path (missing, unreadable, a folder).
//                      A file that grows while it is read, or a pipe, is read to its end.
//   size(path)         the file's size, or -1 when it cannot be had.
//   kind(path)         what is at the name itself (a link is a link, never its target).
//   remove(path)       the name itself: a file, an empty folder or a link (never what it
//                      points to); nothing there is success, also below a file or on a
//                      read-only volume.
//   rename(from, to)   replacing a file at to.
//   make_folders(path) the folder and its missing ancestors; one that exists is success.
//   flush_folder(path) its entries (a rename, a new name) onto stable storage; nothing
//                      to do on Windows.
//
// A DiskFile appends (false: the system refused, and what reached the file is unknown
// past the last success), tells its last byte (-1 for an empty file), flushes its bytes
// to stable storage (the system's reason when it refuses: the unflushed bytes are lost
// then, even if a later flush succeeds), cuts itself to a size, asks the system to start
// writing a range back (a hint), and closes (false: an error only closing revealed).
//
// Source: disk.cpp. Tests: tests/engine/folder_gate_test.cpp, tests/engine/download_test.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace zenthra {

enum class OpenMode : std::int32_t { append = 0, create_new = 1 };

// What is at a name itself: a pipe is a FIFO or a socket; a device is any other special
// file (a character or block device).
enum class EntryKind : std::int32_t {
  none = 0,
  file = 1,
  folder = 2,
  link = 3,
  pipe = 4,
  device = 5
};

class DiskFile {
 public:
  virtual ~DiskFile() = default;
  virtual bool append(std::span<const std::uint8_t> bytes) = 0;
  virtual int last_byte() = 0;
  virtual std::error_code flush() = 0;
  virtual bool cut(std::int64_t size) = 0;
  virtual void start_write_back(std::int64_t offset, std::int64_t length) = 0;
  virtual bool close() = 0;
};

class Disk {
 public:
  virtual ~Disk() = default;
  virtual std::unique_ptr<DiskFile> open(const std::string& path, OpenMode mode) = 0;
  virtual std::vector<std::uint8_t> read(const std::string& path) = 0;
  virtual std::int64_t size(const std::string& path) = 0;
  virtual EntryKind kind(const std::string& path) = 0;
  virtual std::error_code remove(const std::string& path) = 0;
  virtual std::error_code rename(const std::string& from, const std::string& to) = 0;
  virtual std::error_code make_folders(const std::string& path) = 0;
  virtual std::error_code flush_folder(const std::string& path) = 0;
};

Disk& system_disk();

}  // namespace zenthra
