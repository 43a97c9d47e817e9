/*
 * Drives a program in a detached tmux session by running tmux command lines through the shell.
 * Input goes in with send-keys, and the waiting methods poll every 50 ms, either the captured
 * screen or a status file that the wrapped command leaves in the temporary folder. The session
 * name ties the calls together.
 */
#include "support/tmux_session.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace zenthra::testing {

namespace {

// Makes one shell word of any text. Nothing is special inside single quotes but the quote itself,
// so it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Returns standard output only. The command's exit status is dropped, so a tmux failure does not
// throw; only a failing popen does.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) throw std::runtime_error("popen failed: " + command);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

}  // namespace

TmuxSession::TmuxSession(const std::string& command, int columns) {
  // The process id separates test processes running at once, and the counter separates sessions
  // within one process.
  static std::atomic<int> counter{0};
  name_ = "zenthra-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  // remain-on-exit keeps the pane, so its last screen and exit status stay readable.
  // The shell writes the exit status to a file once the program ends.
  const std::string wrapped = command + "; echo $? > " + quote(dir_.file("status")) + ".tmp; mv " +
                              quote(dir_.file("status")) + ".tmp " + quote(dir_.file("status"));
  // The wrapped line is quoted a second time because the shell run here must pass it to tmux as
  // one argument, for the session's own shell to interpret.
  run("tmux new-session -d -s " + name_ + " -x " + std::to_string(columns) + " -y 50 " +
      quote(wrapped) + " && tmux set-option -t " + name_ +
      " remain-on-exit on && tmux set-option -t " + name_ + " history-limit 10000");
}

TmuxSession::~TmuxSession() {
  run("tmux kill-session -t " + name_ + " 2>/dev/null");
}

void TmuxSession::type_line(const std::string& text) {
  // With -l, text such as "Enter" is typed as letters instead of being taken as a key name.
  if (!text.empty()) run("tmux send-keys -t " + name_ + " -l " + quote(text));
  run("tmux send-keys -t " + name_ + " Enter");
}

void TmuxSession::press(const std::string& key) {
  run("tmux send-keys -t " + name_ + " " + quote(key));
}

std::string TmuxSession::screen(bool joinWrapped) const {
  return run(std::string("tmux capture-pane -p ") + (joinWrapped ? "-J " : "") + "-S - -t " +
             name_);
}

bool TmuxSession::wait_for(const std::string& text, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

int TmuxSession::wait_exit(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    // The status appears under this name only by mv, after echo has finished writing it, so a file
    // that exists already holds the whole number.
    if (std::filesystem::exists(dir_.path() / "status", ec)) {
      return std::stoi(slurp(dir_.path() / "status"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

}  // namespace zenthra::testing
