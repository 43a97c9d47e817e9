// The resume journal: outDir + "/.zth-journal", which lets a later run with the same
// identity continue where an interrupted one stopped.
//
// The file holds one record per event, in the order the events happened, each a line of
// its own (written in binary mode, lines end in LF) framed so that a torn or damaged
// record is recognised and skipped as a whole:
//
//   "~" + CRC-32 of the record in 8 upper-case hexadecimal digits + " " + record
//
// Every record type, in one table:
//
//   record                       meaning                                   flushed
//   "#zth region=" region        identity of the run that wrote the file   with the header
//   "#zth manifest=" manifest      (the four header lines, written first;
//   "#zth recipe=" recipe          torrent may end right after the "=")
//   "#zth torrent=" torrent
//   path                         the artifact at path is finished: flushed, yes
//                                renamed into place and its folder flushed
//                                (each path at most once)
//   "#zth part=" N " " name      the partial download name (relative to     yes
//                                outDir) holds N trustworthy bytes on stable
//                                storage; the last line for a name holds;
//                                0 withdraws the trust before the file is cut
//   "#zth temp=" name            a file the run is about to create below     no
//                                outDir besides the client's files (a
//                                partial download, an archive, a temporary
//                                name), written before the file is created
//
// A flushed line is written only after what it states holds on stable storage, so a
// power cut can lose a line (a later run then trusts less and fetches more), never make
// one lie. A "temp" line is not flushed (one flush more per file would double the cost of
// a plan of small files): a power cut may lose it, so the finishing run also looks for
// the leftovers it can name itself (state/leftovers.h), and removes a "temp" name only
// when that rule accepts it.
// An append to a file whose last line was torn (no line feed at its end) starts with a
// line feed, so that the torn line is skipped alone and never takes the new one with it.
// Reading is lenient: one trailing CR per line is dropped, then any NUL bytes at its
// start (a power cut during an append can leave the line's place filled with them, and
// the next run's lines follow); empty lines are skipped. A line that starts with "~" is
// a framed record, read only when its frame checks. A journal whose first record is
// framed holds nothing else (any other line in it is damage, skipped); one that starts
// with an unframed line was written by the program before the frames, and its unframed
// lines are read as records, as are the framed ones a resumed run appends to it. A
// record that starts with "#zth " is a header record wherever it stands (key before its
// first "=", value after it, possibly empty or holding "="; a repeated key overwrites;
// unknown keys, records without "=" and "part" records whose value is not a decimal
// count of at most 18 digits, one space and a non-empty name are ignored); every other
// record is a completed path. The journal is valid when all four identity keys were seen.
//
// Every read and write goes through the folder's gate (engine/folder_gate.h); the journal
// is appended to through the gate's disk, which never writes through a link, pipe or
// hard link at its name. The header is written as a whole new file (write_whole: its
// temporary name is the journal's + ".part", which discard_stale_state and
// finish_journal remove too).
// load_journal, journal_record, journal_note_temporary and journal_file_exists never
// fail (journal_record_partial reports a failed write, below); write_journal_header
// throws "cannot write resume journal " + path (also when it cannot be flushed);
// discard_stale_state and finish_journal throw "cannot discard stale download state (N
// file(s), first: P); remove it by hand or choose a different output directory" after
// attempting every removal.
//
// Source: journal.cpp. Test: tests/state/journal_test.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalog/artifact.h"
#include "engine/folder_gate.h"
#include "state/leftovers.h"

namespace zenthra {

struct RunIdentity {
  std::string region;    // "EU" or "NA"
  std::string manifest;  // the pointer's manifest_partial for the run's region
  std::string recipe;    // plan_fingerprint of the plan
  std::string torrent;   // md5_hex of the .tfil bytes; "" without a torrent

  bool operator==(const RunIdentity&) const = default;
};

struct ResumeJournal {
  std::string path;                             // outDir + "/.zth-journal"
  std::set<std::string> completed;              // finished artifact paths, byte-wise order
  std::map<std::string, std::int64_t> partial;  // "part" lengths by name (relative to outDir)
  std::set<std::string> temporaries;            // "temp" names, relative to outDir
  RunIdentity identity;
  bool valid = false;  // loaded: all four header keys seen; written: true

  bool operator==(const ResumeJournal&) const = default;
};

// Reads outDir's journal. A missing or unreadable file, or anything in its place that
// is not a regular file (a folder, a pipe, a device), gives an empty, invalid journal.
ResumeJournal load_journal(const FolderGate& folder);

// valid, non-empty region, manifest and recipe, and all four fields equal byte for
// byte (two empty torrents are equal).
bool journal_matches(const ResumeJournal& journal, const RunIdentity& identity);

// Whether anything exists at outDir + "/.zth-journal"; an error counts as no.
bool journal_file_exists(const FolderGate& folder);

bool journal_contains(const ResumeJournal& journal, const std::string& artifactPath);

// Whether a direct download finished in an earlier run: the journal lists the artifact's
// path and its file is at dest with the artifact's size (with any size when the size is
// unknown). The one test for "already complete", shared by the pipeline and the
// pre-flight's count of what a resumed run still fetches.
bool journal_download_complete(const FolderGate& folder, const ResumeJournal& journal,
                               const Artifact& artifact, const std::string& dest);

// Adds a path not yet completed and appends it with "\n" to the file, flushed to stable
// storage; a path already there changes nothing. Write errors are ignored: a lost line
// costs one download.
void journal_record(const FolderGate& folder, ResumeJournal& journal,
                    const std::string& artifactPath);

// The bytes of the partial download name (relative to outDir) that a run may trust: the
// length the journal last recorded for it, 0 when none.
std::int64_t journal_partial_length(const ResumeJournal& journal, const std::string& name);

// Records that the first length bytes of the partial download name are on stable storage
// (0: that none may be trusted any more), appending its "part" line flushed to stable
// storage; the length already recorded changes nothing. Does nothing for a journal that
// is not valid (no header written or loaded). Returns false, recording nothing in memory
// either, when the line cannot be written and flushed: for a longer length that costs
// only the bytes it would have let a later run keep, but a shorter one (a withdrawal)
// must be on stable storage before the file is cut, so its caller then cuts nothing.
bool journal_record_partial(const FolderGate& folder, ResumeJournal& journal,
                            const std::string& name, std::int64_t length);

// Names a file below outDir (a path relative to it) that the run is about to create and
// that is not part of the client: adds it to temporaries and appends its "temp" line
// (not flushed). Does nothing for a journal that is not valid, for an empty name and for
// a name already there. Write errors are ignored.
void journal_note_temporary(const FolderGate& folder, ResumeJournal& journal,
                            const std::string& name);

// Creates the journal's folder and replaces the file with the four header lines of
// identity, as one whole new file flushed to stable storage with its folder (the gate's
// write_whole); sets valid. Does not write completed, partial or temporaries.
void write_journal_header(const FolderGate& folder, ResumeJournal& journal);

// An earlier run's leftovers, in order: for each artifact outDir/path + ".part"; then
// outDir + "/" + archive_name of each MPQ, then of each ZIP source.
std::vector<std::string> stale_state_paths(const Recipe& plan, const FolderGate& folder);

// Removes outDir's journal, then each path that names no file of rule's plan, then the
// leftovers that rule names (leftover_names) and the "temp" names of that journal (read
// before it goes, whichever command wrote it) that the rule accepts; each as
// FolderGate::remove_file does (engine/folder_gate.h): a file, a pipe, a link as the link
// itself, never a folder or a device. Missing counts as removed, and every removal is attempted.
void discard_stale_state(const FolderGate& folder, const std::vector<std::string>& paths,
                         const LeftoverRule& rule = {});

// The last step of a run that finished: removes the leftovers, as discard_stale_state
// does, with the "temp" names of journal and of outDir's journal file; then the journal
// file. When a leftover cannot go, the journal file stays and the run ends with the error.
void finish_journal(const FolderGate& folder, const ResumeJournal& journal,
                    const LeftoverRule& rule);

}  // namespace zenthra
