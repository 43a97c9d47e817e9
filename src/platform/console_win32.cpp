#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/console.h"
#include "platform/windows_api.h"

namespace zenthra {

bool stdout_is_terminal() {
  return ::_isatty(::_fileno(stdout)) != 0;
}

void clear_console() {
  std::cout.flush();
  std::fflush(stdout);
  // A fixed command with no outside text in it. Its exit status tells nothing useful:
  // a console that cannot be cleared just keeps its old lines.
  (void)std::system("cls");
  std::fflush(stdout);
}

int console_columns() {
  // A line wraps at the width of the screen buffer, which may be wider than the window.
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  return info.dwSize.X > 0 ? info.dwSize.X : 0;
}

}  // namespace zenthra
