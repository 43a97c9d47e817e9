/*
 * Checks the way from a parsed manifest to a download plan, on hand-built manifests and without
 * any network. select_files filters the records by mode, locale, size, platform and path and turns
 * the rest into artifacts, then merge_plan joins these with a built-in recipe from find_recipe.
 * Tables cover the smaller rules on their own: path safety, install tree, alternate archive,
 * locale errors and path keys. Results are compared as ordered lists, because the plan has to keep
 * manifest order.
 */
#include "manifest/plan.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/recipes.h"

namespace zenthra {
namespace {

using Names = std::vector<std::string>;

// The location ends in "/" because an artifact's URL is the location followed directly by the
// record's name. The version and the locale list stay at their defaults, so a test that needs
// declared locales sets them itself.
Manifest manifest_of(const std::vector<ManifestFile>& files) {
  Manifest m;
  m.location = "http://h/wow-pod-retail/EU/15890.direct/";
  m.files = files;
  return m;
}

// Order and duplicates are kept, so comparing two lists of names also checks the order of
// selection.
Names names_of(const std::vector<Artifact>& artifacts) {
  Names names;
  for (const Artifact& a : artifacts) names.push_back(a.path);
  return names;
}

// The neutral records and those with a locale are interleaved, so a result grouped by locale or
// sorted by request would differ from manifest order. Each size is above zero and each path is
// plain, which leaves mode and locale as the only reasons to drop a record.
const std::vector<ManifestFile> kMixed = {
    {"Data/base.MPQ", 10, ""},
    {"Data/enUS/locale-enUS.MPQ", 20, "enUS"},
    {"Data/deDE/locale-deDE.MPQ", 30, "deDE"},
    {"Updates/wow-update.MPQ", 40, ""},
    {"Data/enGB/locale-enGB.MPQ", 50, "enGB"},
};

// Client mode takes the neutral files plus the requested locales, data mode the neutral files
// whatever locales are given, and locale mode the requested locales alone. For example, locale
// mode with enGB before enUS still gives the enUS file first, as it is the second record and the
// enGB file the fifth.
TEST(SelectFiles, ModesAndLocales) {
  const Manifest m = manifest_of(kMixed);
  struct Case {
    RunMode mode;
    Names locales;
    Names expected;
  } cases[] = {
      {RunMode::client,
       {"enUS"},
       {"Data/base.MPQ", "Data/enUS/locale-enUS.MPQ", "Updates/wow-update.MPQ"}},
      {RunMode::client,
       {"deDE", "enGB"},
       {"Data/base.MPQ", "Data/deDE/locale-deDE.MPQ", "Updates/wow-update.MPQ",
        "Data/enGB/locale-enGB.MPQ"}},
      {RunMode::client, {}, {"Data/base.MPQ", "Updates/wow-update.MPQ"}},
      {RunMode::client, {"enus"}, {"Data/base.MPQ", "Updates/wow-update.MPQ"}},  // byte-wise
      {RunMode::data, {"enUS", "deDE"}, {"Data/base.MPQ", "Updates/wow-update.MPQ"}},
      {RunMode::data, {}, {"Data/base.MPQ", "Updates/wow-update.MPQ"}},
      {RunMode::locale, {"enUS"}, {"Data/enUS/locale-enUS.MPQ"}},
      {RunMode::locale,
       {"enGB", "enUS"},
       {"Data/enUS/locale-enUS.MPQ", "Data/enGB/locale-enGB.MPQ"}},  // manifest order
      {RunMode::locale, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names_of(select_files(m, c.locales, c.mode, true)), c.expected)
        << static_cast<int>(c.mode) << " " << c.locales.size();
  }
}

// The whole artifact is compared, so fields not set here are expected to keep their defaults.
TEST(SelectFiles, ArtifactFields) {
  const auto selected = select_files(manifest_of(kMixed), {"enUS"}, RunMode::locale, true);
  ASSERT_EQ(selected.size(), 1u);
  Artifact expected;
  expected.kind = SourceKind::Direct;
  expected.path = "Data/enUS/locale-enUS.MPQ";
  expected.url = "http://h/wow-pod-retail/EU/15890.direct/Data/enUS/locale-enUS.MPQ";
  expected.size = 20;
  expected.locale = "enUS";
  expected.optional = false;
  EXPECT_EQ(selected[0], expected);
}

// Switching cinematics off drops only the film that belongs to a locale. The neutral one stays in
// the plan, though it is marked optional like the other, and the folder name is matched with its
// exact case.
TEST(SelectFiles, Cinematics) {
  const Manifest m = manifest_of({
      {"Data/enUS/Interface/Cinematics/intro.avi", 5, "enUS"},
      {"Data/Interface/Cinematics/neutral.avi", 6, ""},
      {"Data/enUS/Interface/cinematics/lower.avi", 7, "enUS"},  // not a cinematic: case
  });
  for (bool cinematics : {true, false}) {
    const auto s = select_files(m, {"enUS"}, RunMode::client, cinematics);
    Names expected;
    if (cinematics) expected.push_back("Data/enUS/Interface/Cinematics/intro.avi");
    expected.push_back("Data/Interface/Cinematics/neutral.avi");
    expected.push_back("Data/enUS/Interface/cinematics/lower.avi");
    ASSERT_EQ(names_of(s), expected) << cinematics;
    for (const Artifact& a : s) {
      EXPECT_EQ(a.optional, a.path.find("/Interface/Cinematics/") != std::string::npos) << a.path;
    }
  }
}

// This archive has no locale in the manifest, yet it is taken only when zhTW or zhCN is among the
// requested ones. That holds in data mode too, where the locales otherwise have no effect. Locale
// mode leaves it out as it does other neutral files.
TEST(SelectFiles, AlternateArchive) {
  const Manifest m = manifest_of({{"Data/alternate.MPQ", 9, ""}, {"Data/zhTW/x.MPQ", 9, "zhTW"}});
  struct Case {
    Names locales;
    RunMode mode;
    bool selected;
  } cases[] = {
      {{"zhTW"}, RunMode::client, true},
      {{"enUS", "zhCN"}, RunMode::client, true},
      {{"enUS"}, RunMode::client, false},
      {{"zhTW"}, RunMode::data, true},
      {{"enUS", "zhCN"}, RunMode::data, true},
      {{"enUS"}, RunMode::data, false},
      {{"zhcn"}, RunMode::data, false},
      {{"zhTW"}, RunMode::locale, false},  // test 1 drops it
  };
  for (const Case& c : cases) {
    const Names names = names_of(select_files(m, c.locales, c.mode, true));
    // Looking at the first name is enough, since the archive is the first record and order is
    // kept. The zhTW file may follow it.
    const bool has = !names.empty() && names[0] == "Data/alternate.MPQ";
    // back() needs at least one locale, so a new row must not have an empty list.
    EXPECT_EQ(has, c.selected) << c.locales.back() << " mode " << static_cast<int>(c.mode);
  }
  // Only the exact name is special.
  const Manifest other =
      manifest_of({{"Data/Alternate.MPQ", 1, ""}, {"Data/alternate.mpq", 1, ""}});
  // With enUS the exact name would be dropped, so both surviving shows that other spellings count
  // as ordinary neutral files.
  EXPECT_EQ(select_files(other, {"enUS"}, RunMode::data, true).size(), 2u);
}

// Records fall out for a size of zero or less (-1 is what a record without a size line gets), for
// "-OSX" anywhere in the path, for an unsafe path, or for a first folder other than Data or
// Updates. Apart from the three size rows each record has size 1, so the size rule cannot hide a
// fault in the others. Names kept are passed on as written, backslash included.
TEST(SelectFiles, SizePlatformSafetyAndTree) {
  const Manifest m = manifest_of({
      {"Data/zero.MPQ", 0, ""},
      {"Data/nosize.MPQ", -1, ""},
      {"Data/negative.MPQ", -7, ""},
      {"Data/base-OSX.MPQ", 1, ""},
      {"Data-OSX/x.MPQ", 1, ""},
      {"Data/osx/x-OSX", 1, ""},
      {"Data/x-osx.MPQ", 1, ""},  // case-sensitive: kept
      {"Data/../evil.dll", 1, ""},
      {"Data\\..\\..\\evil.dll", 1, ""},
      {"Data/sub/..\\..\\evil.dll", 1, ""},
      {"/Data/abs.MPQ", 1, ""},
      {"\\Data\\abs.MPQ", 1, ""},
      {"C:/Data/drive.MPQ", 1, ""},
      {"//host/share/Data/x", 1, ""},
      {"\\\\host\\share\\Data\\x", 1, ""},
      {"data/lower.MPQ", 1, ""},
      {"Interface/x.MPQ", 1, ""},
      {"WoW.mfil", 1, ""},
      {"Wow.exe", 1, ""},
      {"Data/ok.MPQ", 1, ""},
      {"Updates/ok.MPQ", 1, ""},
      {"Data\\win.MPQ", 1, ""},  // either separator
  });
  EXPECT_EQ(names_of(select_files(m, {"enUS"}, RunMode::client, true)),
            (Names{"Data/x-osx.MPQ", "Data/ok.MPQ", "Updates/ok.MPQ", "Data\\win.MPQ"}));
}

// Windows names that escape or alias out of the output folder never reach the plan.
TEST(SelectFiles, WindowsEscapesAreDropped) {
  // The name with a NUL byte is built with its length, 18. Without it the string would end at the
  // NUL as "Data/a", a harmless name that would be selected.
  const Manifest m = manifest_of({
      {"Data/x.MPQ:stream", 1, ""},
      {"Data/x.MPQ::$DATA", 1, ""},
      {"Data/CON", 1, ""},
      {"Data/nul.txt", 1, ""},
      {"Data/COM1.MPQ", 1, ""},
      {"Updates/LPT9", 1, ""},
      {"Data/.. /evil", 1, ""},
      {"Data/.../x", 1, ""},
      {std::string("Data/a\0/../../evil", 18), 1, ""},
      {"Data/CONSOLE.MPQ", 1, ""},  // an ordinary name
  });
  EXPECT_EQ(names_of(select_files(m, {}, RunMode::data, true)), (Names{"Data/CONSOLE.MPQ"}));
}

// Judges the form of a path only, so an empty path or one outside the install tree can still be
// safe. Both separators split it, and each element is tested: dot names, also with trailing dots
// or blanks, and device names in any case are refused. A device name is compared up to the first
// dot, so "NUL.tar.gz" is refused, while "COM10" passes because only a single digit after COM
// makes a device.
TEST(IsSafeRelative, Table) {
  struct Case {
    std::string path;
    bool safe;
  } cases[] = {
      {"Data/a.MPQ", true},
      {"Data\\a.MPQ", true},
      {"Data/", true},  // a trailing separator leaves an empty element
      {"Data//a", true},
      {"", true},
      {"a..b", true},
      {"Data/.hidden", true},
      {"Data/x./y", true},  // one trailing dot; the name is not a dot name
      {"..", false},
      {".", false},
      {"./Data/a", false},
      {"Data/./a", false},
      {"Data/..", false},
      {"Data/../a", false},
      {"Data\\..\\a", false},
      {"Data/..\\a", false},
      {"/a", false},
      {"\\a", false},
      {"//host/share", false},
      {"\\\\host\\share", false},
      {"\\\\?\\C:\\x", false},
      {"C:", false},
      {"C:a", false},
      {"c:\\a", false},
      {"z:/a", false},
      {"Data/C:x", false},  // a ':' anywhere: a stream on Windows
      {"1:a", false},
      {std::string("Data/a\0b", 8), false},
      {"Data/...", false},
      {"Data/. ", false},
      {"Data/.. ", false},
      {"Data/ ", false},
      {"Data/CON", false},
      {"Data/con", false},
      {"Data/Con.txt", false},
      {"Data/NUL.tar.gz", false},
      {"Data/AUX /x", false},
      {"Data/PRN.", false},
      {"Data/COM0", false},
      {"Data/com9.log", false},
      {"Data/LPT1", false},
      {"Data/COM\xC2\xB9", false},
      {"Data/LPT\xB3.x", false},
      {"Data/CONIN$", false},
      {"Data/conout$.x", false},
      {"Data/COM10", true},
      {"Data/COM", true},
      {"Data/LPTX", true},
      {"Data/CONX", true},
      {"Data/xCON", true},
      {"Data/NULL", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_safe_relative(c.path), c.safe) << c.path;
}

// The first element must be exactly Data or Updates, with either separator after it. Nothing is
// folded here: "Updates./a" fails on its dot, and "/Data/a" fails because its first element is
// empty.
TEST(InInstallTree, Table) {
  struct Case {
    const char* path;
    bool inside;
  } cases[] = {
      {"Data/a", true},  {"Updates/a", true}, {"Data\\a", true},      {"Data", true},
      {"data/a", false}, {"DATA/a", false},   {"Interface/a", false}, {"WoW.mfil", false},
      {"", false},       {"/Data/a", false},  {"Data2/a", false},     {"Updates./a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(in_install_tree(c.path), c.inside) << c.path;
}

// One matching locale anywhere in the list is enough, and the match is byte for byte, so a
// trailing blank already breaks it.
TEST(WantsAlternate, Table) {
  EXPECT_TRUE(wants_alternate({"zhCN"}));
  EXPECT_TRUE(wants_alternate({"enUS", "zhTW"}));
  EXPECT_FALSE(wants_alternate({}));
  EXPECT_FALSE(wants_alternate({"zhcn", "ZHTW", "zhCN "}));
}

TEST(UnknownLocaleError, Table) {
  // The list declares enUS and deDE; enGB is named by a file only, and stays accepted.
  Manifest m = manifest_of(kMixed);
  m.locales = {"enUS", "deDE"};
  // Declared locales come first, then those found only on files. enUS and deDE are in both places
  // but are listed once.
  const std::string offered = "offered: enUS, deDE, enGB";
  struct Case {
    Names requested;
    std::string error;
  };
  // An empty string means that all requested locales are known. Otherwise the first unknown one is
  // reported alone: "xxXX" hides the "enus" after it. The hint appears only for a name that
  // differs in case, so "enUS " with its blank gets none.
  const Case cases[] = {
      {{}, ""},
      {{"enUS"}, ""},
      {{"enGB", "deDE"}, ""},
      {{"enus"}, "unknown locale 'enus' for 5.4.8; did you mean enUS? " + offered},
      {{"enUS", "ENGB"}, "unknown locale 'ENGB' for 5.4.8; did you mean enGB? " + offered},
      {{"xxXX", "enus"}, "unknown locale 'xxXX' for 5.4.8; " + offered},
      {{"enUS "}, "unknown locale 'enUS ' for 5.4.8; " + offered},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unknown_locale_error(m, c.requested, "5.4.8"), c.error)
        << ::testing::PrintToString(c.requested);
  }
  // A manifest that names no locale refuses even a well-formed one.
  EXPECT_EQ(unknown_locale_error(manifest_of({}), {"enUS"}, "4.3.4"),
            "unknown locale 'enUS' for 4.3.4; offered: none");
}

// The key splits at both separators, strips trailing dots and blanks from each part, folds ASCII
// case and drops empty parts except the first. So "//a" splits into two empty parts and "a", keeps
// the first empty one and becomes "/a", while "/" has nothing after it and becomes "".
TEST(PathKey, Table) {
  struct Case {
    std::string path;
    const char* key;
  } cases[] = {
      {"Utils\\libcef.dll", "utils/libcef.dll"},
      {"utils/LIBCEF.dll", "utils/libcef.dll"},
      {"UTILS\\\\LibCef.DLL", "utils/libcef.dll"},
      {"Utils/libcef.dll. . ", "utils/libcef.dll"},
      {"Utils. /libcef.dll", "utils/libcef.dll"},
      {"Utils/libcef.dll/", "utils/libcef.dll"},
      {"Utils//./libcef.dll", "utils/libcef.dll"},  // "." becomes empty and is dropped
      {"/a", "/a"},
      {"\\a", "/a"},
      {"//a", "/a"},
      {"/", ""},
      {"", ""},
      {"...", ""},
      {"./a", "/a"},  // the first part is kept even when empty
      {"a.b/C", "a.b/c"},
      {"\xC3\x84/x", "\xC3\x84/x"},  // only ASCII letters fold
  };
  for (const Case& c : cases) EXPECT_EQ(path_key(c.path), c.key) << c.path;
}

TEST(MergePlan, ClientPlanListsRecipeFirstThenManifestOrder) {
  const Recipe* recipe = find_recipe("5.4.8");
  // The test has to stop here on a null pointer, as the recipe is dereferenced below.
  ASSERT_NE(recipe, nullptr);
  const auto selected = select_files(manifest_of(kMixed), {"enUS"}, RunMode::client, true);
  const Recipe plan = merge_plan(*recipe, selected, RunMode::client);
  EXPECT_EQ(plan.version, "5.4.8");
  EXPECT_EQ(plan.build, "18414");
  EXPECT_EQ(plan.repairBase, recipe->repairBase);
  EXPECT_EQ(plan.zips, recipe->zips);
  EXPECT_EQ(plan.mpqs, recipe->mpqs);
  EXPECT_TRUE(plan.manifestHashes.empty());
  // This must be an ASSERT: the loops below index the plan by the two lists' sizes and would read
  // past its end if it were shorter.
  ASSERT_EQ(plan.artifacts.size(), recipe->artifacts.size() + selected.size());
  for (std::size_t i = 0; i < recipe->artifacts.size(); ++i) {
    EXPECT_EQ(plan.artifacts[i], recipe->artifacts[i]);
  }
  for (std::size_t i = 0; i < selected.size(); ++i) {
    EXPECT_EQ(plan.artifacts[recipe->artifacts.size() + i], selected[i]);
  }
}

// Outside client mode the recipe's own artifacts stay out of the plan, but its version and zips
// are still carried over. An empty selection therefore gives an empty artifact list.
TEST(MergePlan, DataAndLocalePlansHoldOnlyManifestFiles) {
  const Recipe* recipe = find_recipe("4.3.4");
  ASSERT_NE(recipe, nullptr);
  for (RunMode mode : {RunMode::data, RunMode::locale}) {
    const auto selected = select_files(manifest_of(kMixed), {"enUS"}, mode, true);
    const Recipe plan = merge_plan(*recipe, selected, mode);
    EXPECT_EQ(plan.artifacts, selected);
    EXPECT_EQ(plan.zips, recipe->zips);
    EXPECT_EQ(plan.version, "4.3.4");
  }
  EXPECT_TRUE(merge_plan(*recipe, {}, RunMode::data).artifacts.empty());
}

// The check runs in data and locale mode too, although the recipe's artifacts do not enter those
// plans. Spellings that differ in case, separators or trailing dots and blanks count as the same
// file. The list relies on the 5.4.8 recipe holding these files, so it has to follow changes
// there.
TEST(MergePlan, CollisionWithRecipeArtifactInEveryMode) {
  const Recipe* recipe = find_recipe("5.4.8");
  ASSERT_NE(recipe, nullptr);
  for (const char* path : {"utils/LIBCEF.dll", "Utils\\libcef.dll", "UTILS//libcef.dll.",
                           "wow.mfil", "WOW.EXE ", "Battle.net-64.DLL"}) {
    Artifact clash;
    clash.kind = SourceKind::Direct;
    clash.path = path;
    // The harmless record goes first, so the check has to look past it, and the error must name
    // the second one.
    Artifact fine;
    fine.kind = SourceKind::Direct;
    fine.path = "Data/fine.MPQ";
    for (RunMode mode : {RunMode::client, RunMode::data, RunMode::locale}) {
      try {
        merge_plan(*recipe, {fine, clash}, mode);
        ADD_FAILURE() << "no collision for " << path << " in mode " << static_cast<int>(mode);
      } catch (const std::runtime_error& e) {
        // The message quotes the path as the manifest spells it, not as the recipe does.
        EXPECT_EQ(std::string(e.what()),
                  std::string("manifest record collides with a base artifact: ") + path);
      }
    }
  }
}

// Both paths have the key "data/x.mpq", yet neither is dropped or refused: the collision check
// compares manifest records with the recipe, not with each other. The empty recipe leaves nothing
// to collide with, and code that uses the plan must expect such pairs.
TEST(MergePlan, ManifestDuplicatesAreBothKept) {
  Artifact a;
  a.kind = SourceKind::Direct;
  a.path = "Data/x.MPQ";
  Artifact b = a;
  b.path = "data\\X.mpq";
  const Recipe plan = merge_plan(Recipe{}, {a, b}, RunMode::data);
  EXPECT_EQ(names_of(plan.artifacts), (Names{"Data/x.MPQ", "data\\X.mpq"}));
}

}  // namespace
}  // namespace zenthra
