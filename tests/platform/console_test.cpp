/*
 * Checks that clearing the console writes its control sequence to a terminal and nothing to a
 * pipe. Each test swaps standard output for one end of a pipe or pseudo-terminal, calls
 * clear_console, restores the output and reads the other end. Nothing here is built on Windows.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace zenthra {
namespace {

// Points standard output at `fd` for the life of the object.
class StdoutRedirect {
 public:
  explicit StdoutRedirect(int fd) {
    // Text still buffered belongs to the old target, so it has to leave before the descriptor
    // changes.
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(fd, STDOUT_FILENO);
  }
  ~StdoutRedirect() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  // A copy would restore and close the same saved_ descriptor a second time.
  StdoutRedirect(const StdoutRedirect&) = delete;
  StdoutRedirect& operator=(const StdoutRedirect&) = delete;

 private:
  int saved_ = -1;
};

// Reads until end of data or an error. Every write end must be closed first, including the
// redirected standard output, or read would block.
std::string drain(int fd) {
  std::string bytes;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

TEST(Console, PipedOutputStaysClean) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    StdoutRedirect redirect(fds[1]);
    EXPECT_FALSE(stdout_is_terminal());
    clear_console();
  }
  ::close(fds[1]);
  EXPECT_EQ(drain(fds[0]), "");
  ::close(fds[0]);
}

TEST(Console, TerminalGetsTheClearSequence) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal available";
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const char* name = ::ptsname(master);
  ASSERT_NE(name, nullptr);
  const int slave = ::open(name, O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  {
    StdoutRedirect redirect(slave);
    EXPECT_TRUE(stdout_is_terminal());
    clear_console();
  }
  ::close(slave);
  // With the slave closed, reading the master ends (EIO) after the buffered bytes.
  EXPECT_EQ(drain(master), "\x1b[H\x1b[2J");
  ::close(master);
}

}  // namespace
}  // namespace zenthra
#endif
