// The data model of a rebuild: one Artifact per output file, and a Recipe per client
// version. A run's plan is a Recipe too. Plain records with value semantics; no I/O.
//
// Invariants of a recipe: keys are unique within zips and within mpqs; every zipKey,
// mpqKey and non-empty patchMpqKey of its artifacts names a row of the matching list.
//
// Source: artifact.cpp. Test: tests/catalog/recipes_test.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zenthra {

enum class SourceKind : std::int32_t {
  Repair = 0,      // CDN repair area, addressed by md5
  Zip = 1,         // member `path` of the installer ZIP `zipKey`
  MpqPatched = 2,  // `mpqPath` of `mpqKey`, patched with `patchPath` of `patchMpqKey`
  Mpq = 3,         // `mpqPath` of `mpqKey`, patched when `patchMpqKey` is not empty
  Generated = 4,   // the text `content`
  Direct = 5,      // downloaded from `url` (manifest files only)
};

struct Artifact {
  std::string path;  // destination below the output folder; "\\" or "/" separators
  std::string md5;   // expected digest, upper-case hex; empty: no digest check
  SourceKind kind = SourceKind::Repair;
  std::string zipKey;
  std::string mpqKey;
  std::string mpqPath;
  std::string patchMpqKey;
  std::string patchPath;
  std::string content;
  std::string url;
  std::int64_t size = -1;  // expected size; -1: unknown, no check
  std::string locale;
  bool optional = false;  // a failed download skips the artifact instead of ending the run

  bool operator==(const Artifact&) const = default;
};

struct ZipSource {
  std::string key;
  std::string url;

  bool operator==(const ZipSource&) const = default;
};

struct RegionSize {
  std::string region;
  std::int64_t size = 0;

  bool operator==(const RegionSize&) const = default;
};

struct MpqSource {
  std::string key;
  std::string url;
  std::int64_t size = 0;
  std::vector<RegionSize> regionSizes;

  bool operator==(const MpqSource&) const = default;
};

struct RegionHash {
  std::string region;
  std::string hash;

  bool operator==(const RegionHash&) const = default;
};

struct Recipe {
  std::string version;
  std::string build;
  std::string repairBase;
  std::vector<ZipSource> zips;
  std::vector<MpqSource> mpqs;
  std::vector<Artifact> artifacts;
  std::vector<RegionHash> manifestHashes;

  bool operator==(const Recipe&) const = default;
};

// Construction helpers for built-in recipe rows: every field they do not take keeps
// its default (size -1, optional false, other strings empty).
Artifact make_repair_artifact(std::string path, std::string md5);
Artifact make_zip_artifact(std::string path, std::string md5, std::string zipKey);
Artifact make_mpq_patched_artifact(std::string path, std::string md5, std::string mpqKey,
                                   std::string mpqPath, std::string patchMpqKey,
                                   std::string patchPath);
Artifact make_mpq_artifact(std::string path, std::string md5, std::string mpqKey,
                           std::string mpqPath);
Artifact make_mpq_artifact(std::string path, std::string md5, std::string mpqKey,
                           std::string mpqPath, std::string patchMpqKey, std::string patchPath);
Artifact make_generated_artifact(std::string path, std::string md5, std::string content);

}  // namespace zenthra
