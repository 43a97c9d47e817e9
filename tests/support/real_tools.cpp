/*
 * Finds command-line tools on PATH, runs them to completion and moves whole files between disk and
 * memory. run_tool resolves the name with find_tool and hands the path to run_process; run_tool_ok
 * adds the check of the exit code.
 */
#include "support/real_tools.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace zenthra::testing {

std::string find_tool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // A shell takes an empty PATH entry as the current folder; here it is skipped.
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

ProcessResult run_tool(const std::string& name, const std::vector<std::string>& args,
                       const std::string& workingDir) {
  const std::string tool = find_tool(name);
  // Throws before anything is started, so a missing tool is not mistaken for a tool that failed.
  if (tool.empty()) throw std::runtime_error(name + " is not installed");
  ProcessOptions options;
  options.workingDir = workingDir;
  options.timeout = std::chrono::seconds(300);
  return run_process(tool, args, options);
}

void run_tool_ok(const std::string& name, const std::vector<std::string>& args,
                 const std::string& workingDir) {
  const ProcessResult r = run_tool(name, args, workingDir);
  // A time-out or a signal gives exit code -1 and so throws here too.
  if (r.exitCode != 0) {
    throw std::runtime_error(name + " exited with " + std::to_string(r.exitCode) + ": " + r.output);
  }
}

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  // An empty file gives an empty vector, not an error.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace zenthra::testing
