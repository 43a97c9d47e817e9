// Links at a file's own name: the program never writes through one, and removes the
// link itself, never what it points to. Links among the folders above a name are
// followed, as everywhere.
//
// A link is a symbolic link on POSIX. On Windows it is a reparse point that stands for
// another name (a symbolic link, a junction or a mounted folder: a name-surrogate tag,
// IsReparseTagNameSurrogate), or a name whose file the system opens under another final
// path without showing any reparse point: Wine shows a Unix symbolic link to a file as
// the file it points to, and deletes or renames that file when asked to delete or
// rename the link by its name.
//
// is_link(path) tells whether the name itself is a link; false for anything else, for
// nothing, and when the query fails. remove_name(path) removes what is at the name
// itself: a file, an empty folder, or a link (never its target); nothing there is
// success, otherwise the system's error (as std::filesystem::remove). On Windows it
// removes through a handle to the name itself, a link's own reparse point included; a
// link that the system does not show as one (Wine) is replaced by an empty file of the
// program's own, renamed over it and deleted as its handle closes, since deleting it by
// name would delete its target. That file's name is the link's name + ".zth-unlink"; it
// never stays behind (the system deletes it when the handle closes, also when the
// process dies).
//
// Windows only, for the platform units that open files for writing (c_file_win32.cpp,
// folder_lock_win32.cpp): open_no_link is CreateFileW(native,
// access, share, no security attributes, disposition, flags) that never opens a file
// through a link at its own name. The disposition is OPEN_EXISTING, OPEN_ALWAYS or
// CREATE_NEW (one that truncates would cut a file before it could be checked);
// OPEN_ALWAYS opens what exists or else creates the file exclusively, so that nothing is
// ever made where a link to a missing file points. On a link (also one to nothing) it
// returns INVALID_HANDLE_VALUE with the last error kErrorStoppedOnLink.
//
// Sources: file_link_posix.cpp, file_link_win32.cpp. Tests: tests/platform/file_link_test.cpp,
// tests/engine/fs_posix_test.cpp; under Wine tests/wine/files_under_wine_test.cpp and
// tests/wine/program_under_wine_test.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace zenthra {

bool is_link(const std::string& path);
std::error_code remove_name(const std::string& path);

#ifdef _WIN32
// ERROR_STOPPED_ON_SYMLINK, which MinGW's headers lack.
inline constexpr unsigned long kErrorStoppedOnLink = 681;
void* open_no_link(const std::filesystem::path& native, unsigned long access, unsigned long share,
                   unsigned long disposition, unsigned long flags);
#endif

}  // namespace zenthra
