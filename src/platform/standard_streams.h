// Standard input, output and error always open.
//
// A program started with one of its standard descriptors closed would hand that number
// to the next file or socket it opens, and StormLib treats descriptor 0 as "no file":
// archives opened as descriptor 0 are closed twice, taking down whatever reuses the
// number. ensure_standard_streams opens the null device on each closed standard
// descriptor; it changes nothing for a normal start. On POSIX systems it also ignores
// SIGPIPE: a write to a closed pipe or console (`zenthra ... | head`) then fails with an
// error the program sees, instead of killing it silently in the middle of a download
// (Windows has no such signal). On Windows it sets the console's output and input code
// pages to UTF-8 instead, the encoding of all the program's texts. Call it first thing.
//
// Sources: standard_streams_posix.cpp, standard_streams_win32.cpp.
// Test: tests/platform/standard_streams_test.cpp.
#pragma once

namespace zenthra {

void ensure_standard_streams();

}  // namespace zenthra
