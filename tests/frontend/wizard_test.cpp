/*
 * Plays scripted answers through run_wizard, one input line per prompt, and checks the resulting
 * RunOptions together with the screens shown. The steps run in the order mode, version, locale,
 * region and output folder; Back returns one step, and Exit first asks for confirmation. Harness
 * supplies the banner and the locale list and records their use, which is how the tests follow the
 * route through the steps. The remaining tests call the single menus, the folder naming, the
 * restart question and the banner directly. To change a script, trace it screen by screen, because
 * one added or removed line shifts the meaning of those after it.
 */
#include "frontend/wizard.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "build_config.h"

namespace zenthra {
namespace {

// No prompt contains this text, so it can serve as the separator between screens.
constexpr char kBannerMark[] = "<BANNER>\n";

// Runs the wizard over `input` with a banner that leaves a mark in the output and a
// locale source that records every version it is asked for.
struct Harness {
  // What the locale source returns; a test may replace it before calling run.
  std::vector<std::string> locales = {"enUS", "deDE"};
  // This list and bannerCalls add up over repeated runs, while output is replaced, so the tests
  // use a new Harness for each run they count.
  std::vector<std::string> localeCalls;
  int bannerCalls = 0;
  std::string output;
  // False once a read has touched the end of the input, even if that read still delivered an
  // answer.
  bool inputLeftGood = false;

  // Both callbacks capture this, so what they record can be read from the harness after the wizard
  // returns.
  RunOptions run(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    const RunOptions options = run_wizard(
        in, out,
        [this](const std::string& version) {
          localeCalls.push_back(version);
          return locales;
        },
        [this](std::ostream& o) {
          ++bannerCalls;
          o << kBannerMark;
        });
    output = out.str();
    inputLeftGood = in.good();
    return options;
  }

  // The screens in the order shown: the text after each banner up to the first ':'.
  std::vector<std::string> screens() const {
    // For example, "<BANNER>\nLocale:\n  [1] enUS..." gives "Locale". A banner with nothing below
    // it gives an empty name, which is how a step that was passed over shows up.
    std::vector<std::string> names;
    std::size_t at = output.find(kBannerMark);
    while (at != std::string::npos) {
      // sizeof also counts the terminating zero, so one is taken off: 10 - 1 = 9 characters for
      // the mark.
      const std::size_t start = at + sizeof(kBannerMark) - 1;
      const std::size_t next = output.find(kBannerMark, start);
      // After the last banner there is no next mark, and npos as the length takes the rest of the
      // output.
      const std::string chunk =
          output.substr(start, next == std::string::npos ? next : next - start);
      names.push_back(chunk.substr(0, chunk.find(':')));
      at = next;
    }
    return names;
  }
};

const std::string kMode = "Generation mode";
const std::string kVersion = "Client version";
const std::string kLocale = "Locale";
const std::string kRegion = "CDN region to download from";
// Expects the Back hint in each case, because the folder step has steps before it.
std::string folder(const std::string& name) {
  return "Output folder [" + name + "] (B=back, X=exit)";
}

TEST(RunWizard, FullRunFillsTheRecord) {
  Harness h;
  // Client, 4.3.4, deDE, NA, then an empty line that accepts the suggested folder.
  const RunOptions options = h.run("1\n1\n2\n2\n\n");
  RunOptions expected;
  expected.mode = RunMode::client;
  expected.version = "4.3.4";
  expected.locales = {"deDE"};
  expected.region = "NA";
  expected.outDir = "WoW-4.3.4-15595-deDE";
  EXPECT_EQ(options, expected);  // tfil, realmlist, cinematics, assumeYes keep the defaults
  EXPECT_FALSE(options.cancelled);
  EXPECT_EQ(h.screens(), (std::vector<std::string>{kMode, kVersion, kLocale, kRegion,
                                                   folder("WoW-4.3.4-15595-deDE")}));
  // One banner for each of the five screens.
  EXPECT_EQ(h.bannerCalls, 5);
  EXPECT_EQ(h.localeCalls, std::vector<std::string>{"4.3.4"});
}

TEST(RunWizard, ScreensAreTheExactMenus) {
  Harness h;
  // Locale mode, 5.4.8, all locales, EU, then a typed folder. The suggestion in the last prompt
  // comes from the earlier answers, so it does not depend on what is typed there.
  h.run("3\n2\na\n1\nD:\\WoW \n");
  // The first menu has no Back entry since nothing comes before it; the later screens do.
  const std::string expected = std::string(kBannerMark) +
                               "Generation mode:\n"
                               "  [1] Full client (entire client + Data/ + your locale's "
                               "cinematics)\n"
                               "  [2] Data only\n"
                               "  [3] Locale(s) only\n"
                               "  [X] Exit\n"
                               "Select [1-3, X]: " +
                               kBannerMark +
                               "Client version:\n"
                               "  [1] 4.3.4 (15595)\n"
                               "  [2] 5.4.8 (18414)\n"
                               "  [B] Back\n"
                               "  [X] Exit\n"
                               "Select [1-2, B, X]: " +
                               kBannerMark +
                               "Locale:\n"
                               "  [1] enUS\n"
                               "  [2] deDE\n"
                               "  [A] All locales\n"
                               "  [B] Back\n"
                               "  [X] Exit\n"
                               "Select [1-2, A, B, X]: " +
                               kBannerMark +
                               "CDN region to download from:\n"
                               "  [1] EU\n"
                               "  [2] NA\n"
                               "  [B] Back\n"
                               "  [X] Exit\n"
                               "Select [1-2, B, X]: " +
                               kBannerMark +
                               "Output folder [WoW-5.4.8-18414-all] (B=back, X=exit): ";
  EXPECT_EQ(h.output, expected);
}

TEST(RunWizard, BackWalksStepsAndRefetchesLocales) {
  Harness h;
  // locale: back; version: 5.4.8; locale: enUS; region: EU; folder: back; region: back;
  // locale: all; region: NA; folder: default.
  const RunOptions options = h.run("1\n1\nb\n2\n1\n1\nb\nb\nA\n2\n\n");
  EXPECT_FALSE(options.cancelled);
  EXPECT_EQ(options.version, "5.4.8");
  EXPECT_TRUE(options.locales.empty());
  EXPECT_EQ(options.region, "NA");
  // The suggestion follows the latest answers: it ended in enUS on the first visit to this step
  // and ends in all on the second.
  EXPECT_EQ(options.outDir, "WoW-5.4.8-18414-all");
  EXPECT_EQ(h.screens(),
            (std::vector<std::string>{kMode, kVersion, kLocale, kVersion, kLocale, kRegion,
                                      folder("WoW-5.4.8-18414-enUS"), kRegion, kLocale, kRegion,
                                      folder("WoW-5.4.8-18414-all")}));
  // The list is fetched on each entry to the locale step. The second 5.4.8 comes from stepping
  // back from the region screen, although the version had not changed.
  EXPECT_EQ(h.localeCalls, (std::vector<std::string>{"4.3.4", "5.4.8", "5.4.8"}));
}

TEST(RunWizard, ExitDeclinedShowsTheSameStepAgain) {
  Harness h;
  // Exit is declined on the mode, version and folder screens, in different spellings. Each refusal
  // uses up two lines, the x and the no, and then the same screen reads the next line.
  const RunOptions options = h.run("x\nn\n1\nX\nno\n1\n1\n1\n x \nN\n\n");
  EXPECT_FALSE(options.cancelled);
  EXPECT_EQ(options.outDir, "WoW-4.3.4-15595-enUS");
  EXPECT_EQ(h.screens(), (std::vector<std::string>{kMode, kMode, kVersion, kVersion, kLocale,
                                                   kRegion, folder("WoW-4.3.4-15595-enUS"),
                                                   folder("WoW-4.3.4-15595-enUS")}));
  // The declined exits happened on other steps, so the locale step was entered just once.
  EXPECT_EQ(h.localeCalls.size(), 1u);
  // The question follows the prompt it interrupts, before the next banner.
  EXPECT_EQ(h.output.substr(0, h.output.find(kBannerMark, 1)),
            std::string(kBannerMark) +
                "Generation mode:\n"
                "  [1] Full client (entire client + Data/ + your locale's cinematics)\n"
                "  [2] Data only\n"
                "  [3] Locale(s) only\n"
                "  [X] Exit\n"
                "Select [1-3, X]: Exit without rebuilding? [y/n]: ");
}

TEST(RunWizard, ExitConfirmedCancelsOnEveryStep) {
  // Each script goes one step further than the one before it and then leaves, so the five together
  // cover the five steps.
  const char* const inputs[] = {"x\ny\n", "1\nx\ny\n", "1\n1\nx\nyes\n", "1\n1\n1\nX\nY\n",
                                "1\n1\n1\n1\nx\ny\n"};
  int expectedBanners = 1;
  for (const char* input : inputs) {
    Harness h;
    const RunOptions options = h.run(input);
    EXPECT_TRUE(options.cancelled) << input;
    // The count rises by one per script, from 1 to 5. The confirmation question adds no banner of
    // its own.
    EXPECT_EQ(h.bannerCalls, expectedBanners++) << input;
    EXPECT_TRUE(h.output.ends_with("Exit without rebuilding? [y/n]: ")) << input;
    EXPECT_TRUE(h.inputLeftGood) << input;  // left on the answer, not on end of input
  }
}

TEST(RunWizard, EndOfInputCancelsWithoutTheQuestion) {
  // Two scripts end in an x without a line feed. Reading it also reaches the end of the input, so
  // no answer to the question could follow and the wizard cancels without asking.
  const char* const inputs[] = {"",          "1\n", "1\n1\n",          "1\n1\n1\n", "1\n1\n1\n1\n",
                                "1\n1\n9\n", "x",   "1\n1\n1\nb\n1\nx"};
  for (const char* input : inputs) {
    Harness h;
    const RunOptions options = h.run(input);
    EXPECT_TRUE(options.cancelled) << input;
    EXPECT_EQ(h.output.find("Exit without rebuilding?"), std::string::npos) << input;
  }
  // A declined exit followed by end of input also ends at once.
  Harness h;
  // The no brings the mode screen back, and that screen then finds no more input.
  EXPECT_TRUE(h.run("x\nn\n").cancelled);
  EXPECT_EQ(h.screens(), (std::vector<std::string>{kMode, kMode}));
}

TEST(RunWizard, DataModeSkipsTheLocaleStepBothWays) {
  Harness h;
  // data; version 4.3.4; region: back; version 5.4.8; region EU; folder: back; region NA;
  // folder: default.
  const RunOptions options = h.run("2\n1\nb\n2\n1\nb\n2\n\n");
  EXPECT_FALSE(options.cancelled);
  EXPECT_EQ(options.mode, RunMode::data);
  EXPECT_EQ(options.version, "5.4.8");
  EXPECT_TRUE(options.locales.empty());
  EXPECT_EQ(options.region, "NA");
  // The name has no locale part, since data mode has no locale choice to put there.
  EXPECT_EQ(options.outDir, "WoW-5.4.8-18414");
  EXPECT_EQ(h.screens(), (std::vector<std::string>{kMode, kVersion, kRegion, kVersion, kRegion,
                                                   folder("WoW-5.4.8-18414"), kRegion,
                                                   folder("WoW-5.4.8-18414")}));
  // With the step skipped, the locale source is not called even once.
  EXPECT_TRUE(h.localeCalls.empty());
}

TEST(RunWizard, ChoosingDataOnlyDropsEarlierLocales) {
  Harness h;
  // client; 4.3.4; deDE; region: back; locale: back; version: back; mode: data; 4.3.4; EU.
  const RunOptions options = h.run("1\n1\n2\nb\nb\nb\n2\n1\n1\n\n");
  EXPECT_FALSE(options.cancelled);
  EXPECT_EQ(options.mode, RunMode::data);
  // deDE was chosen on the way forward; it must not survive the change of mode and reach the
  // result.
  EXPECT_TRUE(options.locales.empty());
  EXPECT_EQ(options.outDir, "WoW-4.3.4-15595");
}

TEST(RunWizard, EmptyLocaleListIsPassedOver) {
  Harness h;
  h.locales = {};
  // Back from the region screen lands on the locale step, which passes straight on.
  const RunOptions options = h.run("1\n2\nb\nb\n1\n\n");
  EXPECT_FALSE(options.cancelled);
  EXPECT_TRUE(options.locales.empty());
  EXPECT_EQ(options.outDir, "WoW-5.4.8-18414-all");
  // Each empty name is a banner with no text below it: the step still draws the banner, but has no
  // menu to show.
  EXPECT_EQ(h.screens(), (std::vector<std::string>{kMode, kVersion, "", kRegion, "", kRegion, "",
                                                   kRegion, folder("WoW-5.4.8-18414-all")}));
  // The source is asked anew on each of the three entries, even though it returned nothing the
  // time before.
  EXPECT_EQ(h.localeCalls, (std::vector<std::string>{"5.4.8", "5.4.8", "5.4.8"}));
}

// Checks that run_wizard lets an exception from the locale source reach its caller with the
// message intact. It uses its own streams because the source in Harness does not throw.
TEST(RunWizard, LocaleSourceErrorsPassThrough) {
  std::istringstream in("1\n2\n");
  std::ostringstream out;
  const LocalesForVersion failing = [](const std::string& version) -> std::vector<std::string> {
    throw std::runtime_error("unknown version '" + version + "'");
  };
  try {
    run_wizard(in, out, failing, nullptr);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "unknown version '5.4.8'");
  }
}

TEST(RunWizard, NoBannerWhenTheCallbackIsEmpty) {
  // Data mode, 4.3.4, EU, then a typed folder. Data mode is what allows the empty locale source
  // here, as the step that would call it is skipped.
  std::istringstream in("2\n1\n1\nout\n");
  std::ostringstream out;
  const RunOptions options = run_wizard(in, out, nullptr, nullptr);
  EXPECT_EQ(options.outDir, "out");
  EXPECT_TRUE(out.str().starts_with("Generation mode:\n"));
}

TEST(AskLocale, ExactMenuWithoutBackAndItsMessage) {
  // The 0 is refused and repeats the menu, then "all" works like A.
  std::istringstream in("0\nall\n");
  std::ostringstream out;
  // A locale outside the offered list, so a cleared list can be told from an untouched one.
  std::vector<std::string> locales = {"frFR"};
  EXPECT_EQ(ask_locale(in, out, {"enUS", "deDE", "esES"}, false, locales), PromptResult::Selected);
  EXPECT_TRUE(locales.empty());
  const std::string screen =
      "Locale:\n"
      "  [1] enUS\n"
      "  [2] deDE\n"
      "  [3] esES\n"
      "  [A] All locales\n"
      "  [X] Exit\n"
      "Select [1-3, A, X]: ";
  EXPECT_EQ(out.str(), screen + "Please enter a number 1-3, A, or X.\n" + screen);
}

TEST(AskLocale, Answers) {
  struct Case {
    const char* input;
    bool allowBack;
    PromptResult result;
    std::vector<std::string> locales;
    bool complained;
  };
  const std::vector<std::string> unchanged = {"frFR"};
  // With two locales on offer, 3 is out of range. Locales are picked by number only, so typing
  // enUS is refused, as are an empty line and "al". A number replaces the earlier list instead of
  // adding to it.
  const Case cases[] = {
      {"2\n", true, PromptResult::Selected, {"deDE"}, false},
      {" 01 \n", false, PromptResult::Selected, {"enUS"}, false},
      {"A\n", true, PromptResult::Selected, {}, false},
      {" ALL \n", true, PromptResult::Selected, {}, false},
      {"b\n", true, PromptResult::Back, unchanged, false},
      {"b\nx\n", false, PromptResult::Exit, unchanged, true},
      {"X\n", true, PromptResult::Exit, unchanged, false},
      {"3\n\nenUS\nal\n1\n", true, PromptResult::Selected, {"enUS"}, true},
      {"", true, PromptResult::Exit, unchanged, false},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.input);
    std::ostringstream out;
    std::vector<std::string> locales = unchanged;
    EXPECT_EQ(ask_locale(in, out, {"enUS", "deDE"}, c.allowBack, locales), c.result) << c.input;
    EXPECT_EQ(locales, c.locales) << c.input;
    // The range is written 1-2 here, while the general menu says "between 1 and 2", and Back is
    // named only when it is offered.
    const std::string message = c.allowBack ? "Please enter a number 1-2, A, B, or X.\n"
                                            : "Please enter a number 1-2, A, or X.\n";
    EXPECT_EQ(out.str().find(message) != std::string::npos, c.complained) << c.input;
  }
}

// With nothing to choose from, the call acts as if all locales had been picked. It must leave the
// input line unread, or the next prompt would lose its answer.
TEST(AskLocale, EmptyListSelectsAllSilently) {
  std::istringstream in("1\n");
  std::ostringstream out;
  std::vector<std::string> locales = {"enUS"};
  EXPECT_EQ(ask_locale(in, out, {}, true, locales), PromptResult::Selected);
  EXPECT_TRUE(locales.empty());
  EXPECT_EQ(out.str(), "");
  std::string untouched;
  EXPECT_TRUE(std::getline(in, untouched));
  EXPECT_EQ(untouched, "1");
}

TEST(WizardMenus, FillTheirFieldOnlyOnSelected) {
  // One stream feeds the five calls in turn: data, Back, NA, Exit, 4.3.4. Each call must take
  // exactly one line for the next to get the right answer.
  std::istringstream in("2\nb\n2\nx\n1\n");
  std::ostringstream out;
  RunMode mode = RunMode::client;
  EXPECT_EQ(ask_mode(in, out, true, mode), PromptResult::Selected);
  EXPECT_EQ(mode, RunMode::data);
  EXPECT_EQ(ask_mode(in, out, true, mode), PromptResult::Back);
  EXPECT_EQ(mode, RunMode::data);
  std::string region = "EU";
  EXPECT_EQ(ask_region(in, out, false, region), PromptResult::Selected);
  EXPECT_EQ(region, "NA");
  std::string version = "keep";
  EXPECT_EQ(ask_version(in, out, false, version), PromptResult::Exit);
  EXPECT_EQ(version, "keep");
  EXPECT_EQ(ask_version(in, out, false, version), PromptResult::Selected);
  EXPECT_EQ(version, "4.3.4");
}

// Data mode ignores the locales it is given. In the other modes an empty list becomes "all", and
// several locales are joined with dashes in list order. An empty build is accepted and leaves its
// dash at the end.
TEST(DefaultOutputFolder, Names) {
  EXPECT_EQ(default_output_folder("4.3.4", "15595", RunMode::data, {}), "WoW-4.3.4-15595");
  EXPECT_EQ(default_output_folder("4.3.4", "15595", RunMode::data, {"enUS"}), "WoW-4.3.4-15595");
  EXPECT_EQ(default_output_folder("5.4.8", "18414", RunMode::client, {}), "WoW-5.4.8-18414-all");
  EXPECT_EQ(default_output_folder("5.4.8", "18414", RunMode::locale, {}), "WoW-5.4.8-18414-all");
  EXPECT_EQ(default_output_folder("4.3.4", "15595", RunMode::client, {"enUS"}),
            "WoW-4.3.4-15595-enUS");
  EXPECT_EQ(default_output_folder("4.3.4", "15595", RunMode::locale, {"enUS", "deDE"}),
            "WoW-4.3.4-15595-enUS-deDE");
  EXPECT_EQ(default_output_folder("9.9.9", "", RunMode::data, {}), "WoW-9.9.9-");
}

// Only the full version text matches, so "5.4" does not find 5.4.8. An unknown version gives an
// empty string instead of an error.
TEST(VersionTable, Builds) {
  EXPECT_EQ(build_for_version("4.3.4"), "15595");
  EXPECT_EQ(build_for_version("5.4.8"), "18414");
  EXPECT_EQ(build_for_version("5.4"), "");
  EXPECT_EQ(build_for_version(""), "");
}

TEST(AskRestart, NonInteractiveSaysNothing) {
  std::istringstream in("y\n");
  std::ostringstream out;
  int banners = 0;
  EXPECT_FALSE(ask_restart(in, out, false, "dir", [&](std::ostream&) { ++banners; }));
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(banners, 0);
  // The position is still at the start, so the waiting "y" was not read and could not have
  // influenced the false.
  EXPECT_EQ(in.tellg(), 0);
}

// True means starting fresh, false means resuming. End of input counts as no, so a session without
// an answer resumes the earlier download. The unclear "what" repeats the question but not the
// banner, which is why one banner is expected in each case.
TEST(AskRestart, InteractiveAsksAfterTheBanner) {
  struct Case {
    const char* input;
    bool fresh;
  };
  const Case cases[] = {{"y\n", true}, {"No\n", false}, {"", false}, {"what\nYES\n", true}};
  for (const Case& c : cases) {
    std::istringstream in(c.input);
    std::ostringstream out;
    int banners = 0;
    const bool fresh = ask_restart(in, out, true, "My WoW", [&](std::ostream& o) {
      ++banners;
      o << kBannerMark;
    });
    EXPECT_EQ(fresh, c.fresh) << c.input;
    EXPECT_EQ(banners, 1);
    EXPECT_TRUE(out.str().starts_with(
        std::string(kBannerMark) +
        "A previous download for 'My WoW' was found. Start fresh (re-download everything) "
        "instead of resuming? [y/n]: "))
        << out.str();
  }
}

// Splits on line feeds without adding an empty line for a final one: "a\n\n" gives "a" and "".
// Empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      // The mark makes a missing final line feed visible, as the marked line no longer equals the
      // expected text.
      lines.push_back(text.substr(start) + "<no newline>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(PrintBanner, LayoutAndNothingElse) {
  std::ostringstream out;
  print_banner(out);
  const std::string text = out.str();
  for (char c : text) {
    // Bytes above 0x7F fail this whether char is signed or not: as negatives they fall below 0x20,
    // as positives they lie beyond 0x7F.
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << static_cast<int>(c);
  }
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 10u) << text;
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], " For help and support please visit:");
  // Both addresses come from the build constants, so changing them there needs no change here.
  EXPECT_EQ(lines[7], std::string(" Website: ") + build::kWebsiteUrl);
  EXPECT_EQ(lines[8], std::string("    Repo: ") + build::kRepoUrl);
  EXPECT_EQ(lines[9], "");

  struct Right {
    std::size_t line;
    std::size_t column;  // zero-based
    const char* text;
  };
  const Right rights[] = {{2, 39, "Zenthra"},
                          {3, 39, "byte-identical 4.3.4 / 5.4.8 clients"},
                          {4, 40, "from Blizzard's live CDN"}};
  for (const Right& r : rights) {
    // Fatal because substr throws when the start lies beyond the end of the line.
    ASSERT_GE(lines[r.line].size(), r.column) << lines[r.line];
    EXPECT_EQ(lines[r.line].substr(r.column), r.text);
    // The logo ends before the text, with space between them.
    const std::string logo = lines[r.line].substr(0, r.column);
    const std::size_t last = logo.find_last_not_of(' ');
    // Needed before the sum below: npos + 2 wraps around to 1, and a missing logo would then pass.
    ASSERT_NE(last, std::string::npos);
    // Demands at least two spaces. For column 39 the logo may end at column 36 at the latest,
    // which leaves 37 and 38 blank.
    EXPECT_LT(last + 2, r.column) << logo;
  }
  // The logo itself: about 33 columns of block letters, no trailing space on line 1.
  for (std::size_t i = 1; i <= 4; ++i) {
    const std::string logo = i == 1 ? lines[1] : lines[i].substr(0, i == 4 ? 40 : 39);
    // Adding one turns the last used column into a width. A blank line gives npos + 1 = 0 and
    // fails the lower limit.
    const std::size_t width = logo.find_last_not_of(' ') + 1;
    EXPECT_GE(width, 28u) << logo;
    EXPECT_LE(width, 37u) << logo;
  }
  EXPECT_NE(lines[1].back(), ' ');
}

}  // namespace
}  // namespace zenthra
