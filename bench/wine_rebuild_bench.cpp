// The same whole rebuild of a synthetic 5.4.8-shaped build from a loopback server, by
// the Linux build of the program and by the Windows build (scripts/windows.sh) under
// Wine, one after the other in the same run. Prints both wall times, their ratio (also
// without Wine's start-up, measured on its own), each peak memory and the size of the
// Windows build's zenthra.exe; the two trees must match.
//
//   TMPDIR=/dev/shm build/wine_rebuild_bench <Windows build folder> [total MiB, default 512]
//
// The Windows build's Wine prefix (<folder>/wineprefix) must exist (scripts/windows.sh
// makes it); Wine's server and services are started before the timed run, so that it
// does not pay for them.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fake_cdn.h"
#include "support/recipe_file.h"
#include "support/synthetic_cdn.h"
#include "support/temp_dir.h"
#include "timed_run.h"

namespace fs = std::filesystem;
using namespace zenthra::testing;
using zenthra::bench::Outcome;
using zenthra::bench::run;

namespace {

std::string wine_path(const fs::path& p) {
  std::string s = "Z:" + fs::absolute(p).string();
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

// Relative path and size of every file below dir, and whether their bytes match.
bool same_tree(const fs::path& a, const fs::path& b) {
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(a)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const fs::path other = b / fs::relative(entry.path(), a);
    if (!fs::exists(other) || slurp(entry.path()) != slurp(other)) return false;
  }
  std::size_t otherFiles = 0;
  for (const auto& entry : fs::recursive_directory_iterator(b))
    otherFiles += entry.is_regular_file();
  return files == otherFiles;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: wine_rebuild_bench <Windows build folder> [total MiB]\n");
    return 2;
  }
  const fs::path windowsBuild = fs::absolute(argv[1]);
  const std::int64_t totalMiB = argc > 2 ? std::stoll(argv[2]) : 512;
  const std::string wine = "/usr/lib/wine/wine64";
  const std::vector<std::string> wineEnv = {"WINEPREFIX=" + (windowsBuild / "wineprefix").string(),
                                            "WINEDEBUG=-all"};
  TempDir server, work;
  FakeCdn cdn(server.path());
  std::printf("generating a synthetic build of %lld MiB...\n", static_cast<long long>(totalMiB));
  const std::string recipes = server.file("recipes.txt");
  {
    const SyntheticCdn synthetic =
        make_synthetic_cdn(server.path(), cdn.base_url(),
                           {.seed = 3, .dataBytes = totalMiB << 20, .bulkFileBytes = 128 << 20});
    write_recipe_file(recipes, {synthetic.v434.recipe, synthetic.v548.recipe});
  }

  std::vector<std::string> env = wineEnv;
  env.push_back("ZENTHRA_TEST_RECIPES=" + recipes);
  const Outcome linux = run({std::string(ZENTHRA_BENCH_BINARY_DIR) + "/zenthra_testbuild", "client",
                             "5.4.8", "--locale", "all", "--yes", work.file("linux")},
                            env);
  // Wine's server and services up before the timed run, kept up by a Windows shell
  // that waits on a pipe until the end.
  const std::string keeperCommand = "WINEPREFIX='" + (windowsBuild / "wineprefix").string() +
                                    "' WINEDEBUG=-all " + wine + " cmd.exe >/dev/null 2>&1";
  std::FILE* keeper = popen(keeperCommand.c_str(), "we");  // not inherited by the runs
  run({wine, "cmd.exe", "/c", "exit"}, wineEnv);
  env.back() = "ZENTHRA_TEST_RECIPES=" + wine_path(recipes);
  const Outcome windows =
      run({wine, (windowsBuild / "zenthra_testbuild.exe").string(), "client", "5.4.8", "--locale",
           "all", "--yes", wine_path(work.path() / "windows")},
          env);
  // What starting a program under Wine costs by itself: a run that stops at its
  // command line.
  const Outcome startup = run({wine, (windowsBuild / "zenthra_testbuild.exe").string(), "x"}, env);
  if (keeper) pclose(keeper);
  if (linux.status != 0 || windows.status != 0) {
    std::printf("a rebuild failed (Linux exit %d, Windows exit %d)\n", linux.status,
                windows.status);
    return 1;
  }
  const bool same = same_tree(work.path() / "linux", work.path() / "windows");
  std::printf("Linux build:           %.2f s, peak RSS %.1f MiB\n", linux.seconds,
              double(linux.peakKiB) / 1024.0);
  std::printf("Windows build on Wine: %.2f s, peak RSS %.1f MiB\n", windows.seconds,
              double(windows.peakKiB) / 1024.0);
  std::printf("Wine start-up alone:   %.2f s (a run refused at its command line)\n",
              startup.seconds);
  std::printf("time ratio Windows/Linux: %.3f (%.3f without the start-up)\n",
              windows.seconds / linux.seconds, (windows.seconds - startup.seconds) / linux.seconds);
  std::printf("trees byte for byte equal: %s\n", same ? "yes" : "NO");
  std::printf("zenthra.exe: %.2f MiB\n",
              double(fs::file_size(windowsBuild / "zenthra.exe")) / double(1 << 20));
  return same ? 0 : 1;
}
