// The same whole rebuild of a synthetic 5.4.8-shaped build from a loopback server, by
// the Windows build (scripts/windows.sh) under Wine against its peer, one curl.exe
// process (built by windows.sh from the same curl release, with the same options as the
// library) fetching the same files under the same Wine server; and beside them the Linux
// build of the program. The programs alternate, round by round; each rebuild also runs
// with --tfil. Prints the median wall times, the ratio of the Windows build to curl.exe
// and to the Linux build (also without Wine's start-up, measured on its own), each peak
// memory without and with --tfil next to the largest direct file, and the size of the
// Windows build's zenthra.exe; the Linux and Windows trees must match.
//
//   TMPDIR=/dev/shm build/wine_rebuild_bench <Windows build folder> [total MiB, default 512]
//                                            [--rounds N] [--baseline <Windows build folder>]
//
//   --rounds N        rounds (default 3)
//   --baseline dir    another Windows build folder (an older commit) whose
//                     zenthra_testbuild.exe runs in every round beside this one's, for
//                     before/after figures in one run
//
// The Windows build's Wine prefix (<folder>/wineprefix) must exist (scripts/windows.sh
// makes it) and <folder>/deps/curl.exe too; Wine's server and services are started
// before the timed runs, so that they do not pay for them.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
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
using zenthra::bench::Series;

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
  zenthra::bench::Launcher launcher;  // before the bench holds any data
  const auto run = [&](const std::vector<std::string>& args, const std::vector<std::string>& env) {
    return launcher.run(args, env);
  };
  fs::path windowsBuild, baselineBuild;
  std::int64_t totalMiB = 512;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::stoi(argv[++i]);
    } else if (arg == "--baseline" && i + 1 < argc) {
      baselineBuild = fs::absolute(argv[++i]);
    } else if (!arg.empty() && arg[0] != '-' && windowsBuild.empty()) {
      windowsBuild = fs::absolute(arg);
    } else if (!arg.empty() && arg[0] != '-') {
      totalMiB = std::stoll(arg);
    } else {
      windowsBuild.clear();
      break;
    }
  }
  if (windowsBuild.empty()) {
    std::fprintf(stderr,
                 "usage: wine_rebuild_bench <Windows build folder> [total MiB] [--rounds N] "
                 "[--baseline <Windows build folder>]\n");
    return 2;
  }
  const std::string wine = "/usr/lib/wine/wine64";
  const std::string curlExe = (windowsBuild / "deps" / "curl.exe").string();
  if (!fs::exists(curlExe)) {
    std::fprintf(stderr, "wine_rebuild_bench: %s is missing (scripts/windows.sh builds it)\n",
                 curlExe.c_str());
    return 2;
  }
  const std::vector<std::string> wineEnv = {"WINEPREFIX=" + (windowsBuild / "wineprefix").string(),
                                            "WINEDEBUG=-all"};
  TempDir server, work;
  FakeCdn cdn(server.path());
  std::printf("generating a synthetic build of %lld MiB...\n", static_cast<long long>(totalMiB));
  const std::string recipes = server.file("recipes.txt");
  std::int64_t largestDirect = 0;
  std::string tfil;
  {
    const SyntheticCdn synthetic =
        make_synthetic_cdn(server.path(), cdn.base_url(),
                           {.seed = 3, .dataBytes = totalMiB << 20, .bulkFileBytes = 128 << 20});
    write_recipe_file(recipes, {synthetic.v434.recipe, synthetic.v548.recipe});
    for (const auto& [path, content] : synthetic.dataFiles) {
      largestDirect =
          std::max<std::int64_t>(largestDirect, static_cast<std::int64_t>(content.size()));
    }
    tfil = synthetic.torrent.string();
  }

  std::vector<std::string> linuxEnv = wineEnv;
  linuxEnv.push_back("ZENTHRA_TEST_RECIPES=" + recipes);
  std::vector<std::string> windowsEnv = wineEnv;
  windowsEnv.push_back("ZENTHRA_TEST_RECIPES=" + wine_path(recipes));
  const auto linux_rebuild = [&](const fs::path& out, bool withTfil) {
    std::vector<std::string> args = {std::string(ZENTHRA_BENCH_BINARY_DIR) + "/zenthra_testbuild",
                                     "client",
                                     "5.4.8",
                                     "--locale",
                                     "all",
                                     "--yes"};
    if (withTfil) args.insert(args.end(), {"--tfil", tfil});
    args.push_back(out.string());
    return run(args, linuxEnv);
  };
  const auto windows_rebuild = [&](const fs::path& build, const fs::path& out, bool withTfil) {
    std::vector<std::string> args = {
        wine,   (build / "zenthra_testbuild.exe").string(), "client", "5.4.8", "--locale", "all",
        "--yes"};
    if (withTfil) args.insert(args.end(), {"--tfil", wine_path(tfil)});
    args.push_back(wine_path(out));
    return run(args, windowsEnv);
  };

  // The addresses the program fetches, for curl.exe: those of a first, untimed rebuild,
  // kept to compare the Windows build's tree with.
  const fs::path linuxTree = work.path() / "linux";
  cdn.clear_requests();
  if (linux_rebuild(linuxTree, false).status != 0) {
    std::printf("the Linux rebuild failed\n");
    return 1;
  }
  // One curl.exe process for all files: a config file with each address and its output.
  const fs::path curlOut = work.path() / "curl";
  const std::string curlConfig = work.file("curl.config");
  {
    std::string config;
    std::set<std::string> seen;
    int n = 0;
    for (const CdnRequest& r : cdn.requests()) {
      if (r.status != 200 || !seen.insert(r.path).second) continue;
      config += "url = " + cdn.url(r.path) +
                "\noutput = " + wine_path(curlOut / std::to_string(n++)) + "\n";
    }
    spit(curlConfig, config);
    std::printf("files fetched: %d\n", n);
  }

  // Wine's server and services up before the timed runs, kept up by a Windows shell
  // that waits on a pipe until the end.
  const std::string keeperCommand = "WINEPREFIX='" + (windowsBuild / "wineprefix").string() +
                                    "' WINEDEBUG=-all " + wine + " cmd.exe >/dev/null 2>&1";
  std::FILE* keeper = popen(keeperCommand.c_str(), "we");  // not inherited by the runs
  run({wine, "cmd.exe", "/c", "exit"}, wineEnv);

  Series windows, windowsTfil, curl, linux, linuxTfil, base, baseTfil, startup;
  bool same = true;
  const fs::path windowsTree = work.path() / "windows";
  for (int round = 1; round <= rounds; ++round) {
    windows.add(windows_rebuild(windowsBuild, windowsTree, false));
    if (round == 1 && windows.runs.back().status == 0) same = same_tree(linuxTree, windowsTree);
    fs::remove_all(linuxTree);
    fs::remove_all(windowsTree);
    fs::create_directories(curlOut);
    curl.add(run({wine, curlExe, "-s", "-f", "-K", wine_path(curlConfig)}, wineEnv));
    fs::remove_all(curlOut);
    if (!baselineBuild.empty()) {
      base.add(windows_rebuild(baselineBuild, windowsTree, false));
      fs::remove_all(windowsTree);
    }
    linux.add(linux_rebuild(linuxTree, false));
    fs::remove_all(linuxTree);
    windowsTfil.add(windows_rebuild(windowsBuild, windowsTree, true));
    fs::remove_all(windowsTree);
    if (!baselineBuild.empty()) {
      baseTfil.add(windows_rebuild(baselineBuild, windowsTree, true));
      fs::remove_all(windowsTree);
    }
    linuxTfil.add(linux_rebuild(linuxTree, true));
    fs::remove_all(linuxTree);
    // What starting a program under Wine costs by itself: a run that stops at its
    // command line.
    startup.add(run({wine, (windowsBuild / "zenthra_testbuild.exe").string(), "x"}, windowsEnv));
    std::printf("round %d: Windows %.2f s, curl.exe %.2f s, Linux %.2f s", round,
                windows.runs.back().seconds, curl.runs.back().seconds, linux.runs.back().seconds);
    if (!baselineBuild.empty()) std::printf(", baseline Windows %.2f s", base.runs.back().seconds);
    std::printf("\n");
  }
  if (keeper) pclose(keeper);
  if (windows.failed() || windowsTfil.failed() || curl.failed() || linux.failed() ||
      linuxTfil.failed() || (!baselineBuild.empty() && (base.failed() || baseTfil.failed()))) {
    std::printf("a run failed\n");
    return 1;
  }
  const double mib = double(1 << 20);
  const double c = curl.median_seconds(), l = linux.median_seconds();
  const double s = startup.median_seconds();
  std::printf("%d rounds, median times; largest direct file %.1f MiB\n", rounds,
              double(largestDirect) / mib);
  std::printf("curl.exe on Wine:        %7.2f s\n", c);
  const auto line = [&](const char* name, const Series& series) {
    const double t = series.median_seconds();
    std::printf(
        "%-24s %7.2f s  /curl.exe %.3f  /Linux %.3f (%.3f without start-up)  peak RSS %.1f MiB\n",
        name, t, t / c, t / l, (t - s) / l, series.peak_mib());
  };
  line("Windows build on Wine:", windows);
  line("Windows build, --tfil:", windowsTfil);
  if (!baselineBuild.empty()) {
    line("baseline Windows build:", base);
    line("baseline, --tfil:", baseTfil);
  }
  std::printf("Linux build:             %7.2f s  peak RSS %.1f MiB\n", l, linux.peak_mib());
  std::printf("Linux build, --tfil:     %7.2f s  peak RSS %.1f MiB\n", linuxTfil.median_seconds(),
              linuxTfil.peak_mib());
  std::printf("Wine start-up alone:     %7.2f s (a run refused at its command line)\n", s);
  std::printf("time ratio Windows/curl.exe: %.3f (target <= 1.0); Windows/Linux: %.3f\n",
              windows.median_seconds() / c, windows.median_seconds() / l);
  std::printf("trees byte for byte equal: %s\n", same ? "yes" : "NO");
  std::printf("zenthra.exe: %.2f MiB\n",
              double(fs::file_size(windowsBuild / "zenthra.exe")) / double(1 << 20));
  return same ? 0 : 1;
}
