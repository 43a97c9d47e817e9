#include "platform/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zenthra {
namespace {

// The test process itself may be started without standard input (CI does that): make
// sure no socket or file of a test takes descriptor 0.
const bool kStandardStreams = (ensure_standard_streams(), true);

TEST(StandardStreams, ClosedDescriptorsAreReopenedOnTheNullDevice) {
  ASSERT_TRUE(kStandardStreams);
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(0);
    ::close(2);
    ensure_standard_streams();
    const int next = ::open("/dev/null", O_RDONLY);  // must not be 0 or 2
    _exit(::fcntl(0, F_GETFD) != -1 && ::fcntl(2, F_GETFD) != -1 && next > 2 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace zenthra
