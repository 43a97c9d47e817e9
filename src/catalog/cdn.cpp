/*
 * Turns stored download addresses and pointer text into the form for one region, and spells repair
 * addresses. apply_region drives the regional part: it works out the segment once, rewrites each
 * MPQ address with it, and hands the pointer file's content to rewrite_pointer together with the
 * recipe's hashes. repair_url stands apart and takes no region.
 */
#include "catalog/cdn.h"

#include <stdexcept>

namespace zenthra {

namespace {

constexpr std::string_view kTreeMarker = "wow-pod-retail";
constexpr std::string_view kEu = "/EU/";
constexpr std::string_view kNa = "/NA/";

bool is_na(std::string_view region) {
  return region == "NA";
}

// Replaces the first occurrence of what at or after from, if any. True when replaced.
bool replace_first(std::string& text, std::string_view what, std::string_view with,
                   std::size_t from = 0) {
  const std::size_t at = text.find(what, from);
  if (at == std::string::npos) return false;
  text.replace(at, what.size(), with);
  return true;
}

}  // namespace

std::string region_segment(std::string_view region) {
  return std::string(is_na(region) ? kNa : kEu);
}

std::string rewrite_region(std::string_view address, std::string_view segment) {
  std::string out(address);
  const std::size_t marker = out.find(kTreeMarker);
  if (marker == std::string::npos) return out;
  // Replacing /EU/ with itself also counts as replaced, which keeps a later /NA/ from being
  // touched.
  if (!replace_first(out, kEu, segment, marker)) replace_first(out, kNa, segment, marker);
  return out;
}

std::string rewrite_pointer(std::string_view text, const std::vector<RegionHash>& hashes,
                            std::string_view region) {
  std::string out(text);
  if (hashes.empty()) return out;
  std::string own;
  std::string other;
  // Every row that is not region's lands in other, so the last such row wins. For region "" own
  // stays empty and the text is returned as stored.
  for (const RegionHash& row : hashes) {
    (row.region == region ? own : other) = row.hash;
  }
  if (own.empty() || other.empty()) return out;

  const std::size_t key = out.find("manifest_partial=");
  replace_first(out, other, own, key == std::string::npos ? 0 : key);
  if (is_na(region)) {
    replace_first(out, kEu, kNa);
  } else {
    replace_first(out, kNa, kEu);
  }
  return out;
}

void apply_region(Recipe& plan, const Recipe& recipe, std::string_view region) {
  const std::string segment = region_segment(region);
  for (MpqSource& mpq : plan.mpqs) {
    mpq.url = rewrite_region(mpq.url, segment);
    for (const RegionSize& row : mpq.regionSizes) {
      if (row.region == region) mpq.size = row.size;
    }
  }
  for (Artifact& artifact : plan.artifacts) {
    if (artifact.path == "WoW.mfil") {
      // Only the content changes, not the artifact's md5, so a pointer text that varies by region
      // needs an empty digest.
      artifact.content = rewrite_pointer(artifact.content, recipe.manifestHashes, region);
    }
  }
}

std::string repair_url(std::string_view base, std::string_view md5) {
  // The first two characters are indexed below without a bounds check; "DE5A..." gives
  // base/D/E/DE5A...
  if (md5.size() < 2) {
    throw std::runtime_error("repair_url: md5 too short: " + std::string(md5));
  }
  std::string url(base);
  url += '/';
  url += md5[0];
  url += '/';
  url += md5[1];
  url += '/';
  url += md5;
  return url;
}

}  // namespace zenthra
