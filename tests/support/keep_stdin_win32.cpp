#include "support/keep_stdin.h"

namespace zenthra::testing {

// StormLib on Windows works on Win32 file handles, never on the C runtime's descriptors:
// there is nothing to put back.
KeepStdin::KeepStdin() : saved_(-1) {}

KeepStdin::~KeepStdin() = default;

}  // namespace zenthra::testing
