#include "state/journal.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "engine/folder_gate.h"
#include "engine/text.h"
#include "manifest/plan.h"
#include "state/leftovers.h"

namespace zenthra {

namespace {

constexpr std::string_view kHeaderPrefix = "#zth ";

// Every line this program writes is one framed record: kFrameMark, the CRC-32 of the
// record's text in 8 upper-case hexadecimal digits, one space, the text. A record whose
// frame does not check (torn by a power cut, damaged) is skipped as a whole.
constexpr char kFrameMark = '~';
constexpr std::size_t kFrameHead = 10;  // "~" + 8 digits + " "

std::uint32_t text_crc(std::string_view text) {
  return static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

std::string frame(std::string_view text) {
  char head[kFrameHead + 1];
  std::snprintf(head, sizeof head, "%c%08X ", kFrameMark, static_cast<unsigned>(text_crc(text)));
  return std::string(head, kFrameHead) + std::string(text);
}

// The text of a framed line whose frame checks; nothing for a torn or damaged one.
std::optional<std::string_view> unframe(std::string_view line) {
  if (line.size() < kFrameHead || line[0] != kFrameMark || line[kFrameHead - 1] != ' ') {
    return std::nullopt;
  }
  std::uint32_t crc = 0;
  const char* digits = line.data() + 1;
  const auto [end, ec] = std::from_chars(digits, digits + 8, crc, 16);
  if (ec != std::errc() || end != digits + 8) return std::nullopt;
  const std::string_view text = line.substr(kFrameHead);
  if (text_crc(text) != crc) return std::nullopt;
  return text;
}

constexpr std::string_view kPartialKey = "part";
constexpr std::string_view kTemporaryKey = "temp";

// A "part" value: a decimal count of at most 18 digits (it always fits), one space, a
// non-empty name.
bool read_partial(std::string_view value, ResumeJournal& journal) {
  const std::size_t space = value.find(' ');
  if (space == 0 || space == std::string_view::npos || space > 18 || space + 1 == value.size()) {
    return false;
  }
  std::int64_t length = 0;
  for (const char c : value.substr(0, space)) {
    if (c < '0' || c > '9') return false;
    length = length * 10 + (c - '0');
  }
  journal.partial[std::string(value.substr(space + 1))] = length;
  return true;
}

// Appends one line to the journal file, flushed to stable storage unless durable is
// false; false when any of that fails. Never through a link at the journal's name (open_c_file).
// A file that does not end in a line feed ends in a line torn by a power cut or a full
// disk: the new line starts on a line of its own, so that it is never glued to the torn
// one and lost with it.
bool append_line(const FolderGate& folder, const std::string& path, const std::string& line,
                 bool durable = true) {
  // The disk's own open: a link, pipe or hard link at the journal's name is refused or
  // given a file of its own, never cleared as a download's name would be.
  const std::unique_ptr<DiskFile> file = folder.disk().open(path, OpenMode::append);
  if (file == nullptr) return false;
  std::string text = frame(line) + "\n";
  const int last = file->last_byte();
  if (last != -1 && last != '\n') text.insert(0, "\n");
  const bool written =
      file->append({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) &&
      (!durable || !file->flush());
  return file->close() && written;
}

// Applies the text after the "#zth " prefix of one header line; marks the key as seen.
void read_header(std::string_view rest, ResumeJournal& journal, bool seen[4]) {
  const std::size_t eq = rest.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view key = rest.substr(0, eq);
  const std::string value(rest.substr(eq + 1));
  RunIdentity& identity = journal.identity;
  if (key == kPartialKey) {
    read_partial(value, journal);
  } else if (key == kTemporaryKey) {
    if (!value.empty()) journal.temporaries.insert(value);
  } else if (key == "region") {
    identity.region = value;
    seen[0] = true;
  } else if (key == "manifest") {
    identity.manifest = value;
    seen[1] = true;
  } else if (key == "recipe") {
    identity.recipe = value;
    seen[2] = true;
  } else if (key == "torrent") {
    identity.torrent = value;
    seen[3] = true;
  }
}

}  // namespace

ResumeJournal load_journal(const FolderGate& folder) {
  ResumeJournal journal;
  journal.path = folder.journal();
  // Only a regular file is read: a pipe in its place would wait for a writer forever,
  // and a device could pour out bytes without end. A link is no journal either: a run
  // that resumed from it would append through it; a fresh run removes the link itself.
  if (folder.kind(journal.path) != EntryKind::file) return journal;
  std::vector<std::uint8_t> bytes;
  try {
    bytes = folder.read(journal.path);
  } catch (const std::exception&) {
    return journal;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  bool seen[4] = {false, false, false, false};
  // A journal whose first record is framed holds nothing else; one of the program before
  // the frames (unframed lines) resumes too, and takes framed lines appended to it.
  bool framed = false;
  bool first = true;
  for_each_line(text, [&](std::string_view line) {
    // What a power cut left of a line that was being appended: its place in NUL bytes.
    line.remove_prefix(std::min(line.find_first_not_of('\0'), line.size()));
    if (line.empty()) return;
    std::string_view record = line;
    if (line.front() == kFrameMark) {
      const std::optional<std::string_view> checked = unframe(line);
      if (!checked) return;
      record = *checked;
      framed |= first;
    } else if (framed) {
      return;
    }
    first = false;
    if (record.substr(0, kHeaderPrefix.size()) == kHeaderPrefix) {
      read_header(record.substr(kHeaderPrefix.size()), journal, seen);
    } else if (!record.empty()) {
      journal.completed.emplace(record);
    }
  });
  journal.valid = seen[0] && seen[1] && seen[2] && seen[3];
  return journal;
}

bool journal_matches(const ResumeJournal& journal, const RunIdentity& identity) {
  const RunIdentity& own = journal.identity;
  return journal.valid && !own.region.empty() && !own.manifest.empty() && !own.recipe.empty() &&
         own == identity;
}

bool journal_file_exists(const FolderGate& folder) {
  return folder.kind(folder.journal()) != EntryKind::none;
}

bool journal_contains(const ResumeJournal& journal, const std::string& artifactPath) {
  return journal.completed.count(artifactPath) != 0;
}

bool journal_download_complete(const FolderGate& folder, const ResumeJournal& journal,
                               const Artifact& artifact, const std::string& dest) {
  if (!journal_contains(journal, artifact.path)) return false;
  const std::int64_t size = folder.size(dest);
  return size >= 0 && (artifact.size < 0 || size == artifact.size);
}

void journal_record(const FolderGate& folder, ResumeJournal& journal,
                    const std::string& artifactPath) {
  if (!journal.completed.insert(artifactPath).second) return;
  append_line(folder, journal.path, artifactPath);
}

std::int64_t journal_partial_length(const ResumeJournal& journal, const std::string& name) {
  const auto it = journal.partial.find(name);
  return it == journal.partial.end() ? 0 : it->second;
}

bool journal_record_partial(const FolderGate& folder, ResumeJournal& journal,
                            const std::string& name, std::int64_t length) {
  if (!journal.valid || name.empty() || journal_partial_length(journal, name) == length) {
    return true;
  }
  if (!append_line(folder, journal.path,
                   std::string(kHeaderPrefix) + std::string(kPartialKey) + "=" +
                       std::to_string(length) + " " + name)) {
    return false;
  }
  journal.partial[name] = length;
  return true;
}

void journal_note_temporary(const FolderGate& folder, ResumeJournal& journal,
                            const std::string& name) {
  if (!journal.valid || name.empty() || !journal.temporaries.insert(name).second) return;
  append_line(folder, journal.path,
              std::string(kHeaderPrefix) + std::string(kTemporaryKey) + "=" + name, false);
}

void write_journal_header(const FolderGate& folder, ResumeJournal& journal) {
  const RunIdentity& id = journal.identity;
  const std::string prefix(kHeaderPrefix);
  const std::string text = frame(prefix + "region=" + id.region) + "\n" +
                           frame(prefix + "manifest=" + id.manifest) + "\n" +
                           frame(prefix + "recipe=" + id.recipe) + "\n" +
                           frame(prefix + "torrent=" + id.torrent) + "\n";
  // A whole new file, flushed with its folder: a power cut leaves the old journal or
  // this one, never a mix.
  try {
    const std::string parent = folder_of(journal.path);
    if (!parent.empty()) folder.make_folders(parent);
    folder.write_whole(journal.path, text);
  } catch (const std::exception&) {
    throw std::runtime_error("cannot write resume journal " + journal.path);
  }
  journal.valid = true;
}

std::vector<std::string> stale_state_paths(const Recipe& plan, const FolderGate& folder) {
  const std::string& outDir = folder.root();
  std::vector<std::string> paths;
  paths.reserve(plan.artifacts.size() + plan.mpqs.size() + plan.zips.size());
  for (const Artifact& artifact : plan.artifacts)
    paths.push_back(outDir + "/" + part_name(artifact.path));
  for (const MpqSource& mpq : plan.mpqs) paths.push_back(outDir + "/" + archive_name(mpq.url));
  for (const ZipSource& zip : plan.zips) paths.push_back(outDir + "/" + archive_name(zip.url));
  return paths;
}

namespace {

// What rule names, and the names in journals that it accepts, as paths below outDir.
std::vector<std::string> leftover_paths(const std::string& outDir, const LeftoverRule& rule,
                                        std::initializer_list<const ResumeJournal*> journals) {
  std::set<std::string> names;
  for (const std::string& name : leftover_names(rule)) names.insert(name);
  for (const ResumeJournal* journal : journals) {
    for (const std::string& name : journal->temporaries) {
      if (is_leftover(name, rule)) names.insert(name);
    }
  }
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(outDir + "/" + name);
  return paths;
}

// Removes each path, then each leftover (missing counts as removed), attempting all;
// throws the discard message naming the first that stayed.
void remove_all_of(const FolderGate& folder, const std::vector<std::string>& paths,
                   const std::vector<std::string>& leftovers) {
  std::size_t failed = 0;
  std::string first;
  const auto note = [&](const std::string& path) {
    if (failed++ == 0) first = path;
  };
  // Whatever is at the name goes (a link as the link itself), but a folder: it stays,
  // even empty, and is reported, since nothing could be written at its name.
  for (const std::string& path : paths) {
    if (folder.kind(path) == EntryKind::folder || folder.disk().remove(path)) note(path);
  }
  for (const std::string& path : leftovers) {
    if (folder.remove_file(path)) note(path);
  }
  if (failed != 0) {
    throw std::runtime_error("cannot discard stale download state (" + std::to_string(failed) +
                             " file(s), first: " + first +
                             "); remove it by hand or choose a different output directory");
  }
}

}  // namespace

void discard_stale_state(const FolderGate& folder, const std::vector<std::string>& paths,
                         const LeftoverRule& rule) {
  const std::string& outDir = folder.root();
  // The names the old journal holds are read before it goes: whatever command made them.
  const ResumeJournal old = load_journal(folder);
  std::vector<std::string> all = {folder.journal(), part_name(folder.journal())};
  // Never a file of the plan, however a manifest names it (a file "x.part" of its own).
  const std::string prefix = outDir + "/";
  for (const std::string& path : paths) {
    const bool inPlan =
        path.starts_with(prefix) && rule.planKeys.count(path_key(path.substr(prefix.size()))) != 0;
    if (!inPlan) all.push_back(path);
  }
  remove_all_of(folder, all, leftover_paths(outDir, rule, {&old}));
}

void finish_journal(const FolderGate& folder, const ResumeJournal& journal,
                    const LeftoverRule& rule) {
  const ResumeJournal onDisk = load_journal(folder);
  remove_all_of(folder, {}, leftover_paths(folder.root(), rule, {&journal, &onDisk}));
  remove_all_of(folder, {part_name(folder.journal()), folder.journal()}, {});
}

}  // namespace zenthra
