// A program run in a real pseudo-terminal through tmux: keys are typed with
// send-keys and the screen is read with capture-pane, as a person would see it.
#pragma once

#include <chrono>
#include <string>

#include "support/temp_dir.h"

namespace zenthra::testing {

class TmuxSession {
 public:
  // Starts command (a shell command line) in a new detached session of columns x 50.
  explicit TmuxSession(const std::string& command, int columns = 120);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Types text literally, then Enter.
  void type_line(const std::string& text);
  // Presses one key, by tmux's name for it ("C-c").
  void press(const std::string& key);
  // The visible screen and the scroll-back: lines that wrapped joined into one, or with
  // joinWrapped false, row by row as the terminal shows them.
  std::string screen(bool joinWrapped = true) const;
  // Waits until the screen shows text; false after the time-out.
  bool wait_for(const std::string& text,
                std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
  // Waits for the program to end; its exit status, or -1 after the time-out.
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

 private:
  std::string name_;
  TempDir dir_;  // holds the file the program's exit status is written to
};

}  // namespace zenthra::testing
