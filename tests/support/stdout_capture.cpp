/*
 * Points descriptor 1 at an unlinked temporary file and keeps the real output in a duplicate until
 * restore() swaps it back and reads the file into text_.
 */
#include "support/stdout_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace zenthra::testing {

StdoutCapture::StdoutCapture() {
  char name[] = "/tmp/zenthra-stdout-XXXXXX";
  fileFd_ = ::mkstemp(name);
  if (fileFd_ < 0) throw std::runtime_error("StdoutCapture: mkstemp failed");
  ::unlink(name);
  // Text buffered earlier must reach the real output first, or it would end up in the capture.
  std::cout.flush();
  std::fflush(stdout);
  savedFd_ = ::dup(STDOUT_FILENO);
  if (savedFd_ < 0 || ::dup2(fileFd_, STDOUT_FILENO) < 0) {
    ::close(fileFd_);
    throw std::runtime_error("StdoutCapture: dup failed");
  }
}

StdoutCapture::~StdoutCapture() {
  restore();
}

void StdoutCapture::restore() {
  // A negative savedFd_ means already restored, so the destructor does nothing after text().
  if (savedFd_ < 0) return;
  std::cout.flush();
  std::fflush(stdout);
  ::dup2(savedFd_, STDOUT_FILENO);
  ::close(savedFd_);
  savedFd_ = -1;
  ::lseek(fileFd_, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fileFd_, buf, sizeof buf)) > 0) text_.append(buf, static_cast<std::size_t>(n));
  ::close(fileFd_);
  fileFd_ = -1;
}

std::string StdoutCapture::text() {
  restore();
  return text_;
}

}  // namespace zenthra::testing
