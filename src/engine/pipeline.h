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
// (the client's configuration files) is done too, with the leftovers (state/leftovers.h).
// Before it creates a file that is not the client's (an archive, a partial download, a
// temporary name), the pipeline names it in that journal ("temp" line, not flushed).
//
// A finished file is flushed to stable storage before it is renamed into place, its
// folder after the rename, and only then is it listed in the journal (engine/folder_gate.h). A
// flush that fails ends the run with its error, and the partial file is cut back to what
// the journal recorded of it. A resumed download (a direct file, an archive) trusts only
// the length of its partial file that the journal recorded as being on stable storage,
// and records more as the downloader flushes it; without an active journal it starts
// from the first byte.
//
// A download of no known size is bounded and kept only when it succeeds: a repair file
// by kRepairFileMaxBytes, an installer ZIP by kInstallerZipMaxBytes (the real ones are a
// few tens of MiB); both are fetched again on every run, so a failed transfer removes
// what it wrote.
//
// Nothing is written through a symbolic link at a file's own name (a produced file, a
// partial download, a downloaded archive): such a link is replaced or removed first.
// Links among the folders are followed.
//
// Source: pipeline.cpp. Test: tests/engine/pipeline_test.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "catalog/artifact.h"

namespace zenthra {

inline constexpr std::int64_t kRepairFileMaxBytes = std::int64_t{256} << 20;
inline constexpr std::int64_t kInstallerZipMaxBytes = std::int64_t{256} << 20;

class FolderGate;
struct Torrent;
struct ResumeJournal;

// What the pipeline receives besides the plan; both pointers are non-owning and may be
// null.
struct PipelineContext {
  const Torrent* torrent = nullptr;
  ResumeJournal* journal = nullptr;
};

void run_pipeline(const Recipe& plan, const FolderGate& folder, const PipelineContext& context);

}  // namespace zenthra
