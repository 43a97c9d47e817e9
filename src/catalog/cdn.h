// CDN addressing: the regional build trees (EU, NA) and the repair area.
//
// A region is "NA" exactly or anything else, which means EU ("na", "" and "EU" all
// select the EU forms). The rewrites never fail and never touch an address or text
// that lacks their markers: only addresses below "wow-pod-retail" carry a region
// segment, so the repair area and the installer archive are never changed.
// repair_url is the only operation that throws. No state, no I/O.
//
// Source: cdn.cpp. Test: tests/catalog/cdn_test.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/artifact.h"

namespace zenthra {

// "/NA/" when region is exactly "NA", otherwise "/EU/".
std::string region_segment(std::string_view region);

// address with the first "/EU/" after the first "wow-pod-retail" replaced by segment;
// failing that, the first "/NA/" after it. Unchanged when there is no marker or no
// segment after it. Only one occurrence is ever replaced.
std::string rewrite_region(std::string_view address, std::string_view segment);

// The pointer text for region. With empty hashes, or when region's own hash or the
// other region's hash is missing, the text is returned unchanged. Otherwise the first
// occurrence of the other hash at or after "manifest_partial=" (from the start when
// that key is absent) becomes the own hash, and the first "/EU/" becomes "/NA/" (for
// "NA"; for any other region the first "/NA/" becomes "/EU/"). All other bytes stay.
std::string rewrite_pointer(std::string_view text, const std::vector<RegionHash>& hashes,
                            std::string_view region);

// Adjusts the run's plan in place for region: every MPQ address is rewritten with
// region_segment(region), every MPQ size is taken from its regionSizes row for region
// (the last matching row wins; no row: unchanged), and the content of every artifact
// whose path is exactly "WoW.mfil" is rewritten by rewrite_pointer with the built-in
// recipe's manifestHashes (the plan's own list is empty).
void apply_region(Recipe& plan, const Recipe& recipe, std::string_view region);

// base + "/" + md5[0] + "/" + md5[1] + "/" + md5, characters used as they are.
// Throws std::runtime_error "repair_url: md5 too short: " + md5 below 2 characters.
std::string repair_url(std::string_view base, std::string_view md5);

}  // namespace zenthra
