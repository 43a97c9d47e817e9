// What identifies a plan to the resume journal.
//
// plan_fingerprint is md5_hex (32 upper-case hex digits) of the text
//   for each MPQ source, in order:  "M|" url "|" size "\n"
//   for each ZIP source, in order:  "Z|" url "\n"
//   for each artifact, in order:    "A|" path "|" size "|" url "|" md5 "\n"
// with sizes in plain decimal ("-1" for unknown). Keys, kinds, MPQ and patch names,
// generated content, version and build do not enter it; any change of an archive
// address or size, of an artifact's path, size, url or md5, or of a list's length or
// order, changes it.
//
// Source: plan_fingerprint.cpp. Test: tests/engine/plan_fingerprint_test.cpp.
#pragma once

#include <string>

#include "catalog/artifact.h"

namespace zenthra {

std::string plan_fingerprint(const Recipe& plan);

}  // namespace zenthra
