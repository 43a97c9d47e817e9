// A small HTTP/1.1 file server on 127.0.0.1 that stands in for the CDN in tests and
// benchmarks.
//
// Constructing a FakeCdn binds a free loopback port (or the one given) and starts
// serving the files below `root`; destroying it stops it and joins its threads
// within about a tenth of a second, whatever its clients are doing.
//
// Each connection carries one request and is closed after the answer
// ("Connection: close"). GET and HEAD are served:
//   - a regular file below root: 200 with Content-Length; the body is sent with
//     sendfile, so gigabyte files go at loopback speed;
//   - "Range: bytes=N-" (or "bytes=N-M"): 206 with Content-Range when N is inside the
//     file, 416 with "Content-Range: bytes */size" and a short HTML body past its end;
//     a Range header of another form is ignored (200);
//   - a missing file or a folder: 404 with a short HTML body;
//   - a path with a ".." element, a NUL or anything that resolves outside root
//     (a symbolic link): 403; other methods: 405.
// Per URL path (the request target without its query) tests can ask for misbehaviour;
// the path is the one the client asked for, so a redirect's target has its own rules:
//   - redirect(from, to): 302 to `to` (a path on the same server);
//   - drop_after(path, n, k): for the next k requests of path, the connection is closed
//     after n body bytes (headers announce the full length);
//   - no_content_length(path): the body (the file's, or answer_with's) has no
//     Content-Length and ends when the connection closes;
//   - slow(path, bps): the body is sent at about bps bytes per second in small pieces;
//   - bare_416(path): 416 answers omit Content-Range;
//   - stall(path, n, k): for the next k requests of path, n body bytes are sent
//     (headers announce the full length) and then nothing more: the connection stays
//     open, silent, until the client closes it or the server stops;
//   - answer_with(path, body, headers, k): the next k requests of path are answered
//     200 with `body` (and Content-Length) instead of the file, plus the extra header
//     lines `headers` (each ending in "\r\n"): a login page, an encoded body;
//   - endless(path, extra, k): for the next k requests of path the body has no
//     Content-Length and goes on past the file (or range) with `extra` more bytes,
//     until the client hangs up;
//   - ignore_ranges(path, k): the next k requests of path that carry a Range header
//     get 200 and the whole file;
//   - refuse_ranges(path, k): the next k requests of path that carry a Range header
//     get 416 with "Content-Range: bytes */size", wherever the range starts.
// Every request is logged in the order it arrived (requests()); reading the log waits
// until all connections in progress are finished, so it is complete once the client
// has its answer.
//
// Source: fake_cdn.cpp (POSIX sockets). Test: tests/harness/fake_cdn_test.cpp.
// Standalone program: fake_cdn_main.cpp (`fake_cdn <root> [--port N]`).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zenthra::testing {

// What a real network may answer instead of the file, for answer_with: a captive
// portal's login page (61 bytes), and a body its server compressed (it starts like
// gzip data; the downloader never decodes it), sent with kGzipHeader.
inline const std::string kLoginPage =
    "<html><body>Please sign in to use the network.</body></html>\n";
inline const std::string kGzipBody =
    std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8) + std::string(500, 'c');
inline const std::string kGzipHeader = "Content-Encoding: gzip\r\n";

struct CdnRequest {
  std::string method;          // "GET", "HEAD", ...
  std::string path;            // request target without query
  std::string range;           // value of the Range header, empty when absent
  int status = 0;              // status code sent
  std::int64_t bodyBytes = 0;  // body bytes actually sent
};

class FakeCdn {
 public:
  explicit FakeCdn(std::filesystem::path root, std::uint16_t port = 0);
  ~FakeCdn();
  FakeCdn(const FakeCdn&) = delete;
  FakeCdn& operator=(const FakeCdn&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string base_url() const;
  // base_url() + path; path starts with "/".
  std::string url(const std::string& path) const;

  void redirect(const std::string& from, const std::string& to);
  void drop_after(const std::string& path, std::int64_t bytes, int times = 1);
  void no_content_length(const std::string& path);
  void slow(const std::string& path, std::int64_t bytesPerSecond);
  // 416 answers for path carry no Content-Range (as some servers send them).
  void bare_416(const std::string& path);
  void stall(const std::string& path, std::int64_t afterBytes, int times = 1);
  void answer_with(const std::string& path, std::string body, std::string headers = "",
                   int times = 1);
  void endless(const std::string& path, std::int64_t extraBytes, int times = 1);
  void ignore_ranges(const std::string& path, int times = 1);
  void refuse_ranges(const std::string& path, int times = 1);

  // The log so far, oldest first, after the connections in progress have ended
  // (waits up to 5 s for them).
  std::vector<CdnRequest> requests() const;
  // Empties the log, after the connections in progress have ended (so that their
  // records go too).
  void clear_requests();

 private:
  struct Rules {
    std::string redirectTo;
    std::int64_t dropAfter = -1;
    int dropTimes = 0;
    bool noContentLength = false;
    std::int64_t bytesPerSecond = 0;
    bool bare416 = false;
    std::int64_t stallAfter = -1;
    int stallTimes = 0;
    std::string cannedBody;
    std::string cannedHeaders;
    int cannedTimes = 0;
    std::int64_t endlessExtra = 0;
    int endlessTimes = 0;
    int ignoreRangeTimes = 0;
    int refuseRangeTimes = 0;
  };
  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void accept_loop();
  void serve(int fd);
  void reap(bool all);

  std::filesystem::path root_;
  int listenFd_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptThread_;
  std::vector<Connection> connections_;  // accept thread only

  mutable std::mutex mutex_;
  mutable std::condition_variable idle_;
  int active_ = 0;
  std::map<std::string, Rules> rules_;
  std::vector<CdnRequest> log_;
};

}  // namespace zenthra::testing
