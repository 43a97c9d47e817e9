// The CDN's key=value text format, read for the pointer file (WoW.mfil) and for a
// build's manifest (.mfil).
//
// Syntax: the text is cut at every LF (the text after the last LF is a line too); one
// trailing CR per line is dropped; lines that are empty or hold no "=" are ignored;
// key and value are the parts before and after the first "=", each trimmed of space,
// tab, CR and LF. Keys are compared byte for byte. Unknown keys are ignored.
//
// Numbers ("version", "size") are signed decimals: an optional "+" or "-", then the
// digits up to the first other character; no digits reads as 0. A value beyond the
// field's range saturates at the range's limit (INT32 for version, INT64 for size).
//
// Neither parser fails: any bytes (NUL, no LF at all, one line of any length) yield a
// result, possibly with empty fields. Both run in time linear in the text's length
// (locale membership is a hash lookup, not a walk of the list).
//
// Manifest records: a "file" line closes the open record and opens a new one; "name",
// "size" and "path" fill the open record; "serverpath" (locale_xxXX) and "tag" lines
// feed the manifest-wide locale list wherever they stand. A closed record with a
// non-empty name becomes a ManifestFile; its locale is "" below "Data/Interface/",
// else the text after "locale_" in its path, else the second element of its name when
// that element is already a known locale, else "". Lines before the first "file" line
// never make a record.
//
// Source: manifest.cpp. Test: tests/manifest/manifest_test.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zenthra {

struct ManifestPointer {
  std::string location;         // base address of the build's files, ends in "/"
  std::string manifestPartial;  // the manifest's file name, relative to location

  bool operator==(const ManifestPointer&) const = default;
};

struct ManifestFile {
  std::string name;        // path below the output folder and below location
  std::int64_t size = -1;  // -1: the record had no "size" line
  std::string locale;      // "" for a locale-neutral file

  bool operator==(const ManifestFile&) const = default;
};

struct Manifest {
  std::int32_t version = 0;
  std::string location;
  std::vector<std::string> locales;  // first appearance order, no duplicates
  std::vector<ManifestFile> files;   // manifest order

  bool operator==(const Manifest&) const = default;
};

// "location" and "manifest_partial"; a later line overwrites an earlier one.
ManifestPointer parse_pointer(std::string_view text);

// The manifest's records and locales; location is stored as given.
Manifest parse_manifest(std::string_view text, std::string location);

}  // namespace zenthra
