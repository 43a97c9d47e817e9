#include "wine/wine_runner.h"

#include <algorithm>

namespace zenthra::testing {

namespace {

const char* const kWine = "/usr/lib/wine/wine64";

std::filesystem::path prefix() {
  return std::filesystem::path(ZENTHRA_WINDOWS_BUILD_DIR) / "wineprefix";
}

}  // namespace

std::string windows_program(const std::string& name) {
  return std::string(ZENTHRA_WINDOWS_BUILD_DIR) + "/" + name + ".exe";
}

std::filesystem::path wine_drive_c() {
  return prefix() / "drive_c";
}

std::string wine_path(const std::filesystem::path& linuxPath) {
  std::string s = "Z:" + std::filesystem::absolute(linuxPath).string();
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

namespace {

void add_wine_environment(std::vector<std::string>& env) {
  env.push_back("WINEPREFIX=" + prefix().string());
  env.push_back("WINEDEBUG=-all");
  env.push_back("LANG=C.UTF-8");
  env.push_back("LC_ALL=C.UTF-8");
}

}  // namespace

std::unique_ptr<RunningProcess> start_under_wine(const std::string& program,
                                                 const std::vector<std::string>& args,
                                                 std::vector<std::string> extraEnv) {
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  add_wine_environment(extraEnv);
  return std::make_unique<RunningProcess>(kWine, all, extraEnv);
}

ProcessResult run_under_wine(const std::string& program, const std::vector<std::string>& args,
                             ProcessOptions options) {
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  add_wine_environment(options.extraEnv);
  ProcessResult result = run_process(kWine, all, options);
  std::erase(result.output, '\r');
  return result;
}

std::string wine_command(const std::string& program, const std::vector<std::string>& args,
                         std::vector<std::string> extraEnv) {
  const auto quote = [](const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  add_wine_environment(extraEnv);
  std::string command = "env";
  for (const std::string& entry : extraEnv) command += " " + quote(entry);
  command += std::string(" ") + kWine + " " + quote(program);
  for (const std::string& arg : args) command += " " + quote(arg);
  return command;
}

}  // namespace zenthra::testing
