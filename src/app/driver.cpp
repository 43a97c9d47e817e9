#include "app/driver.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "catalog/cdn.h"
#include "engine/folder_gate.h"
#include "engine/pipeline.h"
#include "engine/plan_fingerprint.h"
#include "engine/resume.h"
#include "formats/md5.h"
#include "frontend/wizard.h"
#include "manifest/fetch.h"
#include "manifest/manifest.h"
#include "manifest/plan.h"
#include "manifest/pointer.h"
#include "manifest/preflight.h"
#include "platform/folder_lock.h"
#include "platform/interrupt.h"
#include "platform/standard_streams.h"
#include "state/client_folder.h"
#include "state/leftovers.h"
#include "state/wtf.h"
#include "torrent/torrent.h"

namespace zenthra {

namespace {

// The run's error line, on standard output with the rest. When standard output is
// gone (a closed console, a pipe whose reader left), the line goes to standard error,
// where it can still be read.
void print_error_line(const std::string& message) {
  std::printf("ERROR: %s\n", message.c_str());
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
  }
}

const Recipe& require_recipe(const RecipeLookup& recipes, const std::string& version) {
  const Recipe* recipe = recipes(version);
  if (!recipe) throw std::runtime_error("unknown version '" + version + "'");
  return *recipe;
}

// The recipes of every version the program knows.
std::vector<const Recipe*> catalog_recipes(const RecipeLookup& recipes) {
  std::vector<const Recipe*> all;
  for (const WizardVersion& version : kWizardVersions) {
    if (const Recipe* recipe = recipes(version.version)) all.push_back(recipe);
  }
  return all;
}

// Refuses an output folder that holds another version's client: the two would mix.
void check_output_folder(const RecipeLookup& recipes, const RunOptions& options,
                         const FolderGate& folder) {
  const Recipe& own = require_recipe(recipes, options.version);
  std::vector<const Recipe*> others = catalog_recipes(recipes);
  std::erase(others, &own);
  const std::string found = other_client_version(folder, own, others);
  if (found.empty()) return;
  throw RequestRefused("output folder " + options.outDir + " holds a WoW " + found +
                       " client; choose an empty folder for " + options.version + ", or version " +
                       found + " to work on that client");
}

// Everything after the options are known: steps that share one error handler.
int run_with_options(const RecipeLookup& recipes, const RunOptions& options, bool interactive,
                     Disk& disk) {
  const PreparedRun prepared = prepare_run(recipes, options);
  const Recipe& plan = prepared.plan;
  // Every touch of the output folder from here on goes through its gate.
  const FolderGate folder(options.outDir, disk);
  check_output_folder(recipes, options, folder);

  std::vector<std::uint8_t> torrentBytes;
  std::optional<Torrent> torrent;
  PipelineContext context;
  if (!options.tfil.empty()) {
    torrentBytes = system_gate().read(options.tfil);
    torrent = parse_torrent(torrentBytes);
    context.torrent = &*torrent;
  }

  const RunIdentity identity = make_run_identity(recipes, options, plan, torrentBytes);
  ResumeJournal journal = load_journal(folder);
  const bool matches = journal_matches(journal, identity);
  const bool startFresh = interactive && matches &&
                          ask_restart(std::cin, std::cout, true, options.outDir,
                                      [](std::ostream& out) { print_banner(out); });
  const bool resume = matches && !startFresh;
  context.journal = &journal;

  const std::int64_t total =
      resume ? remaining_download_bytes(plan, journal, folder) : total_download_bytes(plan);
  const std::int64_t free = free_space_at(options.outDir);

  if (interactive) print_banner(std::cout);
  std::printf("Reconstructing WoW %s (build %s): %zu artifacts into %s\n", plan.version.c_str(),
              plan.build.c_str(), plan.artifacts.size(), options.outDir.c_str());
  if (!resume && journal_file_exists(folder)) {
    std::printf(
        "NOTE: previous download state in this folder %s and will\n"
        "      be discarded when you confirm.\n",
        startFresh ? "is being restarted at your request" : "is from an incompatible run");
  }
  std::fflush(stdout);
  if (!preflight(total, free, options.assumeYes, std::cin, std::cout)) return 2;
  std::cout.flush();
  if (interactive) print_banner(std::cout);

  // From here on the folder is written to: by one run at a time. The lock goes with the
  // lock file when this function is left, whichever way, Ctrl-C included (which ends
  // the run through RunInterrupted from here on, instead of killing it).
  const InterruptWatch interrupts;
  folder.make_folders(folder.root());
  const FolderLock lock(folder.root());

  if (!resume) {
    discard_stale_state(folder, stale_state_paths(plan, folder), prepared.leftovers);
    journal = ResumeJournal{};
    journal.path = folder.journal();
    journal.identity = identity;
    journal.valid = false;
    write_journal_header(folder, journal);
  }

  run_pipeline(plan, folder, context);

  if (options.mode == RunMode::client) {
    const std::string locale = options.locales.empty() ? "enUS" : options.locales.front();
    for (const std::string& file : wtf_file_paths(locale)) {
      journal_note_temporary(folder, journal, part_name(file));  // write_whole's temporaries
    }
    write_wtf_files(folder, options.realmlist, locale, 1920, 1080);
  }
  // Only now is there nothing left to resume: a failure above keeps the journal, so
  // that the next run does not fetch the finished downloads again. Every leftover goes
  // with it, whichever run made it.
  finish_journal(folder, journal, prepared.leftovers);
  if (options.mode == RunMode::client) {
    if (options.realmlist == "127.0.0.1") {
      std::printf("  Localhost safety realmlist: 127.0.0.1\n");
    } else {
      std::printf("  Realmlist: %s (set via --realmlist)\n", options.realmlist.c_str());
    }
  }
  std::printf("Done.\n");
  return 0;
}

}  // namespace

PreparedRun prepare_run(const RecipeLookup& recipes, const RunOptions& options) {
  const Recipe& recipe = require_recipe(recipes, options.version);
  const ManifestPointer pointer = parse_pointer(pointer_text_for_region(recipe, options.region));
  Manifest manifest = fetch_manifest(pointer);
  if (std::string error = unknown_locale_error(manifest, options.locales, options.version);
      !error.empty()) {
    throw RequestRefused(error);
  }
  manifest.location = rewrite_region(manifest.location, region_segment(options.region));
  const std::vector<std::string>& locales =
      options.locales.empty() ? manifest.locales : options.locales;
  const std::vector<Artifact> selected =
      select_files(manifest, locales, options.mode, options.cinematics);
  PreparedRun run;
  run.plan = merge_plan(recipe, selected, options.mode);
  apply_region(run.plan, recipe, options.region);

  // What any run in this folder may have written, whatever its mode and locales. The
  // other version's manifest is not known: its partial files are nobody's leftovers here
  // (a folder that holds that version's client is refused before the run).
  std::vector<std::string> paths;
  std::vector<std::string> archives;
  for (const Recipe* other : catalog_recipes(recipes)) {
    for (const Artifact& artifact : other->artifacts) paths.push_back(artifact.path);
    for (const MpqSource& mpq : other->mpqs) archives.push_back(archive_name(mpq.url));
    for (const ZipSource& zip : other->zips) archives.push_back(archive_name(zip.url));
  }
  for (const MpqSource& mpq : run.plan.mpqs) archives.push_back(archive_name(mpq.url));
  for (const ZipSource& zip : run.plan.zips) archives.push_back(archive_name(zip.url));
  for (const ManifestFile& file : manifest.files) paths.push_back(file.name);
  std::vector<std::string> allLocales = manifest.locales;
  allLocales.insert(allLocales.end(), locales.begin(), locales.end());
  allLocales.push_back("enUS");
  for (const std::string& locale : allLocales) {
    for (const std::string& file : wtf_file_paths(locale)) paths.push_back(file);
  }
  run.leftovers = make_leftover_rule(paths, archives, run.plan);
  return run;
}

RunIdentity make_run_identity(const RecipeLookup& recipes, const RunOptions& options,
                              const Recipe& plan, const std::vector<std::uint8_t>& torrentBytes) {
  const Recipe& recipe = require_recipe(recipes, options.version);
  RunIdentity identity;
  identity.region = options.region;
  identity.manifest =
      parse_pointer(pointer_text_for_region(recipe, options.region)).manifestPartial;
  identity.recipe = plan_fingerprint(plan);
  if (!torrentBytes.empty()) identity.torrent = md5_hex(torrentBytes);
  return identity;
}

std::vector<std::string> locales_for_version(const RecipeLookup& recipes,
                                             const std::string& version) {
  const Recipe& recipe = require_recipe(recipes, version);
  return fetch_manifest(parse_pointer(pointer_text(recipe))).locales;
}

std::int64_t total_download_bytes(const Recipe& plan) {
  std::int64_t total = 0;
  for (const Artifact& a : plan.artifacts) {
    if (a.size > 0) total += a.size;
  }
  return total;
}

std::int64_t remaining_download_bytes(const Recipe& plan, const ResumeJournal& journal,
                                      const FolderGate& folder) {
  std::int64_t total = 0;
  for (const Artifact& a : plan.artifacts) {
    if (a.size <= 0) continue;
    if (a.kind != SourceKind::Direct) {
      total += a.size;
      continue;
    }
    const std::string dest = folder.file(a.path);
    if (journal_download_complete(folder, journal, a, dest)) continue;
    // A partial download continues from what the journal trusts of it.
    total += a.size - trusted_prefix(folder.size(part_name(dest)),
                                     journal_partial_length(journal, part_name(a.path)), a.size)
                          .length;
  }
  return total;
}

void pause_before_exit(bool interactive) {
  if (!interactive) return;
  std::printf("\nPress Enter to close...");
  std::fflush(stdout);
  std::string line;
  std::getline(std::cin, line);
}

int run_main(int argc, char** argv, const RecipeLookup& recipes, Disk& disk) {
  ensure_standard_streams();
  if (CURLcode rc = curl_global_init(CURL_GLOBAL_ALL); rc != CURLE_OK) {
    print_error_line("curl_global_init failed (" + std::to_string(static_cast<int>(rc)) + ")");
    return 1;
  }

  const bool interactive = argc == 1;
  // Every way out from here on: libcurl's clean-up, and the pause of a wizard run.
  const auto finish = [interactive](int result) {
    std::cout.flush();
    std::fflush(stdout);
    curl_global_cleanup();
    pause_before_exit(interactive);
    return result;
  };
  const auto report = [](const std::exception& e) {
    std::cout.flush();
    print_error_line(e.what());
  };

  RunOptions options;
  if (interactive) {
    try {
      options = run_wizard(
          std::cin, std::cout,
          [&recipes](const std::string& version) { return locales_for_version(recipes, version); },
          print_banner);
    } catch (const std::exception& e) {
      report(e);
      return finish(1);
    }
    if (options.cancelled) {
      std::cout.flush();
      std::printf("Cancelled.\n");
      return finish(0);
    }
  } else {
    std::string error;
    if (!parse_args(argc, argv, options, error)) {
      print_error_line(error);
      for (const char* line : kUsageLines) std::fputs(line, stdout);
      return finish(2);
    }
  }

  try {
    return finish(run_with_options(recipes, options, interactive, disk));
  } catch (const RunInterrupted&) {
    std::cout.flush();
    // One line that fits an 80-column console.
    std::printf("Interrupted: what arrived is kept; run the same command again to continue.\n");
    return finish(kInterruptedExitCode);
  } catch (const RequestRefused& e) {
    report(e);
    return finish(2);
  } catch (const std::exception& e) {
    report(e);
    return finish(1);
  }
}

}  // namespace zenthra
