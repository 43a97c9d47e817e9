// A test program around download_file, so that tests on one system can drive the
// downloader of a build for another (the Windows build under Wine):
//
//   download_probe <url> <dest> [--resume] [--expect <size>] [--label <text>]
//
// It prints "OK <bytes in dest>" and exits with 0, or "ERROR: <message>" and exits
// with 1. Never installed or shipped.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "engine/download.h"
#include "engine/folder_gate.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
  zenthra::ensure_standard_streams();
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: download_probe <url> <dest> [--resume] [--expect N] [--label L]\n");
    return 3;
  }
  zenthra::DownloadRequest request;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--resume") {
      request.resume = true;
    } else if (arg == "--expect" && i + 1 < argc) {
      request.expectedSize = std::strtoll(argv[++i], nullptr, 10);
    } else if (arg == "--label" && i + 1 < argc) {
      request.label = argv[++i];
    } else {
      std::fprintf(stderr, "download_probe: unknown argument %s\n", argv[i]);
      return 3;
    }
  }
  curl_global_init(CURL_GLOBAL_ALL);
  int result = 0;
  try {
    zenthra::download_file(argv[1], argv[2], request);
    std::printf("OK %lld\n", static_cast<long long>(zenthra::system_gate().size(argv[2])));
  } catch (const std::exception& e) {
    std::printf("ERROR: %s\n", e.what());
    result = 1;
  }
  curl_global_cleanup();
  return result;
}
