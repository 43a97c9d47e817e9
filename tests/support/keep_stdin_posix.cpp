/*
 * Holds a duplicate of descriptor 0 and puts it back if 0 has since been closed or refers to
 * another file.
 */
#include "support/keep_stdin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zenthra::testing {

// Numbered 3 or above, clear of the standard streams; -1 if 0 was not open.
KeepStdin::KeepStdin() : saved_(::fcntl(0, F_DUPFD_CLOEXEC, 3)) {}

KeepStdin::~KeepStdin() {
  if (saved_ < 0) return;
  struct stat now {
  }, before{};
  const bool same = ::fstat(0, &now) == 0 && ::fstat(saved_, &before) == 0 &&
                    now.st_dev == before.st_dev && now.st_ino == before.st_ino;
  if (!same) ::dup2(saved_, 0);
  ::close(saved_);
}

}  // namespace zenthra::testing
