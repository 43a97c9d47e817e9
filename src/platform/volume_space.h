// The space available to the current user (quotas respected) on the volume that holds
// a path, asked of the operating system for exactly that path.
//
// available_space(path, bytes) returns true and sets bytes when the query succeeds; it
// fails, without throwing, when the path does not exist (a folder still to be created)
// or the system cannot answer. It never measures another path in its place: a relative
// path that does not exist fails, whatever the current folder is.
//
// Sources: volume_space_posix.cpp, volume_space_win32.cpp.
// Test: tests/manifest/preflight_test.cpp (through free_space_at).
#pragma once

#include <cstdint>
#include <filesystem>

namespace zenthra {

bool available_space(const std::filesystem::path& path, std::int64_t& bytes);

}  // namespace zenthra
