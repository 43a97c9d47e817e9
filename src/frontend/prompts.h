// Line-oriented console prompts: a numbered menu, a yes/no question and the output-folder
// prompt with a default.
//
// Every prompt reads whole lines with std::getline from `in` and writes only to `out`; it
// never clears the screen. An answer is the line trimmed (space, tab, CR, LF) and
// lower-cased; only ask_output_folder keeps the case of the folder it stores. A line that
// cannot be read (end of input or a stream error) is "end of input": a menu or the folder
// prompt then returns Exit, ask_yes_no returns false, and nothing more is written.
// Invalid answers get a one-line message and the prompt asks again; no prompt throws.
// Out-parameters are written only on PromptResult::Selected.
//
// Source: prompts.cpp. Test: tests/frontend/prompts_test.cpp.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace zenthra {

enum class PromptResult : std::int32_t { Selected = 0, Back = 1, Exit = 2 };

// Each byte through the C library's tolower (ASCII letters only in the "C" locale).
std::string to_lower(std::string_view text);

// A non-empty run of decimal digits only (no sign, space or point; leading zeros are
// fine) that fits a 32-bit signed integer. Anything else gives false and leaves value.
bool parse_int(std::string_view text, std::int32_t& value);

// Flushes `out` (a prompt has no newline), then reads one line. False at end of input or
// on a stream error; the last line of the input counts even without a final LF.
bool read_answer(std::istream& in, std::ostream& out, std::string& line);

// The numbered menu behind ask_menu and the wizard's locale menu: the title, the options
// numbered from 1, an optional extra lettered choice (the locale menu's "[A] All
// locales"), "[B] Back" when allowed, "[X] Exit", and the "Select [...]: " line. It
// repeats with `invalidPrefix` + count + the letters after an invalid answer. On
// Selected, index is the zero-based option, or -1 for the extra choice.
struct NumberedMenu {
  std::string title;
  std::vector<std::string> options;
  bool allowBack = false;
  std::string extraLetter;                // e.g. "A"; empty: no extra choice
  std::string extraLabel;                 // e.g. "All locales"
  std::vector<std::string> extraAnswers;  // cleaned answers that choose it, e.g. "a", "all"
  std::string invalidPrefix;              // e.g. "Please enter a number between 1 and "
};

PromptResult ask_numbered(std::istream& in, std::ostream& out, const NumberedMenu& menu,
                          int& index);

// The numbered single-choice menu:
//   <title>
//     [1] <option>        ... one per option
//     [B] Back            only when allowBack
//     [X] Exit
//   Select [1-<count>, B, X]:     ("Select [1-<count>, X]: " without Back)
// On Selected, index is the zero-based position of the choice. "x" gives Exit, "b" Back
// when allowed. Anything else writes "Please enter a number between 1 and <count>, B, or
// X.\n" (", or X.\n" without Back) and shows the whole menu again.
PromptResult ask_menu(std::istream& in, std::ostream& out, const std::string& title,
                      const std::vector<std::string>& options, bool allowBack, int& index);

// Writes question + " [y/n]: " until the answer is y, yes, n or no (any case); anything
// else writes "Please enter 'y' or 'n'.\n". True for yes; false for no or end of input.
bool ask_yes_no(std::istream& in, std::ostream& out, const std::string& question);

// Asks once: "Output folder [<defaultName>] (B=back, X=exit): " ("B=back, " only when
// allowBack). An empty answer takes defaultName. "x" exits, "b" goes back when allowed;
// any other answer is stored trimmed, its case kept, and is not checked in any way.
PromptResult ask_output_folder(std::istream& in, std::ostream& out, const std::string& defaultName,
                               bool allowBack, std::string& folder);

}  // namespace zenthra
