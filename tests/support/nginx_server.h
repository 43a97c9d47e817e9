// nginx (Debian's package) serving a folder on a free loopback port, with its own
// configuration in a private folder; stopped with its workers when the object goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace zenthra::testing {

// A loopback port that was free a moment ago.
std::uint16_t pick_free_port();

class NginxServer {
 public:
  NginxServer(const std::filesystem::path& root, std::uint16_t port);
  ~NginxServer();

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  std::uint16_t port_;
  TempDir dir_;
  std::unique_ptr<RunningProcess> process_;
};

}  // namespace zenthra::testing
