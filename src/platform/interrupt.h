// Ctrl-C as a stop like any other: the run ends its transfer at the next block, keeps
// and records what arrived, releases the output folder and says how to go on.
//
// While an InterruptWatch lives, the first Ctrl-C only sets a flag that
// interrupt_requested() reports: on POSIX SIGINT, and SIGTERM and SIGHUP (a closed
// terminal) alike; on Windows Ctrl-C, Ctrl-Break and closing the console. The code that
// runs long (the downloader's transfer, the pipeline between files) asks for it and
// throws RunInterrupted, which unwinds like any failure. A second one ends the process
// at once with exit code 130. Closing a Windows console gives the program only a few
// seconds: the handler holds the close until the watch is destroyed, at most 4.5 s.
// Without a live watch the system's default applies (the run ends at once; nothing
// has been written before the watch is made).
//
// Sources: interrupt.cpp (the flag), interrupt_posix.cpp, interrupt_win32.cpp.
// Tests: tests/platform/interrupt_test.cpp, tests/app/console_session_test.cpp (in a
// terminal), tests/wine/console_under_wine_test.cpp.
#pragma once

#include <stdexcept>

namespace zenthra {

// The exit code of a run that Ctrl-C ended, as shells report a process that SIGINT ended.
inline constexpr int kInterruptedExitCode = 130;

class RunInterrupted : public std::runtime_error {
 public:
  RunInterrupted() : std::runtime_error("interrupted") {}
};

class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
};

// True once Ctrl-C (or the like, above) arrived while a watch lived.
bool interrupt_requested();

// Throws RunInterrupted when interrupt_requested().
void throw_if_interrupted();

// For the platform units' handlers: note_interrupt sets the flag and tells whether it was
// set already (a second Ctrl-C); forget_interrupt clears it for a new watch.
bool note_interrupt();
void forget_interrupt();

}  // namespace zenthra
