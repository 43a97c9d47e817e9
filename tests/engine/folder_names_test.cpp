/*
 * Pins the naming of partial files and the journal: part_stem must undo part_name, and it answers
 * with an empty string where no stem can be taken.
 */
#include "engine/folder_names.h"

#include <gtest/gtest.h>

namespace zenthra {
namespace {

TEST(FolderNames, PartialFilesAndTheJournal) {
  EXPECT_EQ(part_name("Data/a.MPQ"), "Data/a.MPQ.part");
  EXPECT_EQ(part_name("Utils\\libcef.dll"), "Utils\\libcef.dll.part");
  // One suffix comes off at a time, and its case counts.
  const struct {
    const char* name;
    const char* stem;
  } cases[] = {
      {"Data/a.MPQ.part", "Data/a.MPQ"},
      {"a.part.part", "a.part"},
      {".part", ""},
      {"Data/a.MPQ", ""},
      {"a.PART", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(part_stem(c.name), c.stem) << c.name;
  EXPECT_EQ(part_stem(part_name("WTF/RunOnce.wtf")), "WTF/RunOnce.wtf");
  EXPECT_EQ(journal_path("C:\\Games\\WoW"), "C:\\Games\\WoW/.zth-journal");
}

}  // namespace
}  // namespace zenthra
