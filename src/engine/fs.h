// Reading a whole file, wherever it is (a torrent file the user names, a manifest); what
// the program writes goes through the folder gate (engine/folder_gate.h).
//
// The path is a path text (see native_path.h): "\\" and "/" both separate folders.
//
// Source: fs.cpp. Test: tests/engine/fs_test.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zenthra {

// The whole file; an empty file gives an empty buffer.
// Throws "cannot open " + path when it cannot be opened for reading.
std::vector<std::uint8_t> read_file_bytes(const std::string& path);

}  // namespace zenthra
