/*
 * Collects a run's settings interactively. run_wizard is a loop over numbered steps: each turn
 * calls one ask function, and its PromptResult decides whether to move on, go back or offer to
 * quit. One RunOptions lives through the whole loop, and the ask functions change their target
 * only on Selected, so going back keeps earlier choices until they are answered anew. Data mode
 * skips the locale step in both directions. The restart question and the banner can also be used
 * outside the loop.
 */
#include "frontend/wizard.h"

#include <cstdint>
#include <istream>
#include <ostream>

#include "build_config.h"
#include "platform/console.h"

namespace zenthra {

namespace {

// The numbers must stay consecutive and in asking order, because run_wizard moves by adding or
// subtracting one.
constexpr int kModeStep = 0;
constexpr int kVersionStep = 1;
constexpr int kLocaleStep = 2;
constexpr int kRegionStep = 3;
constexpr int kFolderStep = 4;

// "ZENTHRA" in block letters, one row per logo line of the banner.
constexpr const char* kLogo[4] = {
    " #### #### #  # #### #  # ###   ##",
    "   #  #    ## #  ##  #### #  # #  #",
    "  #   ###  # ##  ##  #  # ###  ####",
    " #### #### #  #  ##  #  # #  # #  #",
};

// The logo row padded with spaces so that `text` starts at zero-based column `column`.
std::string logo_line(const char* row, std::size_t column, const char* text) {
  std::string line(row);
  // The size test matters because resize would also cut a longer row; such a row is kept whole and
  // the text follows it directly.
  if (line.size() < column) line.resize(column, ' ');
  return line + text;
}

}  // namespace

// Needs an exact match and gives an empty string for an unknown version. A version chosen through
// ask_version is found, since it is copied from the same table.
std::string build_for_version(std::string_view version) {
  for (const WizardVersion& row : kWizardVersions) {
    if (row.version == version) return std::string(row.build);
  }
  return {};
}

PromptResult ask_mode(std::istream& in, std::ostream& out, bool allowBack, RunMode& mode) {
  static const std::vector<std::string> kOptions = {
      "Full client (entire client + Data/ + your locale's cinematics)", "Data only",
      "Locale(s) only"};
  // Runs parallel to kOptions: the menu index picks the mode at the same position, so both lists
  // must be changed together.
  static constexpr RunMode kModes[3] = {RunMode::client, RunMode::data, RunMode::locale};
  int index = 0;
  const PromptResult result = ask_menu(in, out, "Generation mode:", kOptions, allowBack, index);
  if (result == PromptResult::Selected) mode = kModes[index];
  return result;
}

PromptResult ask_version(std::istream& in, std::ostream& out, bool allowBack,
                         std::string& version) {
  std::vector<std::string> options;
  // Labels are added in table order, so the menu index is also the row index in kWizardVersions.
  // The label carries the build for display, while the stored value is the bare version.
  for (const WizardVersion& row : kWizardVersions) {
    options.push_back(std::string(row.version) + " (" + std::string(row.build) + ")");
  }
  int index = 0;
  const PromptResult result = ask_menu(in, out, "Client version:", options, allowBack, index);
  if (result == PromptResult::Selected) version = std::string(kWizardVersions[index].version);
  return result;
}

PromptResult ask_locale(std::istream& in, std::ostream& out,
                        const std::vector<std::string>& available, bool allowBack,
                        std::vector<std::string>& locales) {
  // With nothing to choose from, no question is written and the empty list, meaning all locales,
  // counts as the selection.
  if (available.empty()) {
    locales.clear();
    return PromptResult::Selected;
  }
  NumberedMenu menu;
  menu.title = "Locale:";
  menu.options = available;
  menu.allowBack = allowBack;
  menu.extraLetter = "A";
  menu.extraLabel = "All locales";
  menu.extraAnswers = {"a", "all"};
  menu.invalidPrefix = "Please enter a number 1-";
  int index = 0;
  const PromptResult result = ask_numbered(in, out, menu, index);
  if (result == PromptResult::Selected) {
    // The extra choice arrives as -1 and has to be caught before the cast, which would turn it
    // into a huge index.
    if (index < 0) {
      locales.clear();
    } else {
      locales = {available[static_cast<std::size_t>(index)]};
    }
  }
  return result;
}

PromptResult ask_region(std::istream& in, std::ostream& out, bool allowBack, std::string& region) {
  static const std::vector<std::string> kOptions = {"EU", "NA"};
  int index = 0;
  const PromptResult result =
      ask_menu(in, out, "CDN region to download from:", kOptions, allowBack, index);
  // The menu text itself is stored, so these labels must remain the values that RunOptions allows
  // for a region.
  if (result == PromptResult::Selected) region = kOptions[static_cast<std::size_t>(index)];
  return result;
}

std::string default_output_folder(const std::string& version, const std::string& build,
                                  RunMode mode, const std::vector<std::string>& locales) {
  // For version 4.3.4 and a build B, data mode gives "WoW-4.3.4-B". The other modes add the
  // locales in list order, as in "WoW-4.3.4-B-enUS-deDE", or "-all" for an empty list.
  std::string name = "WoW-" + version + "-" + build;
  if (mode == RunMode::data) return name;
  if (locales.empty()) return name + "-all";
  for (const std::string& tag : locales) name += "-" + tag;
  return name;
}

RunOptions run_wizard(std::istream& in, std::ostream& out,
                      const LocalesForVersion& localesForVersion, const BannerWriter& banner) {
  RunOptions options;
  int step = kModeStep;
  for (;;) {
    if (banner) banner(out);
    // Withholding Back on the first step keeps the step - 1 below from going under kModeStep.
    const bool allowBack = step != kModeStep;

    PromptResult result = PromptResult::Exit;
    switch (step) {
      case kModeStep:
        result = ask_mode(in, out, allowBack, options.mode);
        // A locale may remain from an earlier pass, for example after choosing client and enUS and
        // then going back to pick data. The locale step will not run again to replace it, so it is
        // dropped here.
        if (result == PromptResult::Selected && options.mode == RunMode::data) {
          options.locales.clear();
        }
        break;
      case kVersionStep:
        result = ask_version(in, out, allowBack, options.version);
        break;
      case kLocaleStep: {
        // Looked up on each visit, because the user may have gone back and picked another version.
        // Without a callback the list is empty and ask_locale selects all locales.
        const std::vector<std::string> available =
            localesForVersion ? localesForVersion(options.version) : std::vector<std::string>{};
        result = ask_locale(in, out, available, allowBack, options.locales);
        break;
      }
      case kRegionStep:
        result = ask_region(in, out, allowBack, options.region);
        break;
      default: {  // kFolderStep
        // Built from the current choices each time this step is shown, so the suggested name
        // follows any change made after going back.
        const std::string folder = default_output_folder(
            options.version, build_for_version(options.version), options.mode, options.locales);
        result = ask_output_folder(in, out, folder, allowBack, options.outDir);
        break;
      }
    }

    switch (result) {
      case PromptResult::Exit:
        // With input gone there is nobody to answer the question.
        if (!in.good() || ask_yes_no(in, out, "Exit without rebuilding?")) {
          options.cancelled = true;
          return options;
        }
        break;  // declined: the same step again
      case PromptResult::Back:
        // In data mode Back goes from step 3 to 1; otherwise it goes from 3 to 2. The Selected
        // case mirrors this with 1 to 3, and the two conditions have to stay in step.
        step = (step == kRegionStep && options.mode == RunMode::data) ? kVersionStep : step - 1;
        break;
      case PromptResult::Selected:
        if (step == kFolderStep) {
          options.cancelled = false;
          return options;
        }
        step = (step == kVersionStep && options.mode == RunMode::data) ? kRegionStep : step + 1;
        break;
    }
  }
}

bool ask_restart(std::istream& in, std::ostream& out, bool interactive, const std::string& outDir,
                 const BannerWriter& banner) {
  // A run without a user gets false, which means resume, before anything is drawn or read.
  if (!interactive) return false;
  if (banner) banner(out);
  return ask_yes_no(in, out,
                    "A previous download for '" + outDir +
                        "' was found. Start fresh (re-download everything) instead of resuming?");
}

void print_banner(std::ostream& out) {
  // clear_console leaves stdout flushed, so when `out` is std::cout the banner follows the
  // clear and never precedes it.
  clear_console();
  out << "\n";
  out << kLogo[0] << "\n";
  out << logo_line(kLogo[1], 39, "Zenthra") << "\n";
  out << logo_line(kLogo[2], 39, "byte-identical 4.3.4 / 5.4.8 clients") << "\n";
  out << logo_line(kLogo[3], 40, "from Blizzard's live CDN") << "\n";
  out << "\n";
  out << " For help and support please visit:\n";
  out << " Website: " << build::kWebsiteUrl << "\n";
  out << "    Repo: " << build::kRepoUrl << "\n";
  out << "\n";
  // Flushed here so that the banner appears even if no prompt follows to flush the stream.
  out.flush();
}

}  // namespace zenthra
