// The program's entry and the order of one run.
//
// run_main initialises libcurl's global state and cleans it up once on every way out
// after that. Without arguments it runs the wizard; with any argument it parses the
// command line. It then plans the run from the version's recipe and manifest, loads the
// optional torrent, decides between resuming and starting fresh, runs the pre-flight,
// the pipeline and, for a full client, the WTF writer, and removes the resume journal
// only after that last step, together with every leftover of any run of the version
// (state/leftovers.h: a partial file, an archive, a temporary name, whichever command
// made it and whether or not a power cut lost its record), so that a finished folder
// holds the client alone. Every failure is reported here,
// as "ERROR: <message>" on standard output, and on standard error too when standard
// output can no longer be written (a closed pipe or console, which never stops the run
// by itself). Exit codes: 0 done or wizard cancelled,
// 1 any failure, 2 a rejected command line, a declined pre-flight, or a request that
// cannot become a working client (RequestRefused, below), 130 a run that Ctrl-C ended
// (platform/interrupt.h: "Interrupted: ..." instead of an error line). Only an
// interactive (wizard) run waits for Enter before it returns.
//
// Refused before the pre-flight, with nothing downloaded but the manifest and nothing
// written: a requested locale the manifest does not offer (unknown_locale_error in
// manifest/plan.h; the client would have no locale files), and an output folder that
// holds another version's client (state/client_folder.h; the two would mix).
//
// Between the pre-flight confirmation and its end, a run holds the output folder's
// lock (platform/folder_lock.h), taken before anything there is removed or written; a
// second run on the same folder stops with "ERROR: output folder <outDir> is in use by
// another run" and exit code 1, having touched nothing.
//
// Recipes are reached only through `recipes`, so that a test build of this driver can
// run over synthetic recipes; the shipped program passes find_recipe.
//
// Source: driver.cpp. Tests: tests/app/driver_test.cpp, tests/app/command_line_test.cpp,
// tests/app/rebuild_test.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/artifact.h"
#include "engine/disk.h"
#include "engine/folder_gate.h"
#include "frontend/options.h"
#include "state/journal.h"
#include "state/leftovers.h"

namespace zenthra {

using RecipeLookup = std::function<const Recipe*(std::string_view version)>;

// A request that cannot become a working client, refused before anything is written:
// exit code 2, like a rejected command line.
class RequestRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every file the run writes goes through disk (engine/disk.h); a test build may hand
// in one that injects faults.
int run_main(int argc, char** argv, const RecipeLookup& recipes, Disk& disk = system_disk());

// The run's plan (recipe, manifest for the region, selected files, region applied) and
// the rule for what a run may leave in the output folder (state/leftovers.h): beside
// each file of both recipes, of the manifest, and the WTF files of every locale; and
// each archive of both recipes; the plan's own files excepted.
struct PreparedRun {
  Recipe plan;
  LeftoverRule leftovers;
};
PreparedRun prepare_run(const RecipeLookup& recipes, const RunOptions& options);

RunIdentity make_run_identity(const RecipeLookup& recipes, const RunOptions& options,
                              const Recipe& plan, const std::vector<std::uint8_t>& torrentBytes);

// The locale tags of a version's (EU) manifest, in manifest order; for the wizard.
std::vector<std::string> locales_for_version(const RecipeLookup& recipes,
                                             const std::string& version);

// Sum of the artifact sizes greater than 0: what a fresh run downloads.
std::int64_t total_download_bytes(const Recipe& plan);

// What a resumed run still downloads, counted like total_download_bytes but only for the
// artifacts the pipeline will fetch again: a direct download counts unless the journal
// lists it and its file has the expected size, and then only the bytes beyond those of
// its ".part" file that the journal trusts (engine/resume.h, as the pipeline decides).
std::int64_t remaining_download_bytes(const Recipe& plan, const ResumeJournal& journal,
                                      const FolderGate& folder);

// Interactive runs only: "\nPress Enter to close..." and one line of input.
void pause_before_exit(bool interactive);

}  // namespace zenthra
