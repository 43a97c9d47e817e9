// Whole-file and file-system operations with the program's messages.
//
// Path arguments are path texts (see native_path.h): "\\" and "/" both separate
// folders. Throwing forms raise std::runtime_error with the program's message
// ("cannot open " + path, ...) or std::filesystem::filesystem_error naming the
// operation ("create_directories", "remove", "file_size", "rename") and the path.
// Quiet forms never throw. Nothing here retries. The flushing is that of
// platform/file_sync.h.
//
// Source: fs.cpp. Test: tests/engine/fs_test.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace zenthra {

// The whole file; an empty file gives an empty buffer.
// Throws "cannot open " + path when it cannot be opened for reading.
std::vector<std::uint8_t> read_file_bytes(const std::string& path);

// path holds exactly bytes afterwards (its folder must exist). The bytes are written in
// one request to a new file path + ".part", which then replaces path: a failed write
// leaves what was at path untouched and removes the temporary file, and a symbolic link
// at path (or at the temporary name) is replaced, never written through. The bytes are
// flushed to stable storage before the rename and the folder after it (see
// platform/file_sync.h), so that after a power cut path holds the old bytes or the new.
// Throws "cannot write " + path (also when the file cannot be put in place),
// "write_file: write failed: " + path, "write_file: close failed (disk full?): " + path,
// or, when the system refuses the flush, std::filesystem::filesystem_error "flush" with
// the temporary name and the system's reason.
void write_file(const std::string& path, std::span<const std::uint8_t> bytes);
void write_file(const std::string& path, const std::string& text);

// The folder and every missing ancestor; an existing folder is success.
void create_directories(const std::string& path);
std::error_code create_directories_quiet(const std::string& path);

// Removes a file (or an empty folder, or a link itself, never what it points to:
// platform/file_link.h); a path that does not exist is success, also below a file or on
// a read-only volume.
void remove(const std::string& path);
void remove_quiet(const std::string& path);

// Clears the name for a file the program is about to write there: removes a link at
// path itself (not what it points to; a symbolic link, on Windows also a junction:
// platform/file_link.h), so that nothing is written through it, and a pipe, socket or
// device, which no download may be written into (or wait on); a plain file and a folder
// stay. Throws like remove.
void clear_for_writing(const std::string& path);

// Quietly removes folder + "/" + name for each name, in order.
void remove_listed_files(const std::string& folder, const std::vector<std::string>& names);

// Cuts (or extends with zeros) the file at path to size bytes; false when it cannot.
bool resize_file(const std::string& path, std::int64_t size);

std::int64_t file_size(const std::string& path);
// -1 and a non-zero ec when the size cannot be had.
std::int64_t file_size_quiet(const std::string& path, std::error_code& ec);

// True when something exists at path; false when nothing does or the query fails.
bool exists(const std::string& path);

// True when path itself is a regular file; false for anything else (a link, a folder,
// a pipe, a device), for nothing, and when the query fails.
bool is_regular_file(const std::string& path);

// Moves from to to, replacing an existing file at to, so that it survives a power cut:
// from's data is flushed to stable storage first (a refusal throws
// std::filesystem::filesystem_error "flush" with from and the system's reason, and
// nothing is renamed), to's folder after the rename. A folder that cannot be flushed is
// no error: a rename it loses leaves to missing, never with wrong bytes.
void rename(const std::string& from, const std::string& to);

}  // namespace zenthra
