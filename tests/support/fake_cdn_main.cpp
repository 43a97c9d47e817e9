// fake_cdn <root> [--port N]: serves root on 127.0.0.1 (see fake_cdn.h), prints the
// port on the first line of standard output and serves until SIGINT or SIGTERM.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "support/fake_cdn.h"

int main(int argc, char** argv) {
  std::string root;
  long port = 0;
  bool bad = false;
  for (int i = 1; i < argc && !bad; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtol(argv[++i], &end, 10);
      bad = *end != '\0' || port < 0 || port > 65535;
    } else {
      bad = !root.empty();
      root = arg;
    }
  }
  if (bad || root.empty()) {
    std::fprintf(stderr, "usage: fake_cdn <root> [--port N]\n");
    return 2;
  }
  // Block the stop signals before the server's threads start, so that they inherit the
  // mask and only sigwait below sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  try {
    zenthra::testing::FakeCdn cdn(root, static_cast<std::uint16_t>(port));
    std::printf("%u\n", static_cast<unsigned>(cdn.port()));
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake_cdn: %s\n", e.what());
    return 1;
  }
  return 0;
}
