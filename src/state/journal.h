// The resume journal: outDir + "/.zth-journal", which lets a later run with the same
// identity continue where an interrupted one stopped.
//
// File format (written in binary mode, lines end in LF):
//   "#zth region=" region
//   "#zth manifest=" manifest
//   "#zth recipe=" recipe
//   "#zth torrent=" torrent          (may end right after the "=")
//   then, in the order they happened, one line per event:
//     a finished artifact path, each at most once;
//     "#zth temp=" name: a file the run is about to create besides the client's files
//     (a partial download, a downloaded archive, a temporary name), relative to outDir,
//     each at most once, written before the file is created.
// Programs before the "temp" lines ignore them (an unknown key), and a journal without
// them loads as before. The header and each finished path are flushed to stable storage
// once written; "temp" lines are not (a power cut that loses one leaves at most a partial
// file behind, never a wrong file listed as finished).
// Reading is lenient: one trailing CR per line is dropped, empty lines are skipped,
// a line starting with exactly "#zth " is a header line wherever it stands (key before
// its first "=", value after it, possibly empty or holding "="; a repeated key
// overwrites; unknown keys and lines without "=" are ignored; "temp" lines add to
// temporaries, except a name that is empty, absolute, holds ":" or a ".." folder, which
// is ignored); every other line is a completed path. The journal is valid when all four
// identity keys were seen.
//
// load_journal, journal_record, journal_note_temporary and journal_file_exists never
// fail; write_journal_header throws "cannot write resume journal " + path (also when it
// cannot be flushed); discard_stale_state and finish_journal throw "cannot discard stale
// download state (N file(s), first: P); remove it by hand or choose a different output
// directory" after attempting every removal.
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
  std::string path;                   // outDir + "/.zth-journal"
  std::set<std::string> completed;    // finished artifact paths, byte-wise order
  std::set<std::string> temporaries;  // "temp" names, relative to the output folder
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

// Adds a path not yet completed and appends it with "\n" to the file, flushed to stable
// storage; a path already there changes nothing. Write errors are ignored: a lost line
// costs one download.
void journal_record(ResumeJournal& journal, const std::string& artifactPath);

// Names a file below outDir (a path relative to it) that the run is about to create and
// that is not part of the client: adds it to temporaries and appends its "temp" line
// (not flushed). Does nothing for a journal that is not valid (no header written or loaded),
// for a name already there and for a name that would not be loaded back (see above).
// Write errors are ignored: the name is still removed by this run when it finishes.
void journal_note_temporary(ResumeJournal& journal, const std::string& name);

// Creates the journal's folder (errors ignored), truncates the file and writes the four
// header lines of identity, flushed to stable storage with its folder; sets valid. Does
// not write completed or temporaries.
void write_journal_header(ResumeJournal& journal);

// An earlier run's leftovers, in order: for each artifact outDir/path + ".part" and
// + ".part.fb"; then outDir + "/" + url_file_name of each MPQ, then of each ZIP source.
std::vector<std::string> stale_state_paths(const Recipe& plan, const std::string& outDir);

// Removes outDir's journal, then each path, then each temporary file that journal named
// (read before it goes), whichever command wrote it; missing counts as removed, and every
// removal is attempted.
void discard_stale_state(const std::string& outDir, const std::vector<std::string>& paths);

// The last step of a run that finished: removes the temporaries that journal and outDir's
// journal file name, then the journal file. When one of them cannot go, the journal
// file stays, so that the next run (which resumes) knows them still.
void finish_journal(const ResumeJournal& journal, const std::string& outDir);

}  // namespace zenthra
