#include <signal.h>
#include <unistd.h>

#include "platform/interrupt.h"

namespace zenthra {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction saved[std::size(kSignals)];

extern "C" void on_interrupt(int) {
  if (note_interrupt()) ::_exit(kInterruptedExitCode);
}

}  // namespace

InterruptWatch::InterruptWatch() {
  forget_interrupt();
  struct sigaction action = {};
  action.sa_handler = &on_interrupt;
  sigemptyset(&action.sa_mask);
  // The run's own system calls go on; the transfer sees the flag at its next block.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], &action, &saved[i]);
  }
}

InterruptWatch::~InterruptWatch() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], &saved[i], nullptr);
  }
}

}  // namespace zenthra
