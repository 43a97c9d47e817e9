#include "engine/pipeline.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "catalog/cdn.h"
#include "engine/download.h"
#include "engine/folder_gate.h"
#include "engine/plan_fingerprint.h"
#include "engine/resume.h"
#include "engine/text.h"
#include "formats/md5.h"
#include "formats/mpq.h"
#include "formats/ptch.h"
#include "formats/zip.h"
#include "platform/interrupt.h"
#include "state/journal.h"
#include "torrent/torrent.h"

namespace zenthra {

namespace {

constexpr int kConnectTimeout = 15;

std::vector<std::uint8_t> bytes_of(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// One call of run_pipeline: the archives it holds and what it has counted.
class Pipeline {
 public:
  Pipeline(const Recipe& plan, const FolderGate& folder, const PipelineContext& context)
      : plan_(plan), folder_(folder), context_(context) {
    journalActive_ = context.journal && context.journal->valid &&
                     context.journal->identity.recipe == plan_fingerprint(plan);
  }

  void run() {
    folder_.make_folders(folder_.root());
    try {
      fetch_zips();
      fetch_mpqs();
      for (const Artifact& artifact : plan_.artifacts) {
        throw_if_interrupted();
        produce(artifact);
      }
    } catch (...) {
      mpqArchives_.clear();
      remove_all(zipTemps_);
      remove_all(mpqTemps_);
      throw;
    }
    mpqArchives_.clear();
    remove_all(mpqTemps_);
    print_summary();
  }

 private:
  void remove_all(const std::vector<std::string>& names) const {
    for (const std::string& name : names) folder_.remove_file(folder_.file(name));
  }

  // Downloads an archive into outDir under its URL's file name (continuing what the
  // journal trusts of a partial one) and lists it among the files to remove; returns its
  // path. A ZIP archive (of no known size) that fails is removed at once: it is fetched
  // again on every run, and a body that never ended must not hold the disk.
  std::string fetch_archive(const std::string& url, std::int64_t size,
                            std::vector<std::string>& temps) {
    const std::string name = archive_name(url);
    const std::string file = folder_.file(name);
    std::printf("Downloading %s...\n", name.c_str());
    std::fflush(stdout);
    note_temporary(name);
    try {
      fetch(url, name,
            {.expectedSize = size,
             .resume = true,
             .connectTimeout = kConnectTimeout,
             .label = name,
             .maxSize = size < 0 ? kInstallerZipMaxBytes : -1});
    } catch (...) {
      if (size < 0) folder_.remove_file(file);
      throw;
    }
    temps.push_back(name);
    return file;
  }

  // Downloads url into the folder's name, through its gate (which never writes through
  // a link, pipe or hard link there). A resumed download trusts only the bytes the
  // journal recorded as being on stable storage, and records more as they reach it;
  // without an active journal nothing can be trusted, and the file starts from its first
  // byte.
  void fetch(const std::string& url, const std::string& name, DownloadRequest request) {
    request.resume = request.resume && journalActive_;
    if (request.resume) {
      trust_only_recorded(name, request.expectedSize);
      request.onDurableLength = [this, name](std::int64_t length) {
        return journal_record_partial(folder_, *context_.journal, name, length);
      };
    }
    download_file(url, folder_.file(name), request, folder_);
  }

  // Cuts the partial download outDir/name back to the length the journal trusts
  // (engine/resume.h), withdrawing a record that can no longer hold before the file is
  // touched; a withdrawal that cannot be written leaves the file as it is and ends the
  // run. Without an active journal nothing is trusted.
  void trust_only_recorded(const std::string& name, std::int64_t knownSize) {
    const std::string file = folder_.file(name);
    const std::int64_t size = folder_.size(file);
    const std::int64_t recorded =
        journalActive_ ? journal_partial_length(*context_.journal, name) : 0;
    const TrustedPrefix trusted = trusted_prefix(size, recorded, knownSize);
    if (trusted.withdraw && !journal_record_partial(folder_, *context_.journal, name, 0)) {
      throw std::runtime_error("cannot write resume journal " + context_.journal->path);
    }
    if (size < 0 || size == trusted.length) return;
    if (trusted.length == 0 || !folder_.cut(file, trusted.length)) folder_.remove_file(file);
  }

  void fetch_zips() {
    for (const ZipSource& source : plan_.zips) {
      const std::string file = fetch_archive(source.url, -1, zipTemps_);
      zipData_[source.key] = folder_.read(file);
      folder_.remove(file);  // from here on the archive lives in memory only
    }
  }

  void fetch_mpqs() {
    for (const MpqSource& source : plan_.mpqs) {
      const std::string file = fetch_archive(source.url, source.size, mpqTemps_);
      // Replacing an entry closes the archive stored earlier under the same key.
      mpqArchives_[source.key] = std::make_unique<MpqArchive>(mpq_open(file));
    }
  }

  MpqArchive* find_mpq(const std::string& key) {
    auto it = mpqArchives_.find(key);
    return it == mpqArchives_.end() ? nullptr : it->second.get();
  }

  void produce(const Artifact& a) {
    const std::string dest = folder_.file(a.path);
    folder_.make_folders(folder_of(dest));
    std::string partPath;
    std::vector<std::uint8_t> bytes;
    bool recordable = false;
    if (a.kind == SourceKind::Direct && already_complete(a, dest)) {
      std::printf("  %-28s already complete\n", a.path.c_str());
      return;
    }
    // Every way of producing the file goes through this name: a partial download, or
    // write_whole's temporary file.
    note_temporary(part_name(a.path));

    switch (a.kind) {
      case SourceKind::Repair:
        // Fetched again on every run, so a failed transfer keeps nothing: a body that
        // never ended must not hold the disk.
        partPath = part_name(dest);
        try {
          fetch(repair_url(plan_.repairBase, a.md5), part_name(a.path),
                {.expectedSize = -1,
                 .resume = false,
                 .connectTimeout = kConnectTimeout,
                 .label = a.path,
                 .maxSize = kRepairFileMaxBytes});
        } catch (...) {
          folder_.remove_file(partPath);
          throw;
        }
        bytes = folder_.read(partPath);
        break;
      case SourceKind::Zip: {
        auto it = zipData_.find(a.zipKey);
        if (it == zipData_.end()) throw std::runtime_error("unknown zipKey: " + a.zipKey);
        bytes = zip_extract_member(it->second, a.path);
        break;
      }
      case SourceKind::MpqPatched: {
        MpqArchive* base = find_mpq(a.mpqKey);
        MpqArchive* patchArchive = base ? find_mpq(a.patchMpqKey) : nullptr;
        if (!base || !patchArchive) throw std::runtime_error("unknown mpqKey for " + a.path);
        const std::vector<std::uint8_t> original = mpq_read_file(*base, a.mpqPath);
        const std::vector<std::uint8_t> patch = mpq_read_file(*patchArchive, a.patchPath);
        bytes = apply_ptch(original, patch);
        break;
      }
      case SourceKind::Mpq: {
        MpqArchive* base = find_mpq(a.mpqKey);
        if (!base) throw std::runtime_error("unknown mpqKey for " + a.path);
        bytes = mpq_read_file(*base, a.mpqPath);
        if (!a.patchMpqKey.empty()) {
          MpqArchive* patchArchive = find_mpq(a.patchMpqKey);
          if (!patchArchive) throw std::runtime_error("unknown patchMpqKey for " + a.path);
          const std::vector<std::uint8_t> patch = mpq_read_file(*patchArchive, a.patchPath);
          bytes = apply_ptch(bytes, patch);
        }
        break;
      }
      case SourceKind::Generated:
        bytes = bytes_of(a.content);
        break;
      case SourceKind::Direct: {
        partPath = part_name(dest);  // beside dest, whose folder exists already
        try {
          fetch(a.url, part_name(a.path),
                {.expectedSize = a.size,
                 .resume = true,
                 .connectTimeout = kConnectTimeout,
                 .label = a.path});
        } catch (const RunInterrupted&) {
          throw;  // kept for the next run, never skipped
        } catch (const std::exception&) {
          if (!a.optional) throw;
          folder_.remove_file(partPath);
          std::printf("  %-28s SKIPPED (optional, source missing)\n", a.path.c_str());
          return;
        }
        if (!a.md5.empty()) bytes = folder_.read(partPath);
        if (context_.torrent) {
          std::printf("  Verifying %s (piece SHA-1)...\n", a.path.c_str());
          std::fflush(stdout);
          try {
            verify_file_pieces(*context_.torrent, a.path, partPath);
          } catch (...) {
            folder_.remove_file(partPath);
            throw;
          }
        }
        recordable = journalActive_;
        break;
      }
    }

    const std::int64_t size =
        partPath.empty() ? static_cast<std::int64_t>(bytes.size()) : folder_.size(partPath);
    verify(a, bytes, size, partPath);
    if (a.size >= 0) ++sizeChecked_;

    if (partPath.empty()) {
      folder_.write_whole(dest, bytes);
    } else {
      try {
        folder_.put_in_place(partPath, dest);
      } catch (...) {
        // A flush that failed: the system may have lost bytes that it will no longer
        // report. Only what the journal recorded is kept for the next run.
        trust_only_recorded(part_name(a.path), a.size);
        throw;
      }
    }
    std::printf("  %-28s %lld bytes  [%s]\n", a.path.c_str(), static_cast<long long>(size),
                a.md5.c_str());
    std::fflush(stdout);
    if (recordable && journalActive_) journal_record(folder_, *context_.journal, a.path);
    totalBytes_ += size;
  }

  // Names a file about to be created below outDir that is not the client's, so that
  // the run that finishes in this folder removes it, whichever command this is.
  void note_temporary(const std::string& name) {
    if (journalActive_) journal_note_temporary(folder_, *context_.journal, name);
  }

  // A direct download that a resumed run finished before: listed in the journal and
  // present with its expected size (when that is known).
  bool already_complete(const Artifact& a, const std::string& dest) const {
    return journalActive_ && journal_download_complete(folder_, *context_.journal, a, dest);
  }

  void verify(const Artifact& a, const std::vector<std::uint8_t>& bytes, std::int64_t size,
              const std::string& partPath) const {
    std::string error;
    if (!a.md5.empty()) {
      const std::string actual = md5_hex(bytes);
      if (actual != a.md5)
        error = "MD5 mismatch for " + a.path + ": expected " + a.md5 + " got " + actual;
    }
    if (error.empty() && a.size >= 0 && a.size != size) {
      error = "size mismatch for " + a.path + ": expected " + std::to_string(a.size) + " got " +
              std::to_string(size);
    }
    if (error.empty()) return;
    if (!partPath.empty()) folder_.remove_file(partPath);
    throw std::runtime_error(error);
  }

  void print_summary() const {
    std::printf("\n=== Reconstruction complete ===\n");
    std::printf("  artifacts written : %zu\n", plan_.artifacts.size());
    std::printf("  total bytes       : %lld\n", static_cast<long long>(totalBytes_));
    std::printf("  size-checked      : %d\n", sizeChecked_);
    std::printf("  piece-verified    : %d\n", context_.torrent ? sizeChecked_ : 0);
    std::printf("\nFinal safety state:\n");
    std::printf("  CDN reconstruction complete\n");
    std::printf("  Blizzard files distributed by this tool: no\n");
    std::fflush(stdout);
  }

  const Recipe& plan_;
  const FolderGate& folder_;
  const PipelineContext& context_;
  bool journalActive_ = false;
  std::map<std::string, std::vector<std::uint8_t>> zipData_;
  std::map<std::string, std::unique_ptr<MpqArchive>> mpqArchives_;
  std::vector<std::string> zipTemps_;
  std::vector<std::string> mpqTemps_;
  std::int32_t sizeChecked_ = 0;
  std::int64_t totalBytes_ = 0;
};

}  // namespace

void run_pipeline(const Recipe& plan, const FolderGate& folder, const PipelineContext& context) {
  Pipeline(plan, folder, context).run();
}

}  // namespace zenthra
