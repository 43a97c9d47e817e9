// One program run for the whole-rebuild benchmarks: its wall time, peak memory and exit
// status, with its standard output discarded (POSIX: fork, exec, wait4).
//
// Used by rebuild_bench.cpp and wine_rebuild_bench.cpp.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace zenthra::bench
