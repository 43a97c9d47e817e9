// Running the real, independent tools that write the files the interop tests read
// (smpq, bsdiff, bzip2, zip, 7z, mktorrent, transmission-create; installed by
// scripts/setup.sh). POSIX only, like process.h.
//
// find_tool(name): the tool's path on PATH, or "" when it is not installed (the test
// then skips with that reason). run_tool(name, args, workingDir): runs it, its output
// and exit code as run_process gives them; the arguments are passed as they are (no
// shell). run_tool_ok throws std::runtime_error with the tool's output when it exits
// with anything but 0.
//
// Source: real_tools.cpp. Used by tests/interop/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/process.h"

namespace zenthra::testing {

std::string find_tool(const std::string& name);

ProcessResult run_tool(const std::string& name, const std::vector<std::string>& args,
                       const std::string& workingDir = "");

void run_tool_ok(const std::string& name, const std::vector<std::string>& args,
                 const std::string& workingDir = "");

// Whole-file helpers as bytes.
std::vector<std::uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace zenthra::testing
