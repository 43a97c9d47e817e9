// One program run for the whole-rebuild benchmarks: its wall time, peak memory and exit
// status, with its standard output discarded (POSIX: fork, exec, wait4).
//
// A child's peak resident set (ru_maxrss) counts the pages it shares with whoever forked
// it until it executes the program, and the high-water mark survives exec: a program
// forked straight from a bench that holds hundreds of MiB would show them as its own.
// So programs are started by a Launcher, a small process forked first thing in a bench's
// main, before the bench holds any data, which runs each program and reports back.
//
// Used by rebuild_bench.cpp and wine_rebuild_bench.cpp, which alternate their programs
// round by round and report each one's median time and highest peak memory (Series).
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zenthra::bench {

struct Outcome {
  double seconds = 0;
  long peakKiB = 0;  // the child's peak resident set
  int status = -1;   // exit status, -1 when it did not exit normally
};

// Runs argv (searched in PATH) with env's "NAME=value" entries added to the environment,
// from this process (see Launcher).
inline Outcome run_here(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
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

// Starts programs from a process forked when it was made (see above).
class Launcher {
 public:
  Launcher() {
    int request[2], reply[2];
    if (pipe(request) != 0 || pipe(reply) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(request[1]);
      close(reply[0]);
      serve(request[0], reply[1]);
      _exit(0);
    }
    close(request[0]);
    close(reply[1]);
    toLauncher_ = request[1];
    fromLauncher_ = reply[0];
  }
  ~Launcher() {
    if (toLauncher_ >= 0) close(toLauncher_);  // the launcher ends at end of input
    if (fromLauncher_ >= 0) close(fromLauncher_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // As run_here, from the launcher.
  Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::fflush(stdout);
    std::string message;
    put(message, argv);
    put(message, env);
    Outcome o;
    if (!write_all(toLauncher_, message.data(), message.size()) ||
        !read_all(fromLauncher_, &o, sizeof o)) {
      o.status = -1;
    }
    return o;
  }

 private:
  static bool write_all(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      const ssize_t w = write(fd, p, n);
      if (w <= 0) return false;
      p += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  }
  static bool read_all(int fd, void* data, std::size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
      const ssize_t r = read(fd, p, n);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<std::size_t>(r);
    }
    return true;
  }
  static void put(std::string& message, const std::vector<std::string>& list) {
    const auto count = static_cast<std::uint32_t>(list.size());
    message.append(reinterpret_cast<const char*>(&count), sizeof count);
    for (const std::string& item : list) {
      const auto length = static_cast<std::uint32_t>(item.size());
      message.append(reinterpret_cast<const char*>(&length), sizeof length);
      message += item;
    }
  }
  static bool get(int fd, std::vector<std::string>& list) {
    std::uint32_t count = 0;
    if (!read_all(fd, &count, sizeof count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t length = 0;
      if (!read_all(fd, &length, sizeof length)) return false;
      std::string item(length, '\0');
      if (!read_all(fd, item.data(), length)) return false;
      list.push_back(std::move(item));
    }
    return true;
  }
  static void serve(int in, int out) {
    for (;;) {
      std::vector<std::string> argv, env;
      if (!get(in, argv) || !get(in, env)) return;
      const Outcome o = run_here(argv, env);
      if (!write_all(out, &o, sizeof o)) return;
    }
  }

  pid_t pid_ = -1;
  int toLauncher_ = -1;
  int fromLauncher_ = -1;
};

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
