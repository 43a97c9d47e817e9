// libFuzzer target for load_journal: any bytes as the journal file of an output folder.
// Loading must never fail, and what it gives must agree with a plain reading of the
// lines (NUL bytes at a line's start dropped; header keys, last one wins; valid only with
// all four keys; "part" lengths, last one wins; every other non-empty line an entry,
// never one that starts with the header prefix). A valid
// identity and some entries are then written and recorded into a second folder and
// must load back the same.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "state/journal.h"

namespace {

// Two folders below the system's temporary folder, made once per process and removed
// when it ends.
struct Folders {
  Folders() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zth-journal-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    input = root + "/input";
    again = root + "/again";
    std::filesystem::create_directory(input);
    std::filesystem::create_directory(again);
  }
  ~Folders() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string root, input, again;
};

void check(bool ok) {
  if (!ok) std::abort();
}

void write_whole(const std::string& file, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  check(f != nullptr);
  check(size == 0 || std::fwrite(data, 1, size, f) == size);
  check(std::fclose(f) == 0);
}

constexpr std::string_view kPrefix = "#zth ";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Folders folders;
  write_whole(folders.input + "/.zth-journal", data, size);
  const zenthra::ResumeJournal j = zenthra::load_journal(folders.input);
  check(j.path == folders.input + "/.zth-journal");

  // The lines read plainly.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> keys;
  std::map<std::string, std::int64_t> partial;
  std::set<std::string> entries;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(begin, end - begin);
    begin = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && line.front() == '\0') line.remove_prefix(1);
    if (line.empty()) continue;
    if (line.substr(0, kPrefix.size()) != kPrefix) {
      entries.emplace(line);
      continue;
    }
    const std::string_view rest = line.substr(kPrefix.size());
    const std::size_t eq = rest.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string key(rest.substr(0, eq));
    const std::string_view value = rest.substr(eq + 1);
    if (key == "region" || key == "manifest" || key == "recipe" || key == "torrent") {
      keys[key] = std::string(value);
    } else if (key == "part") {
      // At most 18 digits (they always fit), one space, a name.
      const std::size_t space = value.find(' ');
      if (space == 0 || space == std::string_view::npos || space + 1 == value.size() ||
          space > 18 ||
          value.substr(0, space).find_first_not_of("0123456789") != std::string_view::npos) {
        continue;
      }
      partial[std::string(value.substr(space + 1))] =
          std::stoll(std::string(value.substr(0, space)));
    }
  }
  check(j.valid == (keys.size() == 4));
  check(j.identity.region == keys["region"]);
  check(j.identity.manifest == keys["manifest"]);
  check(j.identity.recipe == keys["recipe"]);
  check(j.identity.torrent == keys["torrent"]);
  check(j.completed == entries);
  check(j.partial == partial);
  for (const std::string& entry : j.completed) {
    check(!entry.empty() && entry.find('\n') == std::string::npos);
    check(entry.substr(0, kPrefix.size()) != kPrefix);
  }

  // Written and recorded, then loaded again. A value or entry that ends in CR does not
  // survive (one CR is dropped from every line read), so those stay out.
  const auto ends_in_cr = [](const std::string& s) { return !s.empty() && s.back() == '\r'; };
  const zenthra::RunIdentity& id = j.identity;
  if (!j.valid || ends_in_cr(id.region) || ends_in_cr(id.manifest) || ends_in_cr(id.recipe) ||
      ends_in_cr(id.torrent)) {
    return 0;
  }
  zenthra::ResumeJournal fresh;
  fresh.path = folders.again + "/.zth-journal";
  fresh.identity = id;
  zenthra::write_journal_header(fresh);
  check(fresh.valid);
  std::set<std::string> recorded;
  for (const std::string& entry : j.completed) {
    if (recorded.size() == 4) break;  // each record opens the file: a few are enough
    if (ends_in_cr(entry)) continue;
    zenthra::journal_record(fresh, entry);
    recorded.insert(entry);
  }
  const zenthra::ResumeJournal back = zenthra::load_journal(folders.again);
  check(back.valid);
  check(back.identity == id);
  check(back.completed == recorded);
  check(back == fresh);
  return 0;
}
