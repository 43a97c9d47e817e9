// Running a program as a user would: arguments, standard input, captured standard
// output, exit code. For tests of the shipped and test-build programs.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zenthra::testing {

struct ProcessResult {
  int exitCode = -1;  // -1 when the process did not exit normally (signal, time-out)
  bool timedOut = false;
  std::string output;  // standard output and standard error, interleaved
};

struct ProcessOptions {
  std::string stdinText;  // fed to standard input, which is then closed
  // Keep standard input open (after stdinText) until the process ends, so that a
  // program that waits for input hangs into the time-out instead of seeing its end.
  bool holdStdinOpen = false;
  std::chrono::milliseconds timeout = std::chrono::seconds(120);  // then it is killed
  std::string workingDir;                                         // empty: the current one
  std::vector<std::string> extraEnv;  // "NAME=value" entries that add to or replace the environment
};

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options = {});

// A started process whose output is collected in the background; for tests that act
// while it runs (e.g. kill it mid-download).
class RunningProcess {
 public:
  RunningProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnv = {});
  ~RunningProcess();
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  void kill();  // SIGKILL, then reaps
  ProcessResult wait(std::chrono::milliseconds timeout = std::chrono::seconds(120));

 private:
  int pid_ = -1;
  int outFd_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace zenthra::testing
