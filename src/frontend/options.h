// The run configuration and the command line that fills it.
//
//   zenthra <mode> <version> [options] <outDir>
//
// parse_args never throws and writes nothing to the console: it returns false with a
// one-line message, and the driver prints that, the usage text, and exits with 2.
// The version is not checked here; the recipe lookup does that when the run starts.
//
// Source: options.cpp. Test: tests/frontend/options_test.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zenthra {

enum class RunMode : std::int32_t { client = 0, data = 1, locale = 2 };

struct RunOptions {
  RunMode mode = RunMode::client;
  std::string version;
  std::vector<std::string> locales;  // empty: all locales
  std::string tfil;                  // empty: no torrent verification
  std::string realmlist = "127.0.0.1";
  std::string region = "EU";  // "EU" or "NA"
  std::string outDir;
  bool cinematics = true;
  bool assumeYes = false;
  bool cancelled = false;  // set by the wizard only

  bool operator==(const RunOptions&) const = default;
};

// The nine lines printed after a rejected command line.
extern const char* const kUsageLines[9];

bool parse_args(int argc, const char* const* argv, RunOptions& options, std::string& error);

// The non-empty pieces between commas, untrimmed.
std::vector<std::string> split_csv(std::string_view text);

// The text without leading and trailing space, tab, CR and LF.
std::string trim(std::string_view text);

// Exactly four ASCII letters, any case.
bool is_locale_tag(std::string_view text);

}  // namespace zenthra
