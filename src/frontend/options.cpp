/*
 * Parses the command line into a RunOptions in one left-to-right pass: flags take effect as they
 * are met, other words are collected, and mode, version and folder are read from the collected
 * words after the loop. Because of that, flags may stand before, between or after the three words,
 * and a repeated flag overrides its earlier value. A refusal sets error and returns false at once,
 * so options may by then be partly filled and should be used only after true.
 */
#include "frontend/options.h"

#include "engine/text.h"

namespace zenthra {

const char* const kUsageLines[9] = {
    "usage: zenthra <mode> <version> [options] <outDir>\n",
    "  mode:        client | data | locale\n",
    "  version:     4.3.4 | 5.4.8\n",
    "  --locale L   csv list (e.g. enUS,deDE) or 'all' (default enUS)\n",
    "  --tfil path  optional .tfil torrent for piece verification (loads each file into RAM)\n",
    "  --realmlist H host written into the WTF files (default 127.0.0.1)\n",
    "  --region R   EU | NA (default EU)\n",
    "  --no-cinematics skip the per-locale cinematic movies (included by default)\n",
    "  --yes        skip pre-flight confirmation prompt\n",
};

namespace {

// Applies the value of a value flag; false with error set when it is refused.
bool apply_value_flag(const std::string& flag, const std::string& value, RunOptions& options,
                      std::string& error) {
  // The final else takes the value as a region without testing the flag's name. A new value flag
  // therefore needs a branch before it as well as an entry in the list in parse_args.
  if (flag == "--locale") {
    // Compared exactly and before splitting: "enUS,all" reaches the tag check below, where "all"
    // is refused for having three letters.
    if (value == "all") {
      options.locales.clear();
      return true;
    }
    std::vector<std::string> pieces = split_csv(value);
    // The whole list is checked before it is stored, so one bad tag leaves options.locales as it
    // was.
    for (const std::string& piece : pieces) {
      if (!is_locale_tag(piece)) {
        error = "--locale token '" + piece + "' is not a valid 4-letter locale tag (e.g. enUS)";
        return false;
      }
    }
    options.locales = std::move(pieces);
  } else if (flag == "--tfil") {
    options.tfil = value;
  } else if (flag == "--realmlist") {
    options.realmlist = value;
  } else {  // --region
    if (value != "EU" && value != "NA") {
      error = "--region must be EU or NA (got '" + value + "')";
      return false;
    }
    options.region = value;
  }
  return true;
}

}  // namespace

bool parse_args(int argc, const char* const* argv, RunOptions& options, std::string& error) {
  // RunOptions starts with an empty list, which stands for all locales, so the single-locale
  // default has to be set here.
  options.locales = {"enUS"};
  std::vector<std::string> positionals;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-cinematics") {
      options.cinematics = false;
    } else if (arg == "--cinematics") {
      options.cinematics = true;
    } else if (arg == "--yes") {
      options.assumeYes = true;
    } else if (arg == "--locale" || arg == "--tfil" || arg == "--realmlist" || arg == "--region") {
      if (i + 1 >= argc) {
        error = "flag " + arg + " requires a value";
        return false;
      }
      // The increment consumes the value, so the loop does not read it again as a flag or a
      // positional word.
      if (!apply_value_flag(arg, argv[++i], options, error)) return false;
    } else if (arg.size() >= 2 && arg.compare(0, 2, "--") == 0) {
      error = "unknown flag '" + arg + "'";
      return false;
    } else {
      positionals.push_back(arg);
    }
  }

  // An exact count also makes the indexes 0 to 2 used below valid.
  if (positionals.size() != 3) {
    error = "expected: <mode> <version> <outDir>";
    return false;
  }
  const std::string& word = positionals[0];
  if (word == "client") {
    options.mode = RunMode::client;
  } else if (word == "data") {
    options.mode = RunMode::data;
  } else if (word == "locale") {
    options.mode = RunMode::locale;
  } else {
    error = "unknown mode '" + word + "' (want client, data, or locale)";
    return false;
  }
  // An empty folder (an unset variable in a script) would make every path below it
  // absolute, from the file-system root.
  if (positionals[2].empty()) {
    error = "output folder must not be empty";
    return false;
  }
  options.version = positionals[1];
  options.outDir = positionals[2];
  return true;
}

std::vector<std::string> split_csv(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // With "a,,b" the commas found are 1, 2 and then none, taken as 4: "a" is kept, the empty piece
  // skipped, "b" kept, and start becomes 5, which ends the loop.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    if (comma > start) pieces.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return pieces;
}

std::string trim(std::string_view text) {
  return std::string(trim_view(text));
}

bool is_locale_tag(std::string_view text) {
  if (text.size() != 4) return false;
  for (char c : text) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

}  // namespace zenthra
