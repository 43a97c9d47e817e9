/*
 * Asks questions over a pair of streams and turns typed lines into results. The prompts share one
 * path: write the text, let read_answer flush and read a line, trim and lower-case it, then
 * compare. ask_menu is a thin layer that fills a NumberedMenu for ask_numbered, which does the
 * looping and matching. The loops end on an accepted answer or on a failed read.
 */
#include "frontend/prompts.h"

#include <cctype>
#include <charconv>
#include <istream>
#include <ostream>

#include "frontend/options.h"

namespace zenthra {

std::string to_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    // tolower takes an unsigned char value; a plain char above 0x7F would be negative.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lowered;
}

bool parse_int(std::string_view text, std::int32_t& value) {
  if (text.empty()) return false;
  // The digit test comes first because from_chars would accept a leading minus sign.
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  std::int32_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, 10);
  // After the digit test, what can still fail is the range: "2147483648" is one too large. Parsing
  // into a local keeps value unchanged then.
  if (error != std::errc() || end != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

bool read_answer(std::istream& in, std::ostream& out, std::string& line) {
  out.flush();
  return static_cast<bool>(std::getline(in, line));
}

PromptResult ask_numbered(std::istream& in, std::ostream& out, const NumberedMenu& menu,
                          int& index) {
  // With three options, extra letter "A" and Back allowed, the prompt reads "Select [1-3, A, B,
  // X]: " and the complaint ends in "3, A, B, or X."
  const std::string count = std::to_string(menu.options.size());
  const std::string extra = menu.extraLetter.empty() ? "" : ", " + menu.extraLetter;
  const std::string choices = extra + (menu.allowBack ? ", B, X" : ", X");
  const std::string complaint = extra + (menu.allowBack ? ", B, or X.\n" : ", or X.\n");
  for (;;) {
    out << menu.title << "\n";
    for (std::size_t i = 0; i < menu.options.size(); ++i) {
      out << "  [" << (i + 1) << "] " << menu.options[i] << "\n";
    }
    if (!menu.extraLetter.empty())
      out << "  [" << menu.extraLetter << "] " << menu.extraLabel << "\n";
    if (menu.allowBack) out << "  [B] Back\n";
    out << "  [X] Exit\n";
    out << "Select [1-" << count << choices << "]: ";

    std::string line;
    if (!read_answer(in, out, line)) return PromptResult::Exit;
    const std::string answer = to_lower(trim(line));
    // Exit and Back are matched before extraAnswers, so an extra answer "x", or "b" while Back is
    // allowed, would not be reached.
    if (answer == "x") return PromptResult::Exit;
    if (menu.allowBack && answer == "b") return PromptResult::Back;
    // The answer is already lower-cased, so these words must be in lower case to match.
    for (const std::string& word : menu.extraAnswers) {
      if (answer == word) {
        index = -1;
        return PromptResult::Selected;
      }
    }
    std::int32_t n = 0;
    // Testing n >= 1 first refuses "0" and keeps the subtraction below from giving -1, the index
    // reserved for the extra choice. "03" passes and gives index 2.
    if (parse_int(answer, n) && n >= 1 && static_cast<std::size_t>(n) <= menu.options.size()) {
      index = n - 1;
      return PromptResult::Selected;
    }
    out << menu.invalidPrefix << count << complaint;
  }
}

PromptResult ask_menu(std::istream& in, std::ostream& out, const std::string& title,
                      const std::vector<std::string>& options, bool allowBack, int& index) {
  // The extra fields stay empty, so a selection made here has an index from 0 up and callers can
  // use it directly on their option list.
  NumberedMenu menu;
  menu.title = title;
  menu.options = options;
  menu.allowBack = allowBack;
  menu.invalidPrefix = "Please enter a number between 1 and ";
  return ask_numbered(in, out, menu, index);
}

bool ask_yes_no(std::istream& in, std::ostream& out, const std::string& question) {
  for (;;) {
    out << question << " [y/n]: ";
    std::string line;
    // Leaving here is what ends the loop once input is gone; asking again would fail the same way
    // without end.
    if (!read_answer(in, out, line)) return false;
    const std::string answer = to_lower(trim(line));
    if (answer == "y" || answer == "yes") return true;
    if (answer == "n" || answer == "no") return false;
    out << "Please enter 'y' or 'n'.\n";
  }
}

PromptResult ask_output_folder(std::istream& in, std::ostream& out, const std::string& defaultName,
                               bool allowBack, std::string& folder) {
  out << "Output folder [" << defaultName << "] (";
  if (allowBack) out << "B=back, ";
  out << "X=exit): ";

  std::string line;
  if (!read_answer(in, out, line)) return PromptResult::Exit;
  const std::string trimmed = trim(line);
  if (trimmed.empty()) {
    folder = defaultName;
    return PromptResult::Selected;
  }
  // The lower-cased copy serves just to spot the letters. A folder really named "x" has to be
  // typed another way, such as "./x".
  const std::string answer = to_lower(trimmed);
  if (answer == "x") return PromptResult::Exit;
  if (allowBack && answer == "b") return PromptResult::Back;
  folder = trimmed;
  return PromptResult::Selected;
}

}  // namespace zenthra
