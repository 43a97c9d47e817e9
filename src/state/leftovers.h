// What a run may leave below the output folder besides the client's files, and the one
// rule that decides whether a name there may be removed as such a leftover.
//
// A run makes two kinds of temporary file below outDir: beside each file it writes, a
// partial download or write_whole's temporary name (the file's path + ".part"); and each
// downloaded archive under its URL's file name. Another command in the same folder
// (another mode, other locales, the other version) makes the same kinds beside other
// paths, and a power cut can leave any of them behind with no record of it (the
// journal's "temp" lines are not flushed).
//
// make_leftover_rule(paths, archives, plan) builds the rule from every path a run may
// write (the recipes' artifacts, the manifest's files, the WTF files of every locale),
// every archive name of the recipes, and the run's plan, whose own files are never
// leftovers.
// is_leftover(name, rule) decides for a name relative to outDir, spelt with "/" or "\"
// and possibly with "." or empty elements (compared after normalising them away): true
// when it is an archive's name, or a path + ".part" where the path is one of the rule's
// paths; and it names no file of the plan (compared as path_key does, since Windows sees
// one file in both spellings). Nothing else is the program's own: a link inside the
// folder, kept on purpose (Data/shared to another drive), is only ever followed to the
// program's own temporaries, never to a browser's "notes.txt.part" beside them. A name with a ".."
// element, a root, a drive or a NUL byte is never a leftover. A journal's "temp" names
// pass through this rule before anything is removed: a hand-edited or copied journal
// cannot name a client file, a folder or anything outside.
// leftover_names(rule) lists the rule's paths + ".part" and its archive names that
// is_leftover accepts, normalised, in byte order: what a finishing (or a fresh) run looks
// for whether or not a journal names it.
// A leftover is removed through the folder's gate (FolderGate::remove_file in
// engine/folder_gate.h): a file, a pipe or a link (the link itself, never what it points
// to); a folder or a device stays. Links among the folders above it are followed (users
// move Data to another drive that way).
//
// Source: leftovers.cpp. Test: tests/state/leftovers_test.cpp.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "catalog/artifact.h"

namespace zenthra {

struct LeftoverRule {
  std::set<std::string> paths;     // catalog paths, normalised
  std::set<std::string> archives;  // archive names, normalised
  std::set<std::string> planKeys;  // path_key of every file of the plan
};

LeftoverRule make_leftover_rule(const std::vector<std::string>& paths,
                                const std::vector<std::string>& archives, const Recipe& plan);

bool is_leftover(std::string_view name, const LeftoverRule& rule);

std::vector<std::string> leftover_names(const LeftoverRule& rule);

}  // namespace zenthra
