#include "manifest/manifest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace zenthra {
namespace {

// A manifest with one record per (name, size line, path line), after the given preamble.
std::string record(const std::string& name, const std::string& sizeLine = "size=1",
                   const std::string& pathLine = "") {
  std::string text = "file=x\nname=" + name + "\n";
  if (!sizeLine.empty()) text += sizeLine + "\n";
  if (!pathLine.empty()) text += pathLine + "\n";
  return text;
}

TEST(ParsePointer, CrLfTabAndFinalLineBreak) {
  const ManifestPointer p = parse_pointer(
      "version=2\r\nserver=akamai\r\n\tlocation=http://h/wow-pod-retail/EU/15050.direct/\r\n"
      "manifest_partial=wow-15595-0C3502F50D17376754B9E9CB0109F4C5.mfil\r\n");
  EXPECT_EQ(p.location, "http://h/wow-pod-retail/EU/15050.direct/");
  EXPECT_EQ(p.manifestPartial, "wow-15595-0C3502F50D17376754B9E9CB0109F4C5.mfil");
}

TEST(ParsePointer, KeysValuesAndOverwrites) {
  struct Case {
    const char* text;
    ManifestPointer expected;
  } cases[] = {
      {"  location  =  a/  \n manifest_partial\t=\tm.mfil ", {"a/", "m.mfil"}},
      {"Location=a/\nMANIFEST_PARTIAL=m", {"", ""}},  // keys are case-sensitive
      {"location=first/\nlocation=second/", {"second/", ""}},
      {"location=a=b=c", {"a=b=c", ""}},  // only the first "=" splits
      {"location a/\n=value\nmanifest_partial=", {"", ""}},
      {"", {"", ""}},
      {"location=a/\rmanifest_partial=m", {"a/\rmanifest_partial=m", ""}},  // CR alone ends no line
  };
  for (const Case& c : cases) EXPECT_EQ(parse_pointer(c.text), c.expected) << c.text;
}

TEST(ParseManifest, SimpleRecordWithLocalePath) {
  const Manifest m = parse_manifest(
      "version=3\nfile=anything\nname=Data/enUS/locale-enUS.MPQ\nsize=123\n"
      "path=locale_enUS\n",
      "http://loc/");
  EXPECT_EQ(m.version, 3);
  EXPECT_EQ(m.location, "http://loc/");
  ASSERT_EQ(m.files.size(), 1u);
  EXPECT_EQ(m.files[0], (ManifestFile{"Data/enUS/locale-enUS.MPQ", 123, "enUS"}));
  EXPECT_TRUE(m.locales.empty());  // a path line does not add to the locale list
}

TEST(ParseManifest, LocaleFromNameNeedsAnEarlierServerpathOrTag) {
  EXPECT_EQ(parse_manifest(record("Data/deDE/a.MPQ"), "").files.at(0).locale, "");
  EXPECT_EQ(
      parse_manifest("serverpath=locale_deDE\n" + record("Data/deDE/a.MPQ"), "").files.at(0).locale,
      "deDE");
  EXPECT_EQ(parse_manifest("tag=deDE\n" + record("Data/deDE/a.MPQ"), "").files.at(0).locale,
            "deDE");
  // Inside the record, before it closes, counts too; after the record it is too late.
  EXPECT_EQ(parse_manifest(record("Data/deDE/a.MPQ") + "tag=deDE\n", "").files.at(0).locale,
            "deDE");
  const Manifest late = parse_manifest(record("Data/deDE/a.MPQ") + "file=\ntag=deDE\n", "");
  EXPECT_EQ(late.files.at(0).locale, "");
  // The candidate is the text between the first and the second "/".
  EXPECT_EQ(parse_manifest("tag=deDE\n" + record("deDE/x/a"), "").files.at(0).locale, "");
  EXPECT_EQ(parse_manifest("tag=deDE\n" + record("Data/deDE"), "").files.at(0).locale, "");
  EXPECT_EQ(parse_manifest("tag=deDE\n" + record("Updates/deDE/x"), "").files.at(0).locale, "deDE");
}

TEST(ParseManifest, PathLocaleRulesAndInterfaceFolder) {
  struct Case {
    std::string text;
    const char* locale;
  } cases[] = {
      {record("Data/Interface/Cinematics/x.avi", "size=1", "path=locale_frFR"), ""},
      {record("Data/interface/x", "size=1", "path=locale_frFR"), "frFR"},          // case-sensitive
      {record("Data/x", "size=1", "path=locale_anything_goes"), "anything_goes"},  // not validated
      {"tag=enGB\n" + record("Data/enGB/x", "size=1", "path=locale_"), "enGB"},  // empty: from name
      {"tag=enGB\n" + record("Data/enGB/x", "size=1", "path=other"), "enGB"},
      {record("Data/x", "size=1", "path=LOCALE_enUS"), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_manifest(c.text, "").files.at(0).locale, c.locale) << c.text;
}

TEST(ParseManifest, LocaleList) {
  const Manifest m = parse_manifest(
      "tag=Win\ntag=enGB\ntag=enGB\ntag=en_GB\ntag=enGBx\ntag=Base\ntag=base\ntag=OSX\ntag=ALT\n"
      "tag=EXP1\ntag=EXP2\ntag=EXP3\ntag=EXP4\ntag=EXP5\n"
      "serverpath=locale_ruRU\nserverpath=locale_enGB\nserverpath=locale_xx\nserverpath=ruRU\n"
      "serverpath=locale_\n",
      "");
  EXPECT_EQ(m.locales, (std::vector<std::string>{"enGB", "Base", "ruRU"}));
}

TEST(ParseManifest, Sizes) {
  struct Case {
    std::string sizeLine;
    std::int64_t size;
  } cases[] = {
      {"", -1},
      {"size=12x", 12},
      {"size=x12", 0},
      {"size=", 0},
      {"size=+7", 7},
      {"size=-5", -5},
      {"size=- 5", 0},
      {"size=  42  ", 42},
      {"size=0", 0},
      {"size=9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"size=9223372036854775808", std::numeric_limits<std::int64_t>::max()},  // saturates
      {"size=99999999999999999999999999999", std::numeric_limits<std::int64_t>::max()},
      {"size=-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"size=-9223372036854775809", std::numeric_limits<std::int64_t>::min()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_manifest(record("Data/a", c.sizeLine), "").files.at(0).size, c.size)
        << c.sizeLine;
  }
  EXPECT_EQ(parse_manifest("version=2147483648", "").version,
            std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(parse_manifest("version=-2147483649", "").version,
            std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(parse_manifest("version=-2147483648", "").version,
            std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(parse_manifest("version=7.5", "").version, 7);
}

TEST(ParseManifest, RecordBoundaries) {
  // Lines before the first "file" line never make a record.
  EXPECT_TRUE(parse_manifest("name=Data/a\nsize=5\n", "").files.empty());
  // A record without a name, or with an empty one, is dropped; each "file" resets the record.
  const Manifest m =
      parse_manifest("file=\nsize=5\nfile=\nname=\nfile=\nname=Data/b\nfile=\nsize=9\n", "");
  ASSERT_EQ(m.files.size(), 1u);
  EXPECT_EQ(m.files[0], (ManifestFile{"Data/b", -1, ""}));
  // The last name line of a record wins, and records keep manifest order.
  const Manifest two =
      parse_manifest("file=1\nname=Data/x\nname=Data/y\nsize=1\nfile=2\nname=Data/z", "");
  ASSERT_EQ(two.files.size(), 2u);
  EXPECT_EQ(two.files[0].name, "Data/y");
  EXPECT_EQ(two.files[1].name, "Data/z");
  EXPECT_EQ(two.files[1].size, -1);
}

TEST(ParseManifest, LineSplitting) {
  // No line feed at all: one line.
  EXPECT_EQ(parse_manifest("version=5", "").version, 5);
  // CR LF, blanks round the "=", lines without "=" and a value holding "=".
  const Manifest m =
      parse_manifest("garbage line\r\n\r\nfile = 1\r\n name = Data/a=b \r\n size\t=\t10\r\n", "");
  ASSERT_EQ(m.files.size(), 1u);
  EXPECT_EQ(m.files[0], (ManifestFile{"Data/a=b", 10, ""}));
  // NUL bytes are ordinary bytes of a value.
  const std::string withNul = std::string("file=\nname=Data/a") + '\0' + "b\nsize=1";
  EXPECT_EQ(parse_manifest(withNul, "").files.at(0).name, std::string("Data/a\0b", 8));
}

TEST(ParseManifest, RandomBytesDoNotCrash) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 50; ++round) {
    std::string text(4096, '\0');
    for (char& c : text) c = static_cast<char>(byte(rng));
    // Sprinkle in the syntax the parser reacts to, so that every branch is reached.
    for (const char* piece : {"\nfile=\n", "\nname=Data/x/y\n", "\nsize=99\n", "\ntag=abCD\n",
                              "\nserverpath=locale_EfGh\n", "\npath=locale_\n", "\nversion=-\n"}) {
      text.insert(static_cast<std::size_t>(byte(rng)) * 16, piece);
    }
    const Manifest m = parse_manifest(text, "loc/");
    EXPECT_EQ(m.location, "loc/");
    for (const ManifestFile& f : m.files) EXPECT_FALSE(f.name.empty());
    parse_pointer(text);
  }
}

TEST(ParseManifest, HundredMegabyteSingleLine) {
  // One value of 100 MB, and one line of 100 MB without any "=" at all.
  std::string text = "file=\nname=Data/";
  text.append(100u << 20, 'a');
  const Manifest m = parse_manifest(text, "");
  ASSERT_EQ(m.files.size(), 1u);
  EXPECT_EQ(m.files[0].name.size(), (100u << 20) + 5);
  EXPECT_EQ(m.files[0].size, -1);

  text.assign(100u << 20, 'x');
  EXPECT_TRUE(parse_manifest(text, "").files.empty());
  EXPECT_EQ(parse_pointer(text), ManifestPointer{});
}

TEST(ParseManifest, ManyDistinctTagsStayLinear) {
  // 52^3 distinct four-letter tags: a list walk per tag would be quadratic.
  std::string text;
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (char a : letters) {
    for (char b : letters) {
      for (char c : letters) text += std::string("tag=z") + a + b + c + "\n";
    }
  }
  text += "tag=zaaa\n";
  EXPECT_EQ(parse_manifest(text, "").locales.size(), 52u * 52u * 52u);
}

}  // namespace
}  // namespace zenthra
