// A synthetic CDN for end-to-end tests and benchmarks: two builds shaped like the real
// 4.3.4 and 5.4.8 ones, generated from a seed into a folder that a FakeCdn (or nginx)
// serves, with recipes whose addresses point at that server.
//
// Server layout below `root`:
//   repair/wow/X/Y/<MD5>                          repair files of both builds
//   downloads/wow-installers/live/<zip>           the 4.3.4-shaped installer ZIP
//   wow-pod-retail/{EU,NA}/15050.direct/...       4.3.4-shaped tree: manifest, data files
//   wow-pod-retail/{EU,NA}/15890.direct/...       5.4.8-shaped tree: base and final MPQs
//                                                 (PTCH entries), manifest, data files
//   client.tfil                                   torrent over the existing data files
// The 5.4.8 final archives of EU and NA differ in size and their manifests in digest;
// both rebuild the same client. Both manifests list locale-neutral, enUS, deDE and zhCN
// files, localised and neutral cinematics (the deDE one is missing on the server), an
// -OSX file, Data/alternate.MPQ, Data/Interface/ files, records of size 0 and without
// size, and unsafe names (none of which exist anywhere).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalog/artifact.h"

namespace zenthra::testing {

struct SyntheticBuild {
  Recipe recipe;
  // Expected bytes of each recipe artifact, by path; "WoW.mfil" holds the EU text.
  std::map<std::string, std::string> artifactBytes;
  std::string pointerNA;  // the WoW.mfil text a run for region NA writes
};

struct SyntheticCdn {
  SyntheticBuild v434;
  SyntheticBuild v548;
  // Bytes of every data file that exists on the server, by manifest name; the same in
  // both builds and both regions.
  std::map<std::string, std::string> dataFiles;
  std::filesystem::path torrent;  // root / "client.tfil"
};

struct SyntheticOptions {
  std::uint32_t seed = 1;
  // Approximate total size of the data files (the manifests' direct downloads).
  std::int64_t dataBytes = 0;
  // Extra neutral files of this size are added until dataBytes is reached.
  std::int64_t bulkFileBytes = 1 << 20;
};

// Writes everything below root; baseUrl is the server's "http://host:port".
SyntheticCdn make_synthetic_cdn(const std::filesystem::path& root, const std::string& baseUrl,
                                const SyntheticOptions& options = {});

// Data files the manifests list, by category, in manifest order (names only).
namespace synthetic {
inline const std::vector<std::string> kNeutral = {"Data/common.MPQ", "Data/common-2.MPQ",
                                                  "Data/Interface/FrameXML/frames.xml",
                                                  "Updates/wow-update-base-1.MPQ"};
inline const std::string kEnUS = "Data/enUS/locale-enUS.MPQ";
inline const std::string kDeDE = "Data/deDE/locale-deDE.MPQ";
inline const std::string kZhCN = "Data/zhCN/locale-zhCN.MPQ";
inline const std::string kAlternate = "Data/alternate.MPQ";
inline const std::string kCineEnUS = "Data/enUS/Interface/Cinematics/intro_enUS.avi";
inline const std::string kCineDeDE = "Data/deDE/Interface/Cinematics/intro_deDE.avi";  // 404
inline const std::string kCineNeutral = "Data/Interface/Cinematics/logo.avi";
}  // namespace synthetic

}  // namespace zenthra::testing
