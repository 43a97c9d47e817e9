// The resume journal: outDir + "/.zth-journal", which lets a later run with the same
// identity continue where an interrupted one stopped.
//
// File format (written in binary mode, lines end in LF):
//   "#zth region=" region
//   "#zth manifest=" manifest
//   "#zth recipe=" recipe
//   "#zth torrent=" torrent          (may end right after the "=")
//   then one finished artifact path per line, each at most once, in record order.
// Reading is lenient: one trailing CR per line is dropped, empty lines are skipped,
// a line starting with exactly "#zth " is a header line wherever it stands (key before
// its first "=", value after it, possibly empty or holding "="; a repeated key
// overwrites; unknown keys and lines without "=" are ignored); every other line is a
// completed path. The journal is valid when all four keys were seen.
//
// load_journal, journal_record and journal_file_exists never fail; write_journal_header
// throws "cannot write resume journal " + path; discard_stale_state throws
// "cannot discard stale download state (N file(s), first: P); remove it by hand or
// choose a different output directory" after attempting every removal.
//
// Source: journal.cpp. Test: tests/state/journal_test.cpp.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "catalog/artifact.h"

namespace zenthra {

struct RunIdentity {
  std::string region;    // "EU" or "NA"
  std::string manifest;  // the pointer's manifest_partial for the run's region
  std::string recipe;    // plan_fingerprint of the plan
  std::string torrent;   // md5_hex of the .tfil bytes; "" without a torrent

  bool operator==(const RunIdentity&) const = default;
};

struct ResumeJournal {
  std::string path;                 // outDir + "/.zth-journal"
  std::set<std::string> completed;  // finished artifact paths, byte-wise order
  RunIdentity identity;
  bool valid = false;  // loaded: all four header keys seen; written: true

  bool operator==(const ResumeJournal&) const = default;
};

// Reads outDir's journal. A missing or unreadable file, or anything in its place that
// is not a regular file (a folder, a pipe, a device), gives an empty, invalid journal.
ResumeJournal load_journal(const std::string& outDir);

// valid, non-empty region, manifest and recipe, and all four fields equal byte for
// byte (two empty torrents are equal).
bool journal_matches(const ResumeJournal& journal, const RunIdentity& identity);

// Whether anything exists at outDir + "/.zth-journal"; an error counts as no.
bool journal_file_exists(const std::string& outDir);

bool journal_contains(const ResumeJournal& journal, const std::string& artifactPath);

// Whether a direct download finished in an earlier run: the journal lists the artifact's
// path and its file is at dest with the artifact's size (with any size when the size is
// unknown). The one test for "already complete", shared by the pipeline and the
// pre-flight's count of what a resumed run still fetches.
bool journal_download_complete(const ResumeJournal& journal, const Artifact& artifact,
                               const std::string& dest);

// Adds a path not yet completed and appends it with "\n" to the file; a path already
// there changes nothing. Write errors are ignored: a lost line costs one download.
void journal_record(ResumeJournal& journal, const std::string& artifactPath);

// Creates the journal's folder (errors ignored), truncates the file and writes the four
// header lines of identity; sets valid. Does not write completed.
void write_journal_header(ResumeJournal& journal);

// An earlier run's leftovers, in order: for each artifact outDir/path + ".part" and
// + ".part.fb"; then outDir + "/" + url_file_name of each MPQ, then of each ZIP source.
std::vector<std::string> stale_state_paths(const Recipe& plan, const std::string& outDir);

// Removes outDir's journal, then each path (missing counts as removed), attempting all.
void discard_stale_state(const std::string& outDir, const std::vector<std::string>& paths);

}  // namespace zenthra
