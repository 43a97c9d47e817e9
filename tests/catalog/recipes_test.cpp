/*
 * Pins the built-in recipe tables for versions 4.3.4 and 5.4.8. The tests fetch a recipe by its
 * exact version string, check that the keys in its artifacts lead to its own zip and MPQ rows, and
 * compare chosen rows, pointer texts and digests with literals. Expected URLs are built from the
 * configured hosts, so they follow the build. Lookups of a version share one object, so a test
 * that alters a recipe works on a copy.
 */
#include "catalog/recipes.h"

#include <gtest/gtest.h>

#include <set>

#include "build_config.h"
#include "formats/md5.h"

namespace zenthra {
namespace {

// The result refers into r, so the recipe must outlive it; callers pass the object that
// find_recipe points to, not a temporary.
const Artifact& pointer_of(const Recipe& r) {
  for (const Artifact& a : r.artifacts) {
    if (a.path == "WoW.mfil") return a;
  }
  // A reference cannot be null, so a recipe without a pointer file ends the calling test by
  // exception.
  throw std::runtime_error("no pointer");
}

TEST(Recipes, LookupIsExact) {
  ASSERT_NE(find_recipe("4.3.4"), nullptr);
  ASSERT_NE(find_recipe("5.4.8"), nullptr);
  EXPECT_EQ(find_recipe("4.3.4")->artifacts.size(), 17u);
  EXPECT_EQ(find_recipe("5.4.8")->artifacts.size(), 23u);
  EXPECT_EQ(find_recipe("4.3.4"), find_recipe("4.3.4"));  // built once
  for (const char* miss : {"4.3.4 ", "4.3", "5.4.8\n", "", "9.9.9", "5.4.8.0"}) {
    EXPECT_EQ(find_recipe(miss), nullptr) << miss;
  }
}

TEST(Recipes, KeysNameRowsAndPathsAreUnique) {
  for (const char* v : {"4.3.4", "5.4.8"}) {
    const Recipe& r = *find_recipe(v);
    std::set<std::string> zips, mpqs, paths;
    for (const ZipSource& z : r.zips) zips.insert(z.key);
    for (const MpqSource& m : r.mpqs) mpqs.insert(m.key);
    int generatedPointers = 0;
    for (const Artifact& a : r.artifacts) {
      // insert reports false in second when the path was already there, which would mean two
      // artifacts writing one file.
      EXPECT_TRUE(paths.insert(a.path).second) << a.path;
      EXPECT_EQ(a.size, -1);
      if (a.kind == SourceKind::Zip) {
        EXPECT_TRUE(zips.count(a.zipKey)) << a.path;
      }
      if (a.kind == SourceKind::Mpq || a.kind == SourceKind::MpqPatched) {
        EXPECT_TRUE(mpqs.count(a.mpqKey)) << a.path;
      }
      // Checked whatever the kind, because an empty key is what says that there is no patch
      // archive.
      if (!a.patchMpqKey.empty()) {
        EXPECT_TRUE(mpqs.count(a.patchMpqKey)) << a.path;
      }
      // A WoW.mfil of another kind would not count, so the pointer has to be generated text.
      if (a.kind == SourceKind::Generated && a.path == "WoW.mfil") ++generatedPointers;
    }
    EXPECT_EQ(generatedPointers, 1) << v;
  }
}

TEST(Recipes, PointerTextsByteForByte) {
  const std::string dist = std::string("http://") + build::kCdnHost;
  EXPECT_EQ(pointer_of(*find_recipe("4.3.4")).content,
            "version=2\r\nserver=akamai\r\n\tlocation=" + dist +
                "/wow-pod-retail/EU/15050.direct/\r\n"
                "manifest_partial=wow-15595-0C3502F50D17376754B9E9CB0109F4C5.mfil\r\n");
  EXPECT_EQ(pointer_of(*find_recipe("5.4.8")).content,
            "version=2\r\nserver=akamai\r\n\tlocation=" + dist +
                "/wow-pod-retail/EU/15890.direct/\r\n"
                "manifest_partial=wow-18414-E68C6C849BBD16D2A8A153AFC865062F.mfil\r\n");
  // Rewriting for a region changes this text, so one fixed digest could not fit both the EU and
  // the NA form.
  EXPECT_EQ(pointer_of(*find_recipe("5.4.8")).md5, "");
}

// The 4.3.4 pointer file must hash to the digest its recipe carries: with the default
// distribution host that is the published digest, with any other host its own.
TEST(Recipes, Pointer434HashesToItsDigest) {
  const Artifact& p = pointer_of(*find_recipe("4.3.4"));
  EXPECT_EQ(md5_hex(p.content), p.md5);
  // The host is part of the hashed text, so the literal digest holds for this host only.
  if (std::string_view(build::kCdnHost) == "dist.blizzard.com.edgesuite.net") {
    EXPECT_EQ(p.md5, "F8E7D7BA6CDE053B1A9F85BD36980A72");
  }
}

TEST(Recipes, RowsAsTabled) {
  const Recipe& r434 = *find_recipe("4.3.4");
  EXPECT_EQ(r434.build, "15595");
  EXPECT_EQ(r434.repairBase, std::string("http://") + build::kCdnHost + "/repair/wow");
  ASSERT_EQ(r434.zips.size(), 1u);
  EXPECT_EQ(r434.zips[0].url, std::string("http://") + build::kMediaHost +
                                  "/downloads/wow-installers/live/WoWLive-64-Win-15595.zip");
  // Indexes are positions in the table: inserting or reordering rows shifts these expectations.
  EXPECT_EQ(r434.artifacts[0], make_repair_artifact("Wow.exe", "DE5A2E274F2D3F2B89A2E6EC9CD8FD2A"));
  EXPECT_EQ(r434.artifacts[13],
            make_zip_artifact("Wow-64.exe", "5ACD2205377352083D2D98B89F48B602", "live64"));
  EXPECT_EQ(r434.artifacts[11].md5, "E198F00FE056B24ED58B36E1C6A048F4");

  const Recipe& r548 = *find_recipe("5.4.8");
  EXPECT_EQ(r548.build, "18414");
  ASSERT_EQ(r548.mpqs.size(), 2u);
  EXPECT_EQ(r548.mpqs[0].size, 31096584);
  // Without region rows the size holds for each region, while the next archive is 520 bytes larger
  // for NA (21729944 against 21729424).
  EXPECT_TRUE(r548.mpqs[0].regionSizes.empty());
  EXPECT_EQ(r548.mpqs[1].url,
            std::string("http://") + build::kCdnHost +
                "/wow-pod-retail/EU/15890.direct/Updates/wow-0-18414-Win-final.MPQ");
  EXPECT_EQ(r548.mpqs[1].regionSizes,
            (std::vector<RegionSize>{{"EU", 21729424}, {"NA", 21729944}}));
  EXPECT_EQ(r548.manifestHashes,
            (std::vector<RegionHash>{{"EU", "E68C6C849BBD16D2A8A153AFC865062F"},
                                     {"NA", "447E3E618F731CCBF4F7D2C4E56C5644"}}));
  EXPECT_EQ(r548.artifacts[0].kind, SourceKind::MpqPatched);
  EXPECT_EQ(r548.artifacts[0].patchPath, "pc-game-hdfiles\\Wow.exe");
  EXPECT_EQ(r548.artifacts[11].md5, "859C93F0F2CCE243AB5CC94BB2E54D35");
  EXPECT_EQ(r548.artifacts[16],
            make_mpq_artifact("MovieProxy.exe", "988F5E3A0FEB790862F69DE423F0E67A", "base",
                              "MovieProxy.exe", "final", "pc-game-hdfiles\\MovieProxy.exe"));
  EXPECT_EQ(r548.artifacts[20].path, "Utils\\libcef.dll");
}

TEST(Artifacts, DefaultsAndIndependentCopies) {
  const Artifact a;
  EXPECT_EQ(a.kind, SourceKind::Repair);
  EXPECT_EQ(a.size, -1);
  EXPECT_FALSE(a.optional);
  EXPECT_TRUE(a.path.empty() && a.md5.empty() && a.url.empty() && a.content.empty());

  // Copying a Recipe must copy its strings and vectors; shared storage would let these writes show
  // up in the next lookup.
  Recipe copy = *find_recipe("5.4.8");
  copy.mpqs[0].url = "changed";
  copy.artifacts.back().content = "changed";
  EXPECT_NE(find_recipe("5.4.8")->mpqs[0].url, "changed");
  EXPECT_NE(find_recipe("5.4.8")->artifacts.back().content, "changed");
}

}  // namespace
}  // namespace zenthra
