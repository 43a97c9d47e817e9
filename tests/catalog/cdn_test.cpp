#include "catalog/cdn.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "catalog/recipes.h"

namespace zenthra {
namespace {

constexpr char kEuHash[] = "E68C6C849BBD16D2A8A153AFC865062F";
constexpr char kNaHash[] = "447E3E618F731CCBF4F7D2C4E56C5644";

TEST(Cdn, RegionSegment) {
  EXPECT_EQ(region_segment("NA"), "/NA/");
  for (const char* other : {"EU", "na", "", "NA ", "US"}) {
    EXPECT_EQ(region_segment(other), "/EU/") << other;
  }
}

TEST(Cdn, RewriteRegionTable) {
  struct Case {
    const char* address;
    const char* segment;
    const char* expected;
  } cases[] = {
      {"http://h/wow-pod-retail/EU/15890.direct/Data/a.MPQ", "/NA/",
       "http://h/wow-pod-retail/NA/15890.direct/Data/a.MPQ"},
      {"http://h/wow-pod-retail/NA/15890.direct/x", "/EU/",
       "http://h/wow-pod-retail/EU/15890.direct/x"},
      // Already in the region: unchanged.
      {"http://h/wow-pod-retail/EU/x", "/EU/", "http://h/wow-pod-retail/EU/x"},
      {"http://h/wow-pod-retail/NA/x", "/NA/", "http://h/wow-pod-retail/NA/x"},
      // No marker: never changed, even with a segment in it.
      {"http://h/repair/EU/wow/D/E/x", "/NA/", "http://h/repair/EU/wow/D/E/x"},
      // "/EU/" before the marker is not the tree segment; the "/NA/" after it is.
      {"http://h/EU/wow-pod-retail/NA/x", "/EU/", "http://h/EU/wow-pod-retail/EU/x"},
      // Both after the marker: "/EU/" wins even when "/NA/" comes first; only one replaced.
      {"http://h/wow-pod-retail/NA/EU/EU/x", "/NA/", "http://h/wow-pod-retail/NA/NA/EU/x"},
      // Marker without a segment after it.
      {"http://h/wow-pod-retail/US/x", "/NA/", "http://h/wow-pod-retail/US/x"},
      {"", "/NA/", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rewrite_region(c.address, c.segment), c.expected) << c.address;
  }
}

TEST(Cdn, RewritePointer548ForNaIsByteExact) {
  const std::string eu = pointer_text_548();
  const std::string expected =
      "version=2\r\nserver=akamai\r\n\tlocation=" + dist_base() +
      "/wow-pod-retail/NA/15890.direct/\r\n"
      "manifest_partial=wow-18414-447E3E618F731CCBF4F7D2C4E56C5644.mfil\r\n";
  const Recipe* recipe = find_recipe("5.4.8");
  ASSERT_NE(recipe, nullptr);
  EXPECT_EQ(rewrite_pointer(eu, recipe->manifestHashes, "NA"), expected);
  EXPECT_EQ(rewrite_pointer(eu, recipe->manifestHashes, "EU"), eu);
  // And back: the NA text rewritten for EU is the stored text again.
  EXPECT_EQ(rewrite_pointer(expected, recipe->manifestHashes, "EU"), eu);
}

TEST(Cdn, RewritePointerLeavesTextWhenAHashIsMissing) {
  const std::string text = "location=http://h/wow-pod-retail/EU/x/\r\nmanifest_partial=w-" +
                           std::string(kEuHash) + ".mfil\r\n";
  const std::vector<RegionHash> hashes = {{"EU", kEuHash}, {"NA", kNaHash}};
  EXPECT_EQ(rewrite_pointer(text, {}, "NA"), text);
  // A region that names no row: no own hash, nothing changes, not even the path.
  EXPECT_EQ(rewrite_pointer(text, hashes, "US"), text);
  EXPECT_EQ(rewrite_pointer(text, {{"NA", kNaHash}}, "NA"), text);  // no other hash
  EXPECT_EQ(rewrite_pointer(text, {{"NA", ""}, {"EU", kEuHash}}, "NA"), text);
}

TEST(Cdn, RewritePointerSwitchesPathWithoutTheOtherHash) {
  const std::vector<RegionHash> hashes = {{"EU", kEuHash}, {"NA", kNaHash}};
  EXPECT_EQ(rewrite_pointer("location=http://h/wow-pod-retail/EU/x/\nmanifest_partial=w-1.mfil",
                            hashes, "NA"),
            "location=http://h/wow-pod-retail/NA/x/\nmanifest_partial=w-1.mfil");
}

TEST(Cdn, RewritePointerReplacesOnlyTheHashAfterManifestPartial) {
  const std::vector<RegionHash> hashes = {{"EU", kEuHash}, {"NA", kNaHash}};
  const std::string before = std::string("comment=") + kEuHash + "\nmanifest_partial=w-" + kEuHash +
                             "-" + kEuHash + ".mfil\n";
  const std::string after = std::string("comment=") + kEuHash + "\nmanifest_partial=w-" + kNaHash +
                            "-" + kEuHash + ".mfil\n";
  EXPECT_EQ(rewrite_pointer(before, hashes, "NA"), after);
  // Without the key, the search starts at the beginning of the text.
  EXPECT_EQ(rewrite_pointer(std::string("x=") + kEuHash, hashes, "NA"),
            std::string("x=") + kNaHash);
  // A later row of the same sort overwrites an earlier one.
  EXPECT_EQ(
      rewrite_pointer("m=OLD", {{"NA", "X"}, {"EU", "A"}, {"NA", "NEW"}, {"DE", "OLD"}}, "NA"),
      "m=NEW");
}

TEST(Cdn, ApplyRegionOn548Plan) {
  const Recipe* recipe = find_recipe("5.4.8");
  ASSERT_NE(recipe, nullptr);
  const std::string tree = dist_base() + "/wow-pod-retail/";

  Recipe na = *recipe;
  na.manifestHashes.clear();  // as in a plan
  apply_region(na, *recipe, "NA");
  ASSERT_EQ(na.mpqs.size(), 2u);
  EXPECT_EQ(na.mpqs[0].url, tree + "NA/15890.direct/Data/base-Win.MPQ");
  EXPECT_EQ(na.mpqs[0].size, 31096584);
  EXPECT_EQ(na.mpqs[1].url, tree + "NA/15890.direct/Updates/wow-0-18414-Win-final.MPQ");
  EXPECT_EQ(na.mpqs[1].size, 21729944);
  EXPECT_EQ(na.artifacts.back().path, "WoW.mfil");
  EXPECT_EQ(na.artifacts.back().content,
            rewrite_pointer(pointer_text_548(), recipe->manifestHashes, "NA"));
  EXPECT_NE(na.artifacts.back().content.find(kNaHash), std::string::npos);
  EXPECT_EQ(na.repairBase, recipe->repairBase);  // the repair area has no region

  Recipe eu = *recipe;
  apply_region(eu, *recipe, "EU");
  EXPECT_EQ(eu.mpqs[0].url, tree + "EU/15890.direct/Data/base-Win.MPQ");
  EXPECT_EQ(eu.mpqs[1].size, 21729424);
  EXPECT_EQ(eu.artifacts.back().content, pointer_text_548());
  EXPECT_EQ(eu, *recipe);

  // A plan already adjusted for NA goes back to EU completely.
  apply_region(na, *recipe, "EU");
  EXPECT_EQ(na.mpqs, recipe->mpqs);
  EXPECT_EQ(na.artifacts, recipe->artifacts);

  // The built-in recipe itself is untouched by all this.
  EXPECT_EQ(find_recipe("5.4.8")->mpqs[1].size, 21729424);
}

TEST(Cdn, ApplyRegionOn434PlanChangesNothing) {
  const Recipe* recipe = find_recipe("4.3.4");
  ASSERT_NE(recipe, nullptr);
  Recipe plan = *recipe;
  apply_region(plan, *recipe, "NA");
  EXPECT_EQ(plan, *recipe);
}

TEST(Cdn, ApplyRegionSizeRowsAndPointerPathOnly) {
  Recipe recipe;
  recipe.manifestHashes = {{"EU", "AAAA"}, {"NA", "BBBB"}};
  Recipe plan;
  plan.mpqs = {{"k", "http://h/wow-pod-retail/EU/a", 1, {{"NA", 2}, {"EU", 3}, {"NA", 4}}},
               {"j", "http://h/other/EU/b", 5, {{"EU", 6}}}};
  Artifact pointer = make_generated_artifact("WoW.mfil", "", "manifest_partial=w-AAAA.mfil /EU/");
  Artifact lookalike = make_generated_artifact("Data/WoW.mfil", "", "manifest_partial=w-AAAA.mfil");
  plan.artifacts = {pointer, lookalike};
  apply_region(plan, recipe, "NA");
  EXPECT_EQ(plan.mpqs[0].url, "http://h/wow-pod-retail/NA/a");
  EXPECT_EQ(plan.mpqs[0].size, 4);  // the last matching row wins
  EXPECT_EQ(plan.mpqs[1].url, "http://h/other/EU/b");
  EXPECT_EQ(plan.mpqs[1].size, 5);  // no NA row: unchanged
  EXPECT_EQ(plan.artifacts[0].content, "manifest_partial=w-BBBB.mfil /NA/");
  EXPECT_EQ(plan.artifacts[1].content, lookalike.content);
}

TEST(Cdn, RepairUrl) {
  EXPECT_EQ(repair_url("http://h/repair/wow", "DE5A2E274F2D3F2B89A2E6EC9CD8FD2A"),
            "http://h/repair/wow/D/E/DE5A2E274F2D3F2B89A2E6EC9CD8FD2A");
  EXPECT_EQ(repair_url("b", "ab"), "b/a/b/ab");  // case kept
  EXPECT_EQ(repair_url("", "XY"), "/X/Y/XY");
  for (const char* tooShort : {"", "A"}) {
    try {
      repair_url("b", tooShort);
      ADD_FAILURE() << "no exception for '" << tooShort << "'";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("repair_url: md5 too short: ") + tooShort);
    }
  }
}

}  // namespace
}  // namespace zenthra
