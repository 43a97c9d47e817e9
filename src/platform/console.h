// The console operations that differ between platforms: clearing the screen before a
// wizard screen or the restart question, and the console's width for the progress line.
//
// clear_console flushes std::cout and the C library's stdout first, so that nothing
// written before it lands after the clear, and flushes stdout again afterwards. On
// Windows it runs "cls" through std::system. Elsewhere it writes the terminal's
// home-and-erase sequence "\x1b[H\x1b[2J" to standard output, and only when standard
// output is a terminal, so that output piped to a file or another program stays clean.
//
// console_columns asks the console for its width: the terminal's (TIOCGWINSZ) or the
// console screen buffer's, in character cells. It gives 0 when standard output is not a
// console or the width cannot be had, so that output to a file or a pipe is never cut.
//
// Sources: console_posix.cpp, console_win32.cpp. Test: tests/platform/console_test.cpp.
#pragma once

namespace zenthra {

// True when standard output is attached to a terminal (console).
bool stdout_is_terminal();

void clear_console();

// The width of the console that standard output shows on; 0 when there is none.
int console_columns();

}  // namespace zenthra
