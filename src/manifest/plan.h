// Plan building: which manifest files a run rebuilds, and the run's plan.
//
// select_files keeps, in manifest order, each file that passes every test, in order:
//   1. mode: client takes locale-neutral files and files of a listed locale; data only
//      locale-neutral files; locale only files of a listed locale (byte-wise match);
//   2. size > 0 (records without a size, -1, and empty files are never rebuilt);
//   3. the name does not contain "-OSX";
//   4. "Data/alternate.MPQ" only when wants_alternate(locales), in every mode;
//   5. a localised cinematic (name contains "/Interface/Cinematics/") only when
//      cinematics is true; a locale-neutral one always;
//   6. is_safe_relative(name);  7. in_install_tree(name).
// Each becomes a Direct artifact: path = name, url = manifest.location + name,
// size, locale, optional = is a cinematic; md5 empty, other fields default.
// It never fails.
//
// merge_plan copies version, build, repairBase, zips and mpqs (manifestHashes stays
// empty); in client mode the plan starts with the recipe's artifacts, in recipe order,
// in data and locale mode with none. Each selected artifact is then appended, unless
// its path_key equals that of any recipe artifact (checked in every mode): then it
// throws std::runtime_error "manifest record collides with a base artifact: " + path.
// Manifest files are not compared with each other.
//
// Safety: a manifest name is outside input that becomes a file path below the output
// folder, and the program's home is Windows. is_safe_relative therefore refuses, with
// "/" and "\\" both taken as separators:
//   - a root: a leading separator, two leading separators (a share), a drive "X:";
//   - an element "." or "..", and any other element made only of dots and blanks
//     ("...", ".. "), which Windows trims to "..", "." or nothing;
//   - a ":" anywhere (Windows reads it as a drive or an alternate data stream, so the
//     bytes would not land in the file the plan names);
//   - a NUL byte (the operating system would cut the name short there);
//   - an element that Windows takes for a device (CON, PRN, AUX, NUL, COM0-9, LPT0-9,
//     CONIN$, CONOUT$, in any case, with or without an extension or trailing dots and
//     blanks), which would send the bytes out of the output folder to the device.
// An empty element (a doubled or trailing separator) is allowed.
//
// unknown_locale_error checks a run's requested locales against the manifest before
// anything is fetched or written: a locale the build does not offer would select no
// file and leave a client that cannot start. A locale is offered when it equals, byte
// for byte as select_files compares them, an entry of the manifest's locale list or the
// locale of one of its files (a manifest may give a file a locale its list omits).
//
// Source: plan.cpp. Test: tests/manifest/plan_test.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/artifact.h"
#include "frontend/options.h"
#include "manifest/manifest.h"

namespace zenthra {

std::vector<Artifact> select_files(const Manifest& manifest,
                                   const std::vector<std::string>& locales, RunMode mode,
                                   bool cinematics);

Recipe merge_plan(const Recipe& recipe, const std::vector<Artifact>& selected, RunMode mode);

// The text by which two paths name the same file on Windows: "\\" becomes "/", ASCII
// letters fold to lower case, trailing dots and blanks of every element go, and empty
// elements after the first are dropped ("Utils\\LibCEF.dll." -> "utils/libcef.dll",
// "/a//b" -> "/a/b", "" -> "").
std::string path_key(std::string_view path);

// True when path, joined below the output folder, names a file inside it (see above).
bool is_safe_relative(std::string_view path);

// The first element (either separator) is exactly "Data" or "Updates".
bool in_install_tree(std::string_view path);

// "" when every requested locale is offered; otherwise, for the first that is not,
// "unknown locale '<tag>' for <version>; did you mean <offered>? offered: <a>, <b>, ..."
// where the "did you mean" part names the offered locale that differs from it only in
// the case of its letters, and is left out when there is none. The offered locales are
// the list's, then those that only files name, each once, in manifest order.
std::string unknown_locale_error(const Manifest& manifest,
                                 const std::vector<std::string>& requested,
                                 const std::string& version);

// An entry is exactly "zhCN" or "zhTW".
bool wants_alternate(const std::vector<std::string>& locales);

}  // namespace zenthra
