// The artifact pipeline: turns a plan into verified files below an output folder.
//
// run_pipeline downloads every installer ZIP of the plan (kept in memory) and every MPQ
// archive (kept open on disk), then produces each artifact in plan order from its
// source, checks it against its MD5 digest and size (and, for direct downloads, the
// torrent's piece digests), and places it below outDir. Finished direct downloads are
// recorded in the resume journal when it belongs to this plan, and skipped on a later
// run when the journal lists them and their file is complete. On success the archives
// are removed and the summary is printed; on the first failure the archives are
// removed, partial downloads stay for the next run (unless the downloader refused
// their bytes and removed them), and the error leaves unchanged.
// The journal file stays in either case: the caller removes it once its own last step
// (the client's configuration files) is done too. Before it creates a file that is not
// the client's (an archive, a partial download, a temporary name), the pipeline names it
// in that journal, so that the run that finishes in outDir removes it.
//
// A finished file is flushed to stable storage before it is renamed into place, its
// folder after the rename, and only then is it listed in the journal (engine/fs.h).
//
// Nothing is written through a symbolic link at a file's own name (a produced file, a
// partial download, a downloaded archive): such a link is replaced or removed first.
// Links among the folders are followed.
//
// Source: pipeline.cpp. Test: tests/engine/pipeline_test.cpp.
#pragma once

#include <string>

#include "catalog/artifact.h"

namespace zenthra {

struct Torrent;
struct ResumeJournal;

// What the pipeline receives besides the plan; both pointers are non-owning and may be
// null.
struct PipelineContext {
  const Torrent* torrent = nullptr;
  ResumeJournal* journal = nullptr;
};

void run_pipeline(const Recipe& plan, const std::string& outDir, const PipelineContext& context);

}  // namespace zenthra
