/*
 * Serves the files below one folder over HTTP on loopback and bends the answers by per-path rules
 * that a test sets. An accept thread starts one thread per connection, and that thread runs
 * serve(): read the head, take a log slot, use up rule counts, answer, close. Setters, connection
 * threads and log readers share rules_, log_ and active_ under mutex_, while connections_ has no
 * lock and belongs to the accept thread until that is joined. Shutdown works through stop_, which
 * the waiting loops look at again after short polls, plus a pipe that wakes the accept thread. A
 * rule has to be set before the request it should affect arrives.
 */
#include "support/fake_cdn.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace zenthra::testing {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Looked at before each read, so a head may overshoot it by almost one 4096-byte buffer. A head
// that reaches it without a blank line is answered 400.
constexpr std::size_t kMaxHeader = 64 * 1024;
// Length of one wait slice in milliseconds. It bounds how long a waiting connection thread takes
// to notice stop_, and so how long the destructor has to wait for it.
constexpr int kPollMs = 50;
// Applies to a single wait for the socket and starts afresh with the next one, so a slow client
// that keeps moving data is not cut off.
constexpr auto kIdleLimit = std::chrono::seconds(30);

// Owns one descriptor, so that the many early returns in serve() need no close of their own. A
// negative value is allowed: the result of a failed open can be wrapped first and tested
// afterwards. Copying is off because two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 127 can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view strip(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Percent-decoding of a request path; false for a malformed escape.
bool percent_decode(std::string_view in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // Both digits must exist and be hexadecimal, so stoi below cannot throw. "%2e" gives '.',
    // which means that "%2e%2e" is already ".." when serve() checks the path elements, and "%00"
    // gives a NUL byte that serve() answers with 403.
    if (i + 2 >= in.size() || !std::isxdigit(static_cast<unsigned char>(in[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(in[i + 2]))) {
      return false;
    }
    out += static_cast<char>(std::stoi(std::string(in.substr(i + 1, 2)), nullptr, 16));
    i += 2;
  }
  return true;
}

// "bytes=N-" or "bytes=N-M" with decimal N <= M; false for anything else.
bool parse_range(std::string_view value, std::int64_t& first, std::int64_t& last) {
  value = strip(value);
  if (value.substr(0, 6) != "bytes=") return false;
  value.remove_prefix(6);
  const std::size_t dash = value.find('-');
  // A dash in front is the suffix form "bytes=-500", which is not supported; serve() then treats
  // the request as if it had no range.
  if (dash == std::string_view::npos || dash == 0) return false;
  auto number = [](std::string_view digits, std::int64_t& n) {
    // Eighteen digits stay below the 64-bit limit, so the multiplication cannot overflow.
    if (digits.empty() || digits.size() > 18) return false;
    n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    return true;
  };
  if (!number(value.substr(0, dash), first)) return false;
  // -1 stands for an open end. "bytes=100-" gives 100 and -1, "bytes=100-199" gives 100 and 199,
  // and a list such as "bytes=0-1,5-6" fails at its comma.
  last = -1;
  const std::string_view rest = value.substr(dash + 1);
  if (!rest.empty() && (!number(rest, last) || last < first)) return false;
  return true;
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 416:
      return "Requested Range Not Satisfiable";
    default:
      return "Error";
  }
}

}  // namespace

FakeCdn::FakeCdn(std::filesystem::path root, std::uint16_t port) {
  // A client that goes away mid-body (a killed program) must not kill the test with
  // SIGPIPE: the write fails with EPIPE instead and the connection is dropped.
  ::signal(SIGPIPE, SIG_IGN);
  // Links in root are resolved here because serve() compares this path with a resolved file path.
  // With an unresolved link in it, files below root would seem to lie outside. A root that does
  // not exist throws before any descriptor is open.
  root_ = fs::canonical(root);
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("FakeCdn: socket failed");
  // Lets a fixed port be bound again while old connections on it are still in TIME_WAIT. The
  // destructor does not run when a constructor throws, so the failure branches below close what is
  // open themselves.
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 64) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("FakeCdn: cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  // With port 0 the kernel has picked the port, so the real number is read back from the socket.
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("FakeCdn: pipe failed");
  }
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  // Started last, because accept_loop() uses both the listening socket and the pipe at once.
  acceptThread_ = std::thread([this] { accept_loop(); });
}

FakeCdn::~FakeCdn() {
  // Set before the wake-up byte, so that the connection threads begin to wind down too. Without
  // the byte the accept thread could sleep out its one-second poll.
  stop_ = true;
  [[maybe_unused]] ssize_t ignored = ::write(wakeWrite_, "x", 1);
  // Must come before reap(true), which walks connections_ without a lock. The descriptors are
  // closed only when no thread can use them any more.
  acceptThread_.join();
  reap(true);
  ::close(listenFd_);
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

std::string FakeCdn::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string FakeCdn::url(const std::string& path) const {
  return base_url() + path;
}

// The first rule for a path creates its entry, and further setters add to the same entry, so
// different kinds of misbehaviour can be combined. This one has no count and stays in force; an
// empty `to` switches it off.
void FakeCdn::redirect(const std::string& from, const std::string& to) {
  std::lock_guard lock(mutex_);
  rules_[from].redirectTo = to;
}

// A new call replaces the remaining count instead of adding to it. A negative `bytes` leaves the
// rule off.
void FakeCdn::drop_after(const std::string& path, std::int64_t bytes, int times) {
  std::lock_guard lock(mutex_);
  rules_[path].dropAfter = bytes;
  rules_[path].dropTimes = times;
}

void FakeCdn::no_content_length(const std::string& path) {
  std::lock_guard lock(mutex_);
  rules_[path].noContentLength = true;
}

void FakeCdn::bare_416(const std::string& path) {
  std::lock_guard lock(mutex_);
  rules_[path].bare416 = true;
}

void FakeCdn::stall(const std::string& path, std::int64_t afterBytes, int times) {
  std::lock_guard lock(mutex_);
  rules_[path].stallAfter = afterBytes;
  rules_[path].stallTimes = times;
}

void FakeCdn::answer_with(const std::string& path, std::string body, std::string headers,
                          int times) {
  std::lock_guard lock(mutex_);
  rules_[path].cannedBody = std::move(body);
  rules_[path].cannedHeaders = std::move(headers);
  rules_[path].cannedTimes = times;
}

void FakeCdn::endless(const std::string& path, std::int64_t extraBytes, int times) {
  std::lock_guard lock(mutex_);
  rules_[path].endlessExtra = extraBytes;
  rules_[path].endlessTimes = times;
}

void FakeCdn::ignore_ranges(const std::string& path, int times) {
  std::lock_guard lock(mutex_);
  rules_[path].ignoreRangeTimes = times;
}

void FakeCdn::refuse_ranges(const std::string& path, int times) {
  std::lock_guard lock(mutex_);
  rules_[path].refuseRangeTimes = times;
}

// A rate of zero or less means full speed.
void FakeCdn::slow(const std::string& path, std::int64_t bytesPerSecond) {
  std::lock_guard lock(mutex_);
  rules_[path].bytesPerSecond = bytesPerSecond;
}

std::vector<CdnRequest> FakeCdn::requests() const {
  std::unique_lock lock(mutex_);
  // The wait releases mutex_, so that connection threads can reach finish(). If it times out, the
  // log is returned as it is, and a request still running shows up as an entry with default
  // values.
  idle_.wait_for(lock, std::chrono::seconds(5), [this] { return active_ == 0; });
  return log_;
}

void FakeCdn::clear_requests() {
  std::unique_lock lock(mutex_);
  idle_.wait_for(lock, std::chrono::seconds(5), [this] { return active_ == 0; });
  log_.clear();
}

// Joins finished connection threads, or with `all` the running ones as well. The destructor may
// pass true because it has set stop_ first; otherwise the join could last as long as a client
// does.
void FakeCdn::reap(bool all) {
  auto it = connections_.begin();
  while (it != connections_.end()) {
    if (all || it->done->load()) {
      it->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void FakeCdn::accept_loop() {
  while (!stop_) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    // The timeout makes the loop come round without new clients, so finished threads are still
    // joined. After EINTR the revents fields are still zero and the loop simply starts again.
    const int r = ::poll(fds, 2, 1000);
    if (r < 0 && errno != EINTR) break;
    reap(false);
    if (stop_ || (fds[1].revents & POLLIN)) break;
    if (!(fds[0].revents & POLLIN)) continue;
    // The non-blocking flag is what lets serve() keep control: a full or empty socket reports
    // EAGAIN and the thread waits in short polls instead of hanging in send or recv.
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    {
      // Counted before the thread exists, so a log reader cannot see zero between the accept and
      // the start of serve().
      std::lock_guard lock(mutex_);
      ++active_;
    }
    // The flag lives on the heap with two owners, because the Connection element moves when the
    // vector grows or erases while the thread still has to set it.
    auto done = std::make_shared<std::atomic<bool>>(false);
    connections_.push_back({std::thread([this, fd, done] {
                              serve(fd);
                              done->store(true);
                            }),
                            done});
  }
}

// Each return goes through finish(), which lowers active_ once for the accepted connection. A new
// exit that skips it would make later log reads wait for their full timeout.
void FakeCdn::serve(int rawFd) {
  // Closes the socket only after finish() has filled the log slot. A client that reads until the
  // connection ends therefore finds its record complete.
  Fd fd(rawFd);
  CdnRequest record;
  const int one = 1;
  ::setsockopt(rawFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  // Waits until the socket is ready for `events`; false when stopping, on error or
  // after the idle limit.
  auto wait_for = [&](short events) {
    const auto deadline = Clock::now() + kIdleLimit;
    while (!stop_ && Clock::now() < deadline) {
      pollfd p{rawFd, events, 0};
      const int r = ::poll(&p, 1, kPollMs);
      if (r < 0 && errno != EINTR) return false;
      // An error or hang-up without the wanted event counts as failure, so the callers give up
      // instead of polling again.
      if (r > 0) return (p.revents & events) != 0;
    }
    return false;
  };
  auto send_all = [&](const char* data, std::size_t n) {
    while (n > 0) {
      const ssize_t w = ::send(rawFd, data, n, MSG_NOSIGNAL);
      if (w > 0) {
        data += w;
        n -= static_cast<std::size_t>(w);
      } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
        if (!wait_for(POLLOUT)) return false;
      } else {
        return false;
      }
    }
    return true;
  };
  // The log keeps requests in the order they arrived: a slot is taken when the request
  // head is in, and filled when the answer is done.
  std::size_t slot = SIZE_MAX;
  auto finish = [&] {
    std::lock_guard lock(mutex_);
    if (slot != SIZE_MAX) log_[slot] = record;
    --active_;
    idle_.notify_all();
  };

  // Request head.
  std::string head;
  std::size_t end = std::string::npos;
  while (end == std::string::npos && head.size() < kMaxHeader) {
    char buf[4096];
    const ssize_t n = ::recv(rawFd, buf, sizeof buf, 0);
    if (n > 0) {
      head.append(buf, static_cast<std::size_t>(n));
      // Searches the whole head again because the blank line may be split between two reads.
      end = head.find("\r\n\r\n");
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!wait_for(POLLIN)) return finish();
    } else {
      return finish();
    }
  }

  {
    std::lock_guard lock(mutex_);
    slot = log_.size();
    log_.emplace_back();
  }

  auto respond = [&](int status, const std::string& extraHeaders, const std::string& body,
                     bool withLength = true) {
    record.status = status;
    std::string out =
        "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n" + extraHeaders +
        "Content-Type: text/html\r\n" +
        (withLength ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : std::string()) +
        "Connection: close\r\n\r\n";
    // HEAD gets the same headers, including the length of the body that is left out, and its
    // bodyBytes stays 0.
    if (record.method != "HEAD") out += body;
    if (send_all(out.data(), out.size()) && record.method != "HEAD") {
      record.bodyBytes = static_cast<std::int64_t>(body.size());
    }
  };
  auto error_page = [](int status) {
    return "<html><head><title>" + std::to_string(status) + " " + reason(status) +
           "</title></head><body><h1>" + reason(status) + "</h1></body></html>\n";
  };

  if (end == std::string::npos) {
    respond(400, "", error_page(400));
    return finish();
  }
  head.resize(end);
  const std::size_t lineEnd = head.find("\r\n");
  const std::string line = head.substr(0, lineEnd);
  // "GET /a%20b?x=1 HTTP/1.1" has its spaces at 3 and 14, so the target is the 10 characters
  // "/a%20b?x=1". It is cut to "/a%20b" and decoded to "/a b", the form in which rule paths are
  // looked up.
  const std::size_t sp1 = line.find(' ');
  const std::size_t sp2 = line.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) {
    respond(400, "", error_page(400));
    return finish();
  }
  record.method = line.substr(0, sp1);
  std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  // The query goes before decoding, so an escaped question mark, "%3F", remains part of the path.
  target = target.substr(0, target.find('?'));
  if (!percent_decode(target, record.path) || record.path.empty() || record.path[0] != '/') {
    respond(400, "", error_page(400));
    return finish();
  }
  if (lineEnd != std::string::npos) {
    std::string_view rest(head);
    rest.remove_prefix(lineEnd + 2);
    while (!rest.empty()) {
      const std::size_t eol = rest.find("\r\n");
      const std::string_view h = rest.substr(0, eol);
      const std::size_t colon = h.find(':');
      if (colon != std::string_view::npos && lower(h.substr(0, colon)) == "range") {
        // If the header is repeated, the last one wins.
        record.range = std::string(strip(h.substr(colon + 1)));
      }
      // The head was cut in front of its closing blank line, so the last header has no line end
      // and finishes the loop here.
      if (eol == std::string_view::npos) break;
      rest.remove_prefix(eol + 2);
    }
  }

  if (record.method != "GET" && record.method != "HEAD") {
    respond(405, "Allow: GET, HEAD\r\n", error_page(405));
    return finish();
  }

  Rules rules;
  bool drop = false;
  bool stall = false;
  bool canned = false;
  bool endless = false;
  bool ignoreRange = false;
  bool refuseRange = false;
  {
    std::lock_guard lock(mutex_);
    auto it = rules_.find(record.path);
    if (it != rules_.end()) {
      // A copy, so that the long send below runs without mutex_. Counts are lowered in the shared
      // entry, and the outcome for this request is kept in the flags above.
      rules = it->second;
      // Uses up one of a rule's times; false when none is left.
      auto take = [](int& times) {
        if (times <= 0) return false;
        --times;
        return true;
      };
      // A canned answer comes first and leaves the endless and range counts alone. With one of
      // each set, the first request is canned and the second is endless.
      canned = take(it->second.cannedTimes);
      if (!canned) endless = take(it->second.endlessTimes);
      if (!canned && !record.range.empty()) {
        ignoreRange = take(it->second.ignoreRangeTimes);
        if (!ignoreRange) refuseRange = take(it->second.refuseRangeTimes);
      }
      // Drop and stall counts are used up by any GET or HEAD for the path, even one that ends in a
      // redirect, a canned answer or an error below.
      if (it->second.dropTimes > 0 && it->second.dropAfter >= 0) {
        drop = true;
        --it->second.dropTimes;
      }
      if (it->second.stallTimes > 0 && it->second.stallAfter >= 0) {
        stall = true;
        --it->second.stallTimes;
      }
    }
  }
  if (!rules.redirectTo.empty()) {
    respond(302, "Location: " + rules.redirectTo + "\r\n", error_page(302));
    return finish();
  }
  if (canned) {
    respond(200, rules.cannedHeaders, rules.cannedBody, !rules.noContentLength);
    return finish();
  }

  // Resolve below root: no ".." element, no NUL, and no link that leads outside.
  std::string relative = record.path.substr(1);
  // The NUL test matters because open() takes a C string, which would end there and name another
  // file than the one checked.
  bool refused = relative.find('\0') != std::string::npos;
  // Compares whole elements, so a name like "a..b" passes while "a/../b" is refused even though it
  // would stay below root.
  for (const auto& element : fs::path(relative)) refused = refused || element == "..";
  std::error_code ec;
  // Accepts a path whose end does not exist, so a missing file gets as far as the 404. A request
  // for "//x" makes `relative` absolute and replaces root_ here; the next check refuses it unless
  // it lies below root.
  const fs::path file = fs::weakly_canonical(root_ / relative, ec);
  if (!refused && !ec) {
    // With root /srv/a, the file /srv/b/x becomes "../b/x" and is refused. Comparing elements also
    // keeps out /srv/ab, which a plain text prefix test would let in.
    const fs::path inside = file.lexically_relative(root_);
    refused = inside.empty() || *inside.begin() == "..";
  }
  if (refused || ec) {
    respond(403, "", error_page(403));
    return finish();
  }
  Fd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  // Asks the open descriptor, not the path, so size and type belong to the file that is sent. A
  // folder can be opened for reading and is turned away by the type test.
  if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    respond(404, "", error_page(404));
    return finish();
  }
  const std::int64_t size = st.st_size;
  std::int64_t first = 0;
  // For an empty file this is -1 and the length below becomes 0. A well-formed range on it gives
  // 416, since even 0 is not below the size.
  std::int64_t last = size - 1;
  int status = 200;
  // Kept apart from first and last because parse_range may write to its outputs and still fail, as
  // with "bytes=5-2".
  std::int64_t rangeFirst = 0;
  std::int64_t rangeLast = 0;
  if (!ignoreRange && !record.range.empty() && parse_range(record.range, rangeFirst, rangeLast)) {
    if (rangeFirst >= size || refuseRange) {
      respond(416, rules.bare416 ? "" : "Content-Range: bytes */" + std::to_string(size) + "\r\n",
              error_page(416));
      return finish();
    }
    status = 206;
    first = rangeFirst;
    // For a file of 1000 bytes, "bytes=900-5000" ends at 999 and sends 100 bytes, while
    // "bytes=1000-" has already been answered 416.
    if (rangeLast >= 0) last = std::min(last, rangeLast);
  }
  const std::int64_t length = last - first + 1;

  record.status = status;
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
                    "\r\nContent-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\n";
  if (status == 206) {
    out += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
           std::to_string(size) + "\r\n";
  }
  if (!rules.noContentLength && !endless)
    out += "Content-Length: " + std::to_string(length) + "\r\n";
  out += "Connection: close\r\n\r\n";
  if (!send_all(out.data(), out.size()) || record.method == "HEAD") return finish();

  // The limits shorten what is sent, not the announced length. With a length of 1000 and dropAfter
  // 400, the client is promised 1000 bytes and gets 400 before the close.
  std::int64_t toSend = length;
  if (drop) toSend = std::min(toSend, rules.dropAfter);
  if (stall) toSend = std::min(toSend, rules.stallAfter);
  off_t offset = static_cast<off_t>(first);
  const auto start = Clock::now();
  while (record.bodyBytes < toSend && !stop_) {
    std::int64_t chunk = std::min<std::int64_t>(toSend - record.bodyBytes, 16 << 20);
    if (rules.bytesPerSecond > 0) {
      // Small pieces at the requested pace: wait until the bytes sent so far are due.
      chunk = std::min<std::int64_t>(chunk, std::max<std::int64_t>(1, rules.bytesPerSecond / 50));
      // At 1000 bytes per second a piece is 20 bytes, and after the first one the next is due 20
      // ms after the start. Counting from the start keeps delays from adding up, and the minimum
      // of 1 keeps rates below 50 from giving an empty piece.
      const auto due =
          start + std::chrono::microseconds(record.bodyBytes * 1000000 / rules.bytesPerSecond);
      while (!stop_ && Clock::now() < due) {
        std::this_thread::sleep_for(
            std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(kPollMs)));
      }
    }
    // sendfile moves `offset` on by what it sent, so a partial write continues at the right byte.
    // bodyBytes counts from 0 even when the range starts later.
    const ssize_t n = ::sendfile(rawFd, in.get(), &offset, static_cast<std::size_t>(chunk));
    if (n > 0) {
      record.bodyBytes += n;
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!wait_for(POLLOUT)) break;
    } else {
      break;  // the client went away, or the file shrank
    }
  }
  // An endless answer goes on past the file with a filler that is no part of it.
  if (endless && record.bodyBytes == toSend) {
    const std::string filler(64 * 1024, 'z');
    std::int64_t extra = rules.endlessExtra;
    while (extra > 0 && !stop_) {
      const auto n = static_cast<std::size_t>(
          std::min<std::int64_t>(extra, static_cast<std::int64_t>(filler.size())));
      const ssize_t w = ::send(rawFd, filler.data(), n, MSG_NOSIGNAL);
      if (w > 0) {
        record.bodyBytes += w;
        extra -= w;
      } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
        if (!wait_for(POLLOUT)) break;
      } else {
        break;  // the client went away
      }
    }
  }
  // A stalled answer: silence until the client hangs up (reads 0 or fails) or the
  // server stops. Whatever the client sends meanwhile is read and ignored.
  while (stall && record.bodyBytes == toSend && !stop_) {
    // No idle limit applies here, so a stalled connection can outlast kIdleLimit. Input has to be
    // read because the end of the stream shows only after pending bytes are gone.
    pollfd p{rawFd, POLLIN, 0};
    const int r = ::poll(&p, 1, kPollMs);
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(rawFd, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
  }
  finish();
}

}  // namespace zenthra::testing
