// Holds the reads of one file at the system's door, so that a test can change the file
// at a chosen moment of someone else's reading: every read of a file in the folder
// waits until the gate lets it through (fanotify permission events), and just before it
// lets the n-th read of the named file through it runs the test's action (cut the file
// short, ...). The reader may be a thread of the test or another process; the file need
// not exist yet when the gate is set up.
//
// Needs root (CAP_SYS_ADMIN) and a kernel with fanotify permission events: where either
// is missing, opened() is false and the test should skip. The gate lets everything
// through once it goes away.
//
// Source: read_gate.cpp (Linux only). Used by tests/torrent/torrent_posix_test.cpp,
// tests/app/rebuild_test.cpp and tests/wine/files_under_wine_test.cpp.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace zenthra::testing {

class ReadGate {
 public:
  ReadGate(const std::filesystem::path& folder, const std::string& name, int nthRead,
           std::function<void()> action);
  ~ReadGate();
  ReadGate(const ReadGate&) = delete;
  ReadGate& operator=(const ReadGate&) = delete;

  bool opened() const { return thread_.joinable(); }
  // Whether the action has run (the file was read at least nthRead times).
  bool acted() const { return acted_; }

 private:
  void serve();
  bool is_the_file(int fd) const;

  std::filesystem::path file_;
  int nthRead_;
  std::function<void()> action_;
  int fanotify_ = -1;
  int stop_[2] = {-1, -1};
  int reads_ = 0;  // the gate's thread only
  std::atomic<bool> acted_{false};
  std::thread thread_;
};

}  // namespace zenthra::testing
