#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/standard_streams.h"

namespace zenthra {

void ensure_standard_streams() {
  // In order: open() takes the lowest free number, which is the closed one.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
  }
  // A write to a pipe or terminal that is gone fails with EPIPE instead of ending the
  // process without a word; the run goes on and reports on standard error.
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace zenthra
