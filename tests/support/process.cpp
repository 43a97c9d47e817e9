#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zenthra::testing {

namespace {

struct Spawned {
  int pid;
  int inFd;
  int outFd;
};

Spawned spawn(const std::string& program, const std::vector<std::string>& args,
              const std::string& workingDir, const std::vector<std::string>& extraEnv) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> envStore;
  // An extra entry replaces the inherited one of the same name.
  const auto overridden = [&extraEnv](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (const std::string& e : extraEnv) {
      if (e.compare(0, name.size(), name) == 0) return true;
    }
    return false;
  };
  for (char** e = environ; *e; ++e) {
    if (!overridden(*e)) envStore.emplace_back(*e);
  }
  for (const std::string& e : extraEnv) envStore.push_back(e);
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The parent may run without standard input (CI does), so a pipe end can already be
    // fd 0, 1 or 2: move every end above 2 before putting them in place.
    for (int* fd : {&in[0], &in[1], &out[0], &out[1]}) {
      if (*fd <= 2) *fd = fcntl(*fd, F_DUPFD, 3);
    }
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    setpgid(0, 0);
    if (!workingDir.empty() && chdir(workingDir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  return {pid, in[1], out[0]};
}

// Reads what is available on fd into out, waiting up to waitMs for it: the number of
// bytes read (0 when none came), or -1 at end of file.
long drain(int fd, std::string& out, int waitMs) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return 0;
  char buf[65536];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) return -1;
  out.append(buf, static_cast<std::size_t>(n));
  return static_cast<long>(n);
}

// The output up to the process's exit. End of file is not awaited once the process has
// exited: programs it started may keep the pipe open (a program under Wine starts the
// Wine services with its standard handles, and they outlive it).
ProcessResult collect(int pid, int outFd, std::chrono::milliseconds timeout, bool& reaped,
                      int& status) {
  ProcessResult r;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (std::chrono::steady_clock::now() > deadline) {
      r.timedOut = true;
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      break;
    }
    if (drain(outFd, r.output, 50) < 0) break;
    if (!reaped && waitpid(pid, &status, WNOHANG) == pid) {
      reaped = true;
      break;
    }
  }
  if (!reaped) {
    waitpid(pid, &status, 0);
    reaped = true;
  }
  // What the process wrote before it ended is in the pipe by now.
  while (drain(outFd, r.output, 20) > 0) {
  }
  r.exitCode = (!r.timedOut && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options) {
  Spawned s = spawn(program, args, options.workingDir, options.extraEnv);
  // Feed standard input from a thread so a program that does not read cannot block us.
  signal(SIGPIPE, SIG_IGN);
  std::thread feeder([fd = s.inFd, text = options.stdinText, hold = options.holdStdinOpen] {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(fd, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (!hold) close(fd);
  });
  bool reaped = false;
  int status = 0;
  ProcessResult r = collect(s.pid, s.outFd, options.timeout, reaped, status);
  feeder.join();
  if (options.holdStdinOpen) close(s.inFd);
  close(s.outFd);
  return r;
}

RunningProcess::RunningProcess(const std::string& program, const std::vector<std::string>& args,
                               const std::vector<std::string>& extraEnv) {
  Spawned s = spawn(program, args, "", extraEnv);
  close(s.inFd);  // no input
  pid_ = s.pid;
  outFd_ = s.outFd;
}

RunningProcess::~RunningProcess() {
  if (!reaped_) {
    ::kill(-pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (outFd_ >= 0) close(outFd_);
}

void RunningProcess::kill() {
  if (reaped_) return;
  ::kill(-pid_, SIGKILL);  // the whole process group: a server's workers too
  waitpid(pid_, &status_, 0);
  reaped_ = true;
}

ProcessResult RunningProcess::wait(std::chrono::milliseconds timeout) {
  return collect(pid_, outFd_, timeout, reaped_, status_);
}

}  // namespace zenthra::testing
