// The C runtime's file calls on the program's path texts ("\\" and "/" both separate
// folders; see native_path.h), for code that streams through a FILE*.
//
// open_c_file is fopen with the path converted to the platform's form (_wfopen on
// Windows); it returns null when the file cannot be opened. A mode that writes ("w",
// "a", "+") opens only a plain file of the program's own, on every system: it refuses
// a link at the file's own name (platform/file_link.h) instead of writing through it,
// and a pipe, device or folder (without waiting: a pipe with no reader cannot hold the
// run); a file that has other names too (a hard link, say from a backup made with
// `cp -al`) is never written through: the name first gets a file of its own holding the
// same bytes ("w": none), flushed and renamed over it (through the name + ".zth-unlink"),
// so that the other names keep the old file as it was. "w" cuts the file only once all
// that is known. c_file_size is the size that the C runtime's file status query reports, or
// -1 when the query fails. resize_c_file cuts (or extends with zeros) an open file to
// size bytes, after writing out the stream's buffer; false when the system refuses.
//
// Sources: c_file_posix.cpp, c_file_win32.cpp. Tests: tests/engine/download_test.cpp,
// tests/platform/c_file_test.cpp (hard links), tests/engine/fs_posix_test.cpp (a pipe),
// under Wine tests/wine/files_under_wine_test.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace zenthra {

std::FILE* open_c_file(const std::string& path, const char* mode);
std::int64_t c_file_size(const std::string& path);
bool resize_c_file(std::FILE* file, std::int64_t size);

}  // namespace zenthra
