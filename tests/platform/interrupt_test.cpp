#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace zenthra {
namespace {

// Each case runs in a child process of its own (a death test), since the signals'
// dispositions are the process's.
TEST(InterruptWatch, FirstCtrlCIsAskedForSecondEndsAtOnce) {
  const auto first_then_second = [] {
    const InterruptWatch watch;
    if (interrupt_requested()) ::_exit(1);
    ::raise(SIGINT);
    if (!interrupt_requested()) ::_exit(2);
    try {
      throw_if_interrupted();
      ::_exit(3);
    } catch (const RunInterrupted&) {
    }
    ::raise(SIGINT);  // a second one: the process ends here
    ::_exit(4);
  };
  EXPECT_EXIT(first_then_second(), ::testing::ExitedWithCode(kInterruptedExitCode), "");

  // A closed terminal (SIGHUP) and a polite kill (SIGTERM) count as Ctrl-C.
  for (const int sig : {SIGHUP, SIGTERM}) {
    const auto once = [sig] {
      const InterruptWatch watch;
      ::raise(sig);
      ::_exit(interrupt_requested() ? 0 : 1);
    };
    EXPECT_EXIT(once(), ::testing::ExitedWithCode(0), "") << sig;
  }

  // Without a watch (before the pre-flight's yes, after the run), the system's default.
  const auto after_the_watch = [] {
    { const InterruptWatch watch; }
    ::raise(SIGINT);
    ::_exit(0);
  };
  EXPECT_EXIT(after_the_watch(), ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
}  // namespace zenthra
