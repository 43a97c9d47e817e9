/*
 * Joins and splits file names purely as text, without looking at the disk.
 */
#include "engine/folder_names.h"

namespace zenthra {

std::string part_name(std::string_view path) {
  return std::string(path) + std::string(kPartSuffix);
}

std::string part_stem(std::string_view name) {
  // The suffix has 5 characters, so "a.part" (6) passes and yields "a".
  if (name.size() <= kPartSuffix.size() || !name.ends_with(kPartSuffix)) return "";
  return std::string(name.substr(0, name.size() - kPartSuffix.size()));
}

std::string journal_path(std::string_view outDir) {
  return std::string(outDir) + "/" + std::string(kJournalName);
}

}  // namespace zenthra
