/*
 * Pins down the text a recipe's fingerprint is the MD5 of, and with it which recipe fields count.
 * The first test spells that text out line by line, the second edits one thing at a time and
 * compares with the unedited sample, and the last compares two recipes from the catalog. Each edit
 * gets a fresh sample, so edits never add up.
 */
#include "engine/plan_fingerprint.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "catalog/recipes.h"
#include "formats/md5.h"

namespace zenthra {
namespace {

// The two artifacts complement each other: the expected text gives the repair artifact an MD5 but
// no URL and size -1, and the direct one a URL and size but no MD5. An empty field therefore shows
// up in both places.
Recipe sample_plan() {
  Recipe plan;
  plan.mpqs = {{"base", "http://h/m1", 31096584, {{"NA", 5}}}, {"final", "http://h/m2", -1, {}}};
  plan.zips = {{"live", "http://h/z.zip"}};
  Artifact direct;
  direct.kind = SourceKind::Direct;
  direct.path = "Data/a.MPQ";
  direct.url = "http://h/Data/a.MPQ";
  direct.size = 42;
  plan.artifacts = {make_repair_artifact("Wow.exe", "DE5A"), direct};
  return plan;
}

TEST(PlanFingerprint, IsTheMd5OfTheDocumentedText) {
  const std::string text =
      "M|http://h/m1|31096584\n"
      "M|http://h/m2|-1\n"
      "Z|http://h/z.zip\n"
      "A|Wow.exe|-1||DE5A\n"
      "A|Data/a.MPQ|42|http://h/Data/a.MPQ|\n";
  EXPECT_EQ(plan_fingerprint(sample_plan()), md5_hex(text));
  // A recipe with no entries yields no lines, so this is the MD5 of empty input.
  EXPECT_EQ(plan_fingerprint(Recipe{}), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(PlanFingerprint, WhatChangesItAndWhatDoesNot) {
  const std::string base = plan_fingerprint(sample_plan());
  // The swaps prove that order counts: the same entries in another sequence give another
  // fingerprint.
  const std::function<void(Recipe&)> changes[] = {
      [](Recipe& p) { p.mpqs[0].url += "x"; },
      [](Recipe& p) { p.mpqs[0].size = 1; },
      [](Recipe& p) { std::swap(p.mpqs[0], p.mpqs[1]); },
      [](Recipe& p) { p.zips[0].url += "x"; },
      [](Recipe& p) { p.zips.clear(); },
      [](Recipe& p) { p.artifacts[1].path = "Data/b.MPQ"; },
      [](Recipe& p) { p.artifacts[1].size = 43; },
      [](Recipe& p) { p.artifacts[1].url += "?"; },
      [](Recipe& p) { p.artifacts[0].md5 = "DE5B"; },
      [](Recipe& p) { std::swap(p.artifacts[0], p.artifacts[1]); },
      [](Recipe& p) { p.artifacts.pop_back(); },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    Recipe p = sample_plan();
    changes[i](p);
    EXPECT_NE(plan_fingerprint(p), base) << "change " << i;
  }
  // None of these fields appear in the hashed text, so editing them must leave the fingerprint
  // alone.
  const std::function<void(Recipe&)> neutral[] = {
      [](Recipe& p) { p.version = "9"; },
      [](Recipe& p) { p.build = "1"; },
      [](Recipe& p) { p.repairBase = "x"; },
      [](Recipe& p) { p.mpqs[0].key = "other"; },
      [](Recipe& p) { p.mpqs[0].regionSizes.clear(); },
      [](Recipe& p) { p.zips[0].key = "k"; },
      [](Recipe& p) { p.artifacts[0].kind = SourceKind::Zip; },
      [](Recipe& p) { p.artifacts[0].content = "text"; },
      [](Recipe& p) { p.artifacts[0].mpqPath = "m"; },
      [](Recipe& p) { p.artifacts[1].locale = "enUS"; },
      [](Recipe& p) { p.artifacts[1].optional = true; },
      [](Recipe& p) {
        p.manifestHashes = {{"EU", "A"}};
      },
  };
  for (std::size_t i = 0; i < std::size(neutral); ++i) {
    Recipe p = sample_plan();
    neutral[i](p);
    EXPECT_EQ(plan_fingerprint(p), base) << "neutral " << i;
  }
}

TEST(PlanFingerprint, BuiltInRecipesDiffer) {
  // Both versions must stay in the catalog, because the lookup result is dereferenced unchecked.
  const std::string a = plan_fingerprint(*find_recipe("4.3.4"));
  const std::string b = plan_fingerprint(*find_recipe("5.4.8"));
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace zenthra
