// Conversion between the program's path texts and the platform's native paths.
//
// A path text is an 8-bit string spelt as the user, a recipe or a manifest wrote it.
// Both "\\" and "/" separate folders in it on every platform, so the recipe entry
// "Utils\\libcef.dll" names the file libcef.dll in the folder Utils. This is the only
// place that knows how the platform spells a path.
//
// Sources: native_path_posix.cpp, native_path_win32.cpp.
// Tests: tests/platform/native_path_test.cpp, tests/engine/folder_gate_test.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zenthra {

std::filesystem::path to_native_path(std::string_view text);
std::string from_native_path(const std::filesystem::path& path);

}  // namespace zenthra
