// The one console operation that differs between platforms: clearing the screen before
// a wizard screen or the restart question.
//
// clear_console flushes std::cout and the C library's stdout first, so that nothing
// written before it lands after the clear, and flushes stdout again afterwards. On
// Windows it runs "cls" through std::system. Elsewhere it writes the terminal's
// home-and-erase sequence "\x1b[H\x1b[2J" to standard output, and only when standard
// output is a terminal, so that output piped to a file or another program stays clean.
//
// Sources: console_posix.cpp, console_win32.cpp. Test: tests/platform/console_test.cpp.
#pragma once

namespace zenthra {

// True when standard output is attached to a terminal (console).
bool stdout_is_terminal();

void clear_console();

}  // namespace zenthra
