// The client configuration a full-client run leaves behind.
//
// write_wtf_files writes, creating or replacing each file and creating missing folders:
//   outDir/WTF/RunOnce.wtf:
//     SET realmlist "<realmlist>"\n SET gxWindow "1"\n SET gxMaximize "0"\n
//     SET gxResolution "<width>x<height>"\n
//   outDir/Data/<locale>/realmlist.wtf:
//     set realmlist "<realmlist>"\n
// ASCII, LF only, no BOM; realmlist is inserted byte for byte (the user's own choice of
// host; not quoted or checked). RunOnce.wtf is written first; then a locale that is not
// four ASCII letters throws std::runtime_error "invalid locale for realmlist path: " +
// locale (RunOnce.wtf stays, no Data folder is made). Other files are never read or
// touched. Folder and write failures raise the errors of
// engine/folder_gate.h (make_folders, write_whole), through which every file is written.
//
// wtf_file_paths(locale) names the two files relative to outDir, RunOnce.wtf first (the
// locale unchecked), for a caller that must know what write_wtf_files creates.
//
// Source: wtf.cpp. Test: tests/state/wtf_test.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/folder_gate.h"

namespace zenthra {

void write_wtf_files(const FolderGate& folder, const std::string& realmlist,
                     const std::string& locale, std::int32_t width, std::int32_t height);
std::vector<std::string> wtf_file_paths(const std::string& locale);

}  // namespace zenthra
