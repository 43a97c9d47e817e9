/*
 * Runs one thread that answers the kernel's permission events for a folder. The constructor sets
 * up the fanotify group and a stop pipe before starting serve, which polls both. Each permission
 * event it reads gets an allow reply, with the action run first on the chosen read. The destructor
 * wakes the thread through the pipe and joins it before closing the descriptors.
 */
#include "support/read_gate.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zenthra::testing {

ReadGate::ReadGate(const std::filesystem::path& folder, const std::string& name, int nthRead,
                   std::function<void()> action)
    : file_(folder / name), nthRead_(nthRead), action_(std::move(action)) {
  // Permission events need a content class group; the default class does not deliver them.
  fanotify_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
  if (fanotify_ < 0) return;
  if (::fanotify_mark(fanotify_, FAN_MARK_ADD, FAN_ACCESS_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                      folder.c_str()) != 0 ||
      ::pipe2(stop_, O_CLOEXEC) != 0) {
    ::close(fanotify_);
    fanotify_ = -1;
    return;
  }
  thread_ = std::thread([this] { serve(); });
}

ReadGate::~ReadGate() {
  if (thread_.joinable()) {
    (void)::write(stop_[1], "x", 1);
    thread_.join();
  }
  // Closing the group lets any read still waiting through.
  for (const int fd : {fanotify_, stop_[0], stop_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

// Compares device and inode, looking the name up afresh each time, so a file created or replaced
// later is recognised.
bool ReadGate::is_the_file(int fd) const {
  struct stat opened {
  }, named{};
  return ::fstat(fd, &opened) == 0 && ::stat(file_.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void ReadGate::serve() {
  for (;;) {
    pollfd fds[2] = {{fanotify_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    alignas(fanotify_event_metadata) char buffer[4096];
    const ssize_t length = ::read(fanotify_, buffer, sizeof buffer);
    if (length <= 0) continue;
    ssize_t left = length;
    for (auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
         FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
      if (event->fd < 0) continue;
      if ((event->mask & FAN_ACCESS_PERM) != 0) {
        // Reads of other files are not counted, and the equality test runs the action once. The
        // reader is still blocked meanwhile, so the action must not read in this folder itself:
        // that read would wait for this very thread.
        if (is_the_file(event->fd) && ++reads_ == nthRead_) {
          action_();
          acted_ = true;
        }
        const fanotify_response allow = {event->fd, FAN_ALLOW};
        (void)::write(fanotify_, &allow, sizeof allow);
      }
      ::close(event->fd);
    }
  }
}

}  // namespace zenthra::testing
