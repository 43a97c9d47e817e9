// The C runtime's file calls on the program's path texts ("\\" and "/" both separate
// folders; see native_path.h), for code that streams through a FILE*.
//
// open_c_file is fopen with the path converted to the platform's form (_wfopen on
// Windows); it returns null when the file cannot be opened. A mode that writes ("w",
// "a", "+") refuses a link at the file's own name (platform/file_link.h) instead of
// writing through it, on every system; "w" cuts the file only once it is known to be
// no link. c_file_size is the size that the C runtime's file status query reports, or
// -1 when the query fails. resize_c_file cuts (or extends with zeros) an open file to
// size bytes, after writing out the stream's buffer; false when the system refuses.
//
// Sources: c_file_posix.cpp, c_file_win32.cpp. Tests: tests/engine/download_test.cpp,
// tests/platform/c_file_test.cpp, under Wine tests/wine/files_under_wine_test.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace zenthra {

std::FILE* open_c_file(const std::string& path, const char* mode);
std::int64_t c_file_size(const std::string& path);
bool resize_c_file(std::FILE* file, std::int64_t size);

}  // namespace zenthra
