// The pre-flight check before a run touches its output folder: how much will be
// downloaded, how much room the target has, and the user's go-ahead.
//
// free_space_at(folder) is the number of bytes available to the current user (quotas
// respected) on the volume that would hold folder, measured at folder or, when that
// cannot be queried (it does not exist yet), at its nearest ancestor that can; -1 when
// none can. The walk drops one element at a time and stops at a root or, for a
// relative folder, at the current folder ("."), so that a bare name that does not exist
// yet is measured where it will be made. The empty path gives -1.
//
// preflight(total, free, assumeYes, in, out) writes
// "Pre-flight: <total> to download; <free> free at target.\n" (format_size, "?" for -1),
// refuses with "ERROR: insufficient disk space\n" when 0 <= free < total (even with
// assumeYes), returns true with assumeYes, and otherwise asks
// "Proceed with download? [y/N]: " and reads one line: true only when the line, with
// every white-space character removed and folded to lower case, is "y" or "yes";
// false for anything else and at end of input. Never throws.
//
// Source: preflight.cpp. Test: tests/manifest/preflight_test.cpp.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace zenthra {

std::int64_t free_space_at(const std::string& folder);

bool preflight(std::int64_t total, std::int64_t free, bool assumeYes, std::istream& in,
               std::ostream& out);

}  // namespace zenthra
