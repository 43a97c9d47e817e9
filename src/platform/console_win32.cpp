#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/console.h"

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

}  // namespace zenthra
