#include "platform/interrupt.h"
#include "platform/windows_api.h"

namespace zenthra {

namespace {

// Set when the watch ends, so that a closing console waits for the run to let go.
HANDLE watchEnded = nullptr;

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI on_console_event(DWORD event) {
  if (note_interrupt()) ::TerminateProcess(::GetCurrentProcess(), kInterruptedExitCode);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // The system ends the process when this returns (and after 5 s in any case).
    ::WaitForSingleObject(watchEnded, 4500);
  }
  return TRUE;
}

}  // namespace

InterruptWatch::InterruptWatch() {
  forget_interrupt();
  if (watchEnded == nullptr) watchEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::ResetEvent(watchEnded);
  ::SetConsoleCtrlHandler(&on_console_event, TRUE);
}

InterruptWatch::~InterruptWatch() {
  ::SetEvent(watchEnded);
  ::SetConsoleCtrlHandler(&on_console_event, FALSE);
}

}  // namespace zenthra
