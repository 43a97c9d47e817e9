#include "state/leftovers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zenthra {
namespace {

LeftoverRule rule() {
  Recipe plan;
  plan.artifacts = {make_repair_artifact("Wow.exe", "A"),
                    make_repair_artifact("Utils\\libcef.dll", "B")};
  Artifact data;
  data.kind = SourceKind::Direct;
  data.path = "Data/b.MPQ";
  plan.artifacts.push_back(data);
  // A manifest may list a file whose name is another's temporary name: it is the plan's.
  data.path = "Data/c.MPQ.part";
  plan.artifacts.push_back(data);
  return make_leftover_rule(
      {"Wow.exe", "Utils\\libcef.dll", "Data/b.MPQ", "Data/c.MPQ", "Data/c.MPQ.part",
       "Data/deDE/locale-deDE.MPQ", "WTF/RunOnce.wtf", "../up", "C:\\x", "Data/./d.MPQ"},
      {"base-Win.MPQ", "WoWLive-64-Win-15595.zip"}, plan);
}

// What the program may remove below an output folder: a temporary beside a path any run
// of the version writes, or an archive's name; never a file of the plan, a folder, or
// anything a hand-edited or copied journal could name besides.
TEST(Leftovers, OnlyTemporariesOfTheCatalogAndNeverAFileOfThePlan) {
  const LeftoverRule r = rule();
  const struct {
    const char* name;
    bool leftover;
  } cases[] = {
      {"Data/deDE/locale-deDE.MPQ.part", true},  // another command's partial download
      {"Data\\deDE\\locale-deDE.MPQ.part", true},
      {"./Data//deDE/./locale-deDE.MPQ.part", true},
      {"Wow.exe.part", true},  // a repair download, or write_whole's temporary name
      {"Utils/libcef.dll.part", true},
      {"WTF/RunOnce.wtf.part", true},
      {"Data/d.MPQ.part", true},
      // Not the catalog's: a browser's partial download below Data, or one reached
      // through a link in there, is nobody's leftover.
      {"Updates/wow-update-99999.MPQ.part", false},
      {"Data/enGB/other.MPQ.part", false},
      {"Data/shared/notes.txt.part", false},
      {"base-Win.MPQ", true},  // archives
      {"./WoWLive-64-Win-15595.zip", true},
      {"Data/b.MPQ", false},  // finished client files, in any spelling
      {"./Data/b.MPQ", false},
      {"Data\\b.MPQ", false},
      {"Data//b.MPQ", false},
      {"data/B.mpq", false},
      {"Data/c.MPQ.part", false},  // named by the manifest: a file of the plan
      {"DATA\\c.mpq.PART", false},
      {"Data", false},  // folders, the folder itself
      {".", false},
      {"", false},
      {"lnk/victim.bin", false},  // names the catalog never makes
      {"lnk/victim.bin.part", false},
      {"Data.part", false},
      {"Data/.part", false},
      {"Data/b.MPQ.part.part", false},
      {".part", false},
      {"base-Win.MPQ.part", false},
      {"../up.part", false},  // outside the folder
      {"Data/../../up.part", false},
      {"/etc/passwd.part", false},
      {"C:\\x.part", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_leftover(c.name, r), c.leftover) << c.name;
  }
  EXPECT_FALSE(is_leftover(std::string_view("Wow.exe\0.part", 13), r));
}

TEST(Leftovers, NamesAreEveryLeftoverOnceNormalisedInOrder) {
  EXPECT_EQ(leftover_names(rule()),
            (std::vector<std::string>{"Data/b.MPQ.part", "Data/c.MPQ.part.part", "Data/d.MPQ.part",
                                      "Data/deDE/locale-deDE.MPQ.part", "Utils/libcef.dll.part",
                                      "WTF/RunOnce.wtf.part", "WoWLive-64-Win-15595.zip",
                                      "Wow.exe.part", "base-Win.MPQ"}));
  EXPECT_TRUE(leftover_names(make_leftover_rule({}, {}, Recipe{})).empty());
}

}  // namespace
}  // namespace zenthra
