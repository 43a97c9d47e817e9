/*
 * Clears the terminal with escape codes and reads its width by ioctl, both only after isatty
 * accepts standard output.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/console.h"

namespace zenthra {

bool stdout_is_terminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

void clear_console() {
  std::cout.flush();
  std::fflush(stdout);
  if (!stdout_is_terminal()) return;
  // Cursor home, then erase the whole screen.
  std::fputs("\x1b[H\x1b[2J", stdout);
  std::fflush(stdout);
}

int console_columns() {
  struct winsize size = {};
  // A terminal that reports zero columns gives 0 too.
  if (!stdout_is_terminal() || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace zenthra
