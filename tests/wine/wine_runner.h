// Running the Windows build's programs (scripts/windows.sh) headless under Wine, from
// tests on Linux: the Windows programs reach servers that the tests start on 127.0.0.1
// and write to folders the tests then read.
//
// The Windows build folder is the one the tests were configured with
// (ZENTHRA_WINDOWS_BUILD_DIR); its Wine prefix is <folder>/wineprefix, which
// scripts/windows.sh prepares. Wine maps the Linux root to drive Z: and
// <prefix>/drive_c to drive C:. Output is returned with the "\r" of the Windows
// line ends removed.
//
// Source: wine_runner.cpp. Used by the tests in tests/wine.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/process.h"

namespace zenthra::testing {

// <Windows build folder>/<name>.exe
std::string windows_program(const std::string& name);
// The Wine prefix's folder for drive C:.
std::filesystem::path wine_drive_c();
// The Windows spelling of a Linux path on drive Z: ("Z:\\tmp\\x").
std::string wine_path(const std::filesystem::path& linuxPath);

// Runs a Windows program under Wine with WINEDEBUG=-all, the build's prefix and a UTF-8
// locale (so that arguments reach the program as the Linux side spelt them).
ProcessResult run_under_wine(const std::string& program, const std::vector<std::string>& args,
                             ProcessOptions options = {});

// Starts a Windows program under Wine as run_under_wine does, for a test that acts while
// it runs; its output keeps the "\r" of the Windows line ends.
std::unique_ptr<RunningProcess> start_under_wine(const std::string& program,
                                                 const std::vector<std::string>& args,
                                                 std::vector<std::string> extraEnv = {});

// The shell command that runs a Windows program under Wine as run_under_wine does, for
// a terminal session (support/tmux_session.h); extraEnv adds to its environment.
std::string wine_command(const std::string& program, const std::vector<std::string>& args,
                         std::vector<std::string> extraEnv = {});

}  // namespace zenthra::testing
