/*
 * Starts a private nginx for a test and returns from the constructor once the server answers. The
 * constructor writes a configuration into its own folder, launches nginx through RunningProcess
 * and polls the port until a connection succeeds. A caller gets a port from pick_free_port first
 * and passes it in. The destructor kills the process group, workers included.
 */
#include "support/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace zenthra::testing {

namespace {

// A completed TCP connect is the proof of readiness; the connection is closed without sending a
// request.
bool accepts_connections(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::uint16_t pick_free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is still 0 here, so bind lets the kernel choose one, and getsockname reads
  // back which.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("pick_free_port: no loopback port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

NginxServer::NginxServer(const std::filesystem::path& root, std::uint16_t port) : port_(port) {
  const std::string d = dir_.path().string();
  std::filesystem::create_directories(dir_.path() / "tmp");
  std::string conf;
  // A master started as root runs its workers as an unprivileged user by default, and that user
  // might not be able to read the private folder or root.
  if (::geteuid() == 0) conf += "user root;\n";
  conf += "worker_processes 1;\nerror_log " + d + "/error.log;\npid " + d +
          "/nginx.pid;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
          "  client_body_temp_path " +
          d + "/tmp;\n  proxy_temp_path " + d +
          "/tmp;\n"
          "  fastcgi_temp_path " +
          d + "/tmp;\n  uwsgi_temp_path " + d +
          "/tmp;\n"
          "  scgi_temp_path " +
          d + "/tmp;\n  sendfile on;\n  server {\n    listen 127.0.0.1:" + std::to_string(port) +
          ";\n    root " + root.string() + ";\n  }\n}\n";
  spit(dir_.path() / "nginx.conf", conf);
  process_ = std::make_unique<RunningProcess>(
      "/usr/sbin/nginx", std::vector<std::string>{"-e", d + "/error.log", "-p", d, "-c",
                                                  d + "/nginx.conf", "-g", "daemon off;"});
  // Up to 100 tries, 50 ms apart: about 5 seconds in which nginx can come up.
  for (int i = 0; i < 100; ++i) {
    if (accepts_connections(port)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A throw here skips the destructor below, but process_ is already built, and destroying it
  // kills the group.
  throw std::runtime_error("nginx did not start: " + slurp(dir_.path() / "error.log"));
}

NginxServer::~NginxServer() {
  process_->kill();
}

}  // namespace zenthra::testing
