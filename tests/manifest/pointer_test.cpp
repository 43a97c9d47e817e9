/*
 * Checks that a recipe yields the pointer text naming its manifest, and that the manifest's hash
 * can be read back from that text. Recipes come from the built-in catalog or are put together by
 * hand to control which artifact is picked. The text goes through parse_pointer, and the
 * manifestPartial it gives goes on to manifest_hash_from_name, which the last test also feeds
 * directly with good and malformed names.
 */
#include "manifest/pointer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "catalog/recipes.h"
#include "manifest/manifest.h"

namespace zenthra {
namespace {

TEST(PointerText, BuiltInRecipes) {
  const Recipe* r548 = find_recipe("5.4.8");
  const Recipe* r434 = find_recipe("4.3.4");
  ASSERT_NE(r548, nullptr);
  ASSERT_NE(r434, nullptr);
  EXPECT_EQ(pointer_text(*r548), pointer_text_548());
  EXPECT_EQ(pointer_text(*r434), pointer_text_434());
  EXPECT_EQ(pointer_text_for_region(*r548, "EU"), pointer_text_548());
  // 4.3.4 has one manifest for both regions.
  EXPECT_EQ(pointer_text_for_region(*r434, "NA"), pointer_text_434());

  // The region changes the hash too: 447E... for NA, while the default text, which is also the EU
  // one, carries E68C...
  const std::string na = pointer_text_for_region(*r548, "NA");
  EXPECT_EQ(na, "version=2\r\nserver=akamai\r\n\tlocation=" + dist_base() +
                    "/wow-pod-retail/NA/15890.direct/\r\n"
                    "manifest_partial=wow-18414-447E3E618F731CCBF4F7D2C4E56C5644.mfil\r\n");
  const ManifestPointer p = parse_pointer(na);
  EXPECT_EQ(manifest_hash_from_name(p.manifestPartial), "447E3E618F731CCBF4F7D2C4E56C5644");
  EXPECT_EQ(manifest_hash_from_name(parse_pointer(pointer_text(*r548)).manifestPartial),
            "E68C6C849BBD16D2A8A153AFC865062F");
}

TEST(PointerText, FirstGeneratedWoWMfilOnly) {
  Recipe recipe;
  // Each of these misses on one point: the first is a repair artifact, the second differs in case,
  // the third has a folder in its name.
  recipe.artifacts = {make_repair_artifact("WoW.mfil", "AB"),
                      make_generated_artifact("wow.mfil", "", "lower"),
                      make_generated_artifact("Data/WoW.mfil", "", "nested")};
  for (const char* region : {"EU", "NA"}) {
    try {
      pointer_text_for_region(recipe, region);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "recipe has no Generated WoW.mfil pointer artifact");
    }
  }
  EXPECT_THROW(pointer_text(recipe), std::runtime_error);
  EXPECT_THROW(pointer_text(Recipe{}), std::runtime_error);

  // Both match but sit behind three that do not, so the search has to pass over those and stop at
  // the first match.
  recipe.artifacts.push_back(make_generated_artifact("WoW.mfil", "", "first"));
  recipe.artifacts.push_back(make_generated_artifact("WoW.mfil", "", "second"));
  EXPECT_EQ(pointer_text(recipe), "first");
  EXPECT_EQ(pointer_text_for_region(recipe, "NA"), "first");  // no hashes: unchanged
}

TEST(ManifestHashFromName, Table) {
  const std::string hex = "0C3502F50D17376754B9E9CB0109F4C5";
  // Seen from the end, a name needs .mfil (5 characters), 32 hex digits and a '-'. With 33 digits,
  // the character before the last 32 is the leading '0', not '-', so the result is empty.
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"wow-15595-" + hex + ".mfil", hex},
      {"http://h/wow-pod-retail/EU/15050.direct/wow-15595-" + hex + ".mfil", hex},
      {"some\\folder\\wow-15595-" + hex + ".mfil", hex},
      {"wow-15595-0c3502f50d17376754b9e9cb0109f4c5.mfil", "0c3502f50d17376754b9e9cb0109f4c5"},
      {"-" + hex + ".mfil", hex},                               // exactly 38 characters
      {"wow-15595-" + hex.substr(1) + ".mfil", ""},             // 31 digits
      {"wow-15595-0G3502F50D17376754B9E9CB0109F4C5.mfil", ""},  // 'G'
      {"wow-15595-0g3502f50d17376754b9e9cb0109f4c5.mfil", ""},  // 'g'
      {"wow15595" + hex + ".mfil", ""},                         // no '-'
      {"wow-15595_" + hex + ".mfil", ""},
      {"wow-15595-" + hex + ".MFIL", ""},
      {"wow-15595-" + hex + ".mfil.part", ""},
      {"wow-15595-" + hex + "0.mfil", ""},    // 33 digits: the '-' is not where it must be
      {"x/-" + hex.substr(1) + ".mfil", ""},  // the folder does not lend a character
      {hex + ".mfil", ""},
      {"", ""},
      {"/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(manifest_hash_from_name(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace zenthra
