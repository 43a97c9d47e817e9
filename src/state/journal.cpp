#include "state/journal.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "engine/fs.h"
#include "engine/plan_fingerprint.h"
#include "engine/text.h"
#include "platform/native_path.h"

namespace zenthra {

namespace {

constexpr std::string_view kHeaderPrefix = "#zth ";
constexpr const char kJournalName[] = "/.zth-journal";

std::string journal_path(const std::string& outDir) {
  return outDir + kJournalName;
}

// Applies the text after the "#zth " prefix of one header line; marks the key as seen.
void read_header(std::string_view rest, RunIdentity& identity, bool seen[4]) {
  const std::size_t eq = rest.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view key = rest.substr(0, eq);
  const std::string value(rest.substr(eq + 1));
  if (key == "region") {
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

ResumeJournal load_journal(const std::string& outDir) {
  ResumeJournal journal;
  journal.path = journal_path(outDir);
  // Only a regular file is read: a pipe in its place would wait for a writer forever,
  // and a device could pour out bytes without end. A link is no journal either: a run
  // that resumed from it would append through it; a fresh run removes the link itself.
  if (!is_regular_file(journal.path)) return journal;
  std::vector<std::uint8_t> bytes;
  try {
    bytes = read_file_bytes(journal.path);
  } catch (const std::exception&) {
    return journal;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  bool seen[4] = {false, false, false, false};
  for_each_line(text, [&](std::string_view line) {
    if (line.empty()) return;
    if (line.substr(0, kHeaderPrefix.size()) == kHeaderPrefix) {
      read_header(line.substr(kHeaderPrefix.size()), journal.identity, seen);
    } else {
      journal.completed.emplace(line);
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

bool journal_file_exists(const std::string& outDir) {
  return exists(journal_path(outDir));
}

bool journal_contains(const ResumeJournal& journal, const std::string& artifactPath) {
  return journal.completed.count(artifactPath) != 0;
}

bool journal_download_complete(const ResumeJournal& journal, const Artifact& artifact,
                               const std::string& dest) {
  if (!journal_contains(journal, artifact.path) || !exists(dest)) return false;
  if (artifact.size < 0) return true;
  std::error_code ec;
  return file_size_quiet(dest, ec) == artifact.size && !ec;
}

void journal_record(ResumeJournal& journal, const std::string& artifactPath) {
  if (!journal.completed.insert(artifactPath).second) return;
  std::ofstream out(to_native_path(journal.path), std::ios::binary | std::ios::app);
  if (!out) return;
  out << artifactPath << '\n';
}

void write_journal_header(ResumeJournal& journal) {
  const std::string folder = folder_of(journal.path);
  if (!folder.empty()) create_directories_quiet(folder);
  std::ofstream out(to_native_path(journal.path), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write resume journal " + journal.path);
  const RunIdentity& id = journal.identity;
  out << kHeaderPrefix << "region=" << id.region << '\n'
      << kHeaderPrefix << "manifest=" << id.manifest << '\n'
      << kHeaderPrefix << "recipe=" << id.recipe << '\n'
      << kHeaderPrefix << "torrent=" << id.torrent << '\n';
  out.flush();
  // Closing explicitly too, so that a full disk is reported here rather than lost.
  if (out) out.close();
  if (!out) throw std::runtime_error("cannot write resume journal " + journal.path);
  journal.valid = true;
}

std::vector<std::string> stale_state_paths(const Recipe& plan, const std::string& outDir) {
  std::vector<std::string> paths;
  paths.reserve(plan.artifacts.size() * 2 + plan.mpqs.size() + plan.zips.size());
  for (const Artifact& artifact : plan.artifacts) {
    const std::string dest = outDir + "/" + artifact.path;
    paths.push_back(dest + ".part");
    paths.push_back(dest + ".part.fb");
  }
  for (const MpqSource& mpq : plan.mpqs) paths.push_back(outDir + "/" + url_file_name(mpq.url));
  for (const ZipSource& zip : plan.zips) paths.push_back(outDir + "/" + url_file_name(zip.url));
  return paths;
}

void discard_stale_state(const std::string& outDir, const std::vector<std::string>& paths) {
  std::size_t failed = 0;
  std::string first;
  const auto attempt = [&](const std::string& path) {
    try {
      remove(path);
    } catch (const std::exception&) {
      if (failed++ == 0) first = path;
    }
  };
  attempt(journal_path(outDir));
  for (const std::string& path : paths) attempt(path);
  if (failed != 0) {
    throw std::runtime_error("cannot discard stale download state (" + std::to_string(failed) +
                             " file(s), first: " + first +
                             "); remove it by hand or choose a different output directory");
  }
}

}  // namespace zenthra
