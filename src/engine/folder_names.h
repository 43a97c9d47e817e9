// The names the program keeps in an output folder besides the client's files, made and
// recognised in one place:
//
//   name               what it is
//   <path>.part        a partial download of the file at path, or write_file's
//                      temporary file for it (engine/fs.h)
//   .zth-journal       the resume journal (state/journal.h)
//   .zth-lock          the lock of the run that works in the folder (platform/folder_lock.h,
//                      which keeps the name beside the lock)
//   <archive>          a downloaded archive, under its URL's file name (url_file_name)
//
// part_name(path) is path + ".part"; part_stem(name) is the path whose partial file name
// is, or "" when name is no such name (".part" alone, or another ending).
// journal_path(outDir) is outDir + "/.zth-journal".
//
// Source: folder_names.cpp. Test: tests/engine/folder_names_test.cpp.
#pragma once

#include <string>
#include <string_view>

namespace zenthra {

inline constexpr std::string_view kPartSuffix = ".part";
inline constexpr std::string_view kJournalName = ".zth-journal";

std::string part_name(std::string_view path);
std::string part_stem(std::string_view name);
std::string journal_path(std::string_view outDir);

}  // namespace zenthra
