// One program run for the whole-rebuild benchmarks: its wall time, peak memory and exit
// status, with its standard output discarded (POSIX: fork, exec, wait4).
//
// Used by rebuild_bench.cpp and wine_rebuild_bench.cpp, which alternate their programs
// round by round and report each one's median time and highest peak memory (Series).
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace zenthra::bench {

struct Outcome {
  double seconds = 0;
  long peakKiB = 0;  // the child's peak resident set
  int status = -1;   // exit status, -1 when it did not exit normally
};

// Runs argv (searched in PATH) with env's "NAME=value" entries added to the environment.
inline Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    if (!freopen("/dev/null", "w", stdout)) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Outcome o;
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.peakKiB = usage.ru_maxrss;
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

// The runs of one program over the rounds of a benchmark: the median time and the
// highest peak memory.
struct Series {
  std::vector<Outcome> runs;

  void add(const Outcome& o) { runs.push_back(o); }
  bool failed() const {
    for (const Outcome& o : runs)
      if (o.status != 0) return true;
    return runs.empty();
  }
  double median_seconds() const {
    std::vector<double> t;
    for (const Outcome& o : runs) t.push_back(o.seconds);
    std::sort(t.begin(), t.end());
    return t.empty()      ? 0
           : t.size() % 2 ? t[t.size() / 2]
                          : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
  }
  double peak_mib() const {
    long peak = 0;
    for (const Outcome& o : runs) peak = std::max(peak, o.peakKiB);
    return double(peak) / 1024.0;
  }
};

}  // namespace zenthra::bench
