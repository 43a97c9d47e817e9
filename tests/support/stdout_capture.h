// Captures what the process writes to standard output (file descriptor 1, so C stdio,
// iostreams and direct writes alike) between construction and text(); the real
// standard output is restored by text() or the destructor. One at a time.
//
// Source: stdout_capture.cpp (POSIX). Used by tests/engine/download_test.cpp.
#pragma once

#include <string>

namespace zenthra::testing {

class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Stops capturing and returns everything written since construction.
  std::string text();

 private:
  void restore();
  int savedFd_ = -1;
  int fileFd_ = -1;
  std::string text_;
};

}  // namespace zenthra::testing
