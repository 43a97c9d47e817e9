/*
 * Feeds whole command lines to parse_args and checks either the filled RunOptions or the exact
 * error text, then tests the small text helpers split_csv, trim and is_locale_tag. The parse
 * helper supplies the program name and bundles the return value, options and error, so that a test
 * lists only the user's arguments. The rejected lines also fix the order of the checks, because
 * some of them hold more than one fault.
 */
#include "frontend/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zenthra {
namespace {

struct Parsed {
  bool ok;
  RunOptions options;
  std::string error;
};

// Takes its arguments by value because it puts a program name in front, where argv[0] belongs.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "zenthra");
  // These pointers refer to the strings in args, so args must stay unchanged from the loop until
  // parse_args returns.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  Parsed p;
  p.ok = parse_args(static_cast<int>(argv.size()), argv.data(), p.options, p.error);
  return p;
}

TEST(ParseArgs, DefaultsFromThreePositionals) {
  Parsed p = parse({"client", "4.3.4", "out"});
  ASSERT_TRUE(p.ok) << p.error;
  // Only three fields are set; the rest of the record is expected to stay as RunOptions starts
  // out.
  RunOptions expected;
  expected.locales = {"enUS"};
  expected.version = "4.3.4";
  expected.outDir = "out";
  EXPECT_EQ(p.options, expected);
}

TEST(ParseArgs, FlagsMayStandAnywhereAndTheLastOneWins) {
  Parsed p = parse({"--yes", "out", "--region", "NA", "client", "5.4.8", "--realmlist", "a b\"c",
                    "--tfil", "--yes", "--no-cinematics", "--cinematics", "--locale", "deDE"});
  ASSERT_FALSE(p.ok);  // "out" is the mode word
  EXPECT_EQ(p.error, "unknown mode 'out' (want client, data, or locale)");

  // Once the flags and their values are taken out, "locale", "5.4.8" and "dir" remain as the three
  // positionals, in that order.
  p = parse({"--yes", "locale", "--region", "NA", "5.4.8", "--realmlist", "a b\"c", "--tfil",
             "--yes", "--no-cinematics", "--cinematics", "--locale", "deDE", "dir"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.mode, RunMode::locale);
  EXPECT_EQ(p.options.version, "5.4.8");
  EXPECT_EQ(p.options.outDir, "dir");
  EXPECT_EQ(p.options.region, "NA");
  EXPECT_EQ(p.options.realmlist, "a b\"c");
  EXPECT_EQ(p.options.tfil, "--yes");  // a value flag takes the next argument whatever it is
  EXPECT_TRUE(p.options.assumeYes);    // from the first argument only
  EXPECT_TRUE(p.options.cinematics);
  EXPECT_EQ(p.options.locales, std::vector<std::string>{"deDE"});

  // The opposite order of the two flags, so the result above cannot come from one of them simply
  // outranking the other.
  p = parse({"data", "--cinematics", "--no-cinematics", "4.3.4", "o"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.options.mode, RunMode::data);
  EXPECT_FALSE(p.options.cinematics);
}

TEST(ParseArgs, LocaleValues) {
  struct Case {
    std::string value;
    std::vector<std::string> locales;
  } cases[] = {
      {"all", {}},        {"", {}},
      {",,,", {}},        {"enUS,,deDE", {"enUS", "deDE"}},
      {"ENUS", {"ENUS"}}, {"zhCN,zhTW", {"zhCN", "zhTW"}},
  };
  // "all" and values without any token both give an empty list, which replaces the enUS default.
  // Empty tokens are dropped and the letter case is kept as typed.
  for (const Case& c : cases) {
    Parsed p = parse({"client", "5.4.8", "out", "--locale", c.value});
    ASSERT_TRUE(p.ok) << c.value << ": " << p.error;
    EXPECT_EQ(p.options.locales, c.locales) << c.value;
  }
}

TEST(ParseArgs, RejectedCommandLines) {
  // Flag faults come first, then the positional count, the mode word and the output folder. "-x"
  // is no flag but a fourth positional, hence the count message. "ALL" fails as a three-letter tag
  // because only lower-case "all" is special, and " deDE" fails because tokens are not trimmed.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{}, "expected: <mode> <version> <outDir>"},
      {{"client", "4.3.4"}, "expected: <mode> <version> <outDir>"},
      {{"client", "4.3.4", "out", "-x"}, "expected: <mode> <version> <outDir>"},
      {{"client", "4.3.4", "out", "--tfil"}, "flag --tfil requires a value"},
      {{"--locale"}, "flag --locale requires a value"},
      {{"client", "4.3.4", "out", "--locale", "ALL"},
       "--locale token 'ALL' is not a valid 4-letter locale tag (e.g. enUS)"},
      {{"client", "4.3.4", "out", "--locale", "enUS, deDE"},
       "--locale token ' deDE' is not a valid 4-letter locale tag (e.g. enUS)"},
      {{"client", "4.3.4", "out", "--region", "eu"}, "--region must be EU or NA (got 'eu')"},
      {{"client", "4.3.4", "out", "--"}, "unknown flag '--'"},
      {{"client", "4.3.4", "out", "--Yes"}, "unknown flag '--Yes'"},
      {{"--help"}, "unknown flag '--help'"},
      // A flag's own fault is reported before the positional count is known.
      {{"--region", "XX"}, "--region must be EU or NA (got 'XX')"},
      {{"Client", "4.3.4", "out"}, "unknown mode 'Client' (want client, data, or locale)"},
      // An unset variable in a script: the root would become the output folder.
      {{"client", "4.3.4", ""}, "output folder must not be empty"},
      {{"", "4.3.4", ""}, "unknown mode '' (want client, data, or locale)"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, c.error);
  }
}

// A flag needs two dashes, so "-" can name the output folder. An empty version still fills its
// position.
TEST(ParseArgs, LoneDashAndEmptyArgumentsArePositionals) {
  Parsed p = parse({"client", "", "-"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.version, "");
  EXPECT_EQ(p.options.outDir, "-");
  EXPECT_TRUE(parse({"client", "9.9.9", "out"}).ok);  // the version is checked later
}

TEST(TextHelpers, SplitTrimAndLocaleTag) {
  // The commas cut five pieces: "a", " b", "", "c" and "". The two empty ones are dropped, while
  // the space before b stays.
  EXPECT_EQ(split_csv("a, b,,c,"), (std::vector<std::string>{"a", " b", "c"}));
  EXPECT_TRUE(split_csv("").empty());
  EXPECT_EQ(trim(" \t\r\nab c\n "), "ab c");
  EXPECT_EQ(trim(" \t\r\n"), "");
  // The check covers four ASCII letters in any case, not whether such a locale exists.
  for (const char* good : {"enUS", "ENUS", "enus"}) EXPECT_TRUE(is_locale_tag(good)) << good;
  for (const char* bad : {"en-U", "enU", "enUSx", "", "en1S"})
    EXPECT_FALSE(is_locale_tag(bad)) << bad;
}

}  // namespace
}  // namespace zenthra
