// The interactive wizard that fills RunOptions when the program starts without arguments,
// the banner above its screens, the proposed output folder and the restart question.
//
// run_wizard walks five screens, steps 0 to 4: mode, version, locale, region, output
// folder. Every pass over a step first calls `banner` (when set) with `out`, so a screen
// shown again after Back or a declined exit is redrawn on a cleared console; an invalid
// answer only repeats the menu below itself. Back is offered on every step but the first.
// Exit asks "Exit without rebuilding?" unless `in` is no longer good (end of input or an
// error): then the wizard returns at once with `cancelled` set, without a question. The
// locale step never shows in data mode; choosing "Data only" empties `locales`.
// `localesForVersion` is called each time the locale step runs (never cached); whatever it
// throws passes through; an empty callback offers no locales. The wizard only writes mode, version,
// locales, region, outDir and cancelled; every other field keeps the RunOptions default. It keeps
// no state between calls.
//
// Source: wizard.cpp. Test: tests/frontend/wizard_test.cpp.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/options.h"
#include "frontend/prompts.h"

namespace zenthra {

struct WizardVersion {
  std::string_view version;
  std::string_view build;
};

// The versions the wizard offers, in menu order.
inline constexpr WizardVersion kWizardVersions[2] = {{"4.3.4", "15595"}, {"5.4.8", "18414"}};

// The build of a version in kWizardVersions, or "" when it is not there.
std::string build_for_version(std::string_view version);

using LocalesForVersion = std::function<std::vector<std::string>(const std::string& version)>;
using BannerWriter = std::function<void(std::ostream& out)>;

RunOptions run_wizard(std::istream& in, std::ostream& out,
                      const LocalesForVersion& localesForVersion, const BannerWriter& banner);

// "Generation mode:": Full client / Data only / Locale(s) only -> client, data, locale.
PromptResult ask_mode(std::istream& in, std::ostream& out, bool allowBack, RunMode& mode);

// "Client version:" with one option per kWizardVersions row, "<version> (<build>)".
PromptResult ask_version(std::istream& in, std::ostream& out, bool allowBack, std::string& version);

// The locale menu: "Locale:", one numbered line per tag of `available`, then
// "  [A] All locales", Back when allowed, Exit; "Select [1-<count>, A, B, X]: ". A number
// sets `locales` to that one tag; "a" or "all" empties it (all locales). Other answers
// write "Please enter a number 1-<count>, A, B, or X.\n" (without ", B" when Back is not
// allowed) and ask again. With an empty `available` list it writes nothing, empties
// `locales` and returns Selected.
PromptResult ask_locale(std::istream& in, std::ostream& out,
                        const std::vector<std::string>& available, bool allowBack,
                        std::vector<std::string>& locales);

// "CDN region to download from:" with EU and NA.
PromptResult ask_region(std::istream& in, std::ostream& out, bool allowBack, std::string& region);

// "WoW-<version>-<build>", then for modes other than data "-all" when `locales` is empty,
// else "-" and the tags joined with "-". A relative name.
std::string default_output_folder(const std::string& version, const std::string& build,
                                  RunMode mode, const std::vector<std::string>& locales);

// False with no output when not interactive. Otherwise calls `banner` (when set) with
// `out` and asks whether to discard the previous download state for outDir; true means
// start fresh, false (also at end of input) means resume.
bool ask_restart(std::istream& in, std::ostream& out, bool interactive, const std::string& outDir,
                 const BannerWriter& banner);

// Clears the console (see console.h), then writes the banner to `out`: an empty line, a
// four-line block-letter logo with the program's name and purpose on its right, the
// help lines with build::kWebsiteUrl and build::kRepoUrl, and an empty line.
void print_banner(std::ostream& out);

}  // namespace zenthra
