/*
 * Drives the console prompts over string streams and checks the result, the value handed back and
 * the exact text shown. Each helper presets the output value to something no answer gives, so a
 * test can tell that it was left alone when the result is not Selected. Menus and yes/no questions
 * ask again after a bad answer, while the folder prompt takes nearly any text as a path. End of
 * input ends each prompt: as Exit for menus and folders, as no for yes/no questions.
 */
#include "frontend/prompts.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace zenthra {
namespace {

// Three options make 1-3 the valid range in the expected texts, with 0 and 4 just outside it.
const std::vector<std::string> kThree = {"Alpha", "Beta", "Gamma"};

// The index counts from zero although the screen counts from one, so answer 2 gives index 1. It
// stays -1 when nothing was selected.
struct MenuRun {
  PromptResult result;
  int index;
  std::string output;
};

MenuRun run_menu(const std::string& input, bool allowBack,
                 const std::vector<std::string>& options = kThree) {
  std::istringstream in(input);
  std::ostringstream out;
  MenuRun run{PromptResult::Selected, -1, ""};
  run.result = ask_menu(in, out, "Pick one:", options, allowBack, run.index);
  run.output = out.str();
  return run;
}

// \xC3\x89 is a capital E with an acute accent in UTF-8; it keeps its case because only ASCII
// letters change.
TEST(ToLower, LowersAsciiLettersOnly) {
  EXPECT_EQ(to_lower("AbC-xY 9"), "abc-xy 9");
  EXPECT_EQ(to_lower(""), "");
  // Bytes above 0x7F pass through untouched (and must not reach tolower as negatives).
  EXPECT_EQ(to_lower("\xC3\x89T\xFF"), "\xC3\x89t\xFF");
}

TEST(ParseInt, AcceptsDigitsOnlyWithinInt32) {
  // The value column is ignored for rejected texts, where the output must keep what it held
  // before.
  struct Case {
    const char* text;
    bool ok;
    std::int32_t value;
  };
  // Leading zeros are plain decimal, so 007 is 7. One above the largest 32-bit value is refused
  // rather than wrapped. Signs and surrounding spaces are refused too, so a caller that wants to
  // accept " 2 " has to trim first.
  const Case cases[] = {
      {"0", true, 0},           {"7", true, 7},
      {"007", true, 7},         {"2147483647", true, std::numeric_limits<std::int32_t>::max()},
      {"2147483648", false, 0}, {"99999999999", false, 0},
      {"", false, 0},           {"+2", false, 0},
      {"-2", false, 0},         {"2.0", false, 0},
      {" 2", false, 0},         {"2 ", false, 0},
      {"two", false, 0},        {"1e3", false, 0},
      {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    // A value that no row uses, so a write on failure would show.
    std::int32_t value = -12345;
    EXPECT_EQ(parse_int(c.text, value), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(value, c.ok ? c.value : -12345) << "'" << c.text << "'";
  }
}

TEST(AskMenu, ShowsTheExactScreenWithBack) {
  const MenuRun run = run_menu("2\n", true);
  EXPECT_EQ(run.result, PromptResult::Selected);
  EXPECT_EQ(run.index, 1);
  EXPECT_EQ(run.output,
            "Pick one:\n"
            "  [1] Alpha\n"
            "  [2] Beta\n"
            "  [3] Gamma\n"
            "  [B] Back\n"
            "  [X] Exit\n"
            "Select [1-3, B, X]: ");
}

TEST(AskMenu, InvalidAnswerRepeatsWholeMenuUnderMessageWithoutBack) {
  // Without Back, "b" is just another invalid answer. The message follows straight after the first
  // prompt, because the typed line feed is in the input stream and not in the output.
  const MenuRun run = run_menu("b\n3\n", false, {"One", "Two", "Three"});
  EXPECT_EQ(run.result, PromptResult::Selected);
  EXPECT_EQ(run.index, 2);
  const std::string screen =
      "Pick one:\n"
      "  [1] One\n"
      "  [2] Two\n"
      "  [3] Three\n"
      "  [X] Exit\n"
      "Select [1-3, X]: ";
  EXPECT_EQ(run.output, screen + "Please enter a number between 1 and 3, or X.\n" + screen);
}

TEST(AskMenu, AcceptsTrimmedDecimalAnswers) {
  // The answer with \r stands for input whose lines end in CR LF: getline removes only the line
  // feed.
  for (const char* answer : {"2", " 2 ", "\t2\r", "02", "0002"}) {
    const MenuRun run = run_menu(std::string(answer) + "\n", true);
    EXPECT_EQ(run.result, PromptResult::Selected) << "'" << answer << "'";
    EXPECT_EQ(run.index, 1) << "'" << answer << "'";
    EXPECT_EQ(run.output.find("Please enter"), std::string::npos) << "'" << answer << "'";
  }
  // The last line counts even without a final line feed.
  const MenuRun last = run_menu("3", false);
  EXPECT_EQ(last.result, PromptResult::Selected);
  EXPECT_EQ(last.index, 2);
}

TEST(AskMenu, RejectsEverythingElseWithTheRangeMessage) {
  const std::string message = "Please enter a number between 1 and 3, B, or X.\n";
  // Each bad answer is followed by a valid 1, so the menu must survive the first and return index
  // 0 for the second. The letters count only as whole answers, which is why "xx" and "bb" are
  // refused.
  for (const char* answer :
       {"+2", "2.0", "two", "0", "4", "99999999999", "", "   ", "-1", "1 2", "a", "xx", "bb"}) {
    const MenuRun run = run_menu(std::string(answer) + "\n1\n", true);
    EXPECT_EQ(run.result, PromptResult::Selected) << "'" << answer << "'";
    EXPECT_EQ(run.index, 0) << "'" << answer << "'";
    const std::size_t at = run.output.find(message);
    ASSERT_NE(at, std::string::npos) << "'" << answer << "'";
    // Searching again from one character further on proves that the message appeared once, not
    // twice.
    EXPECT_EQ(run.output.find(message, at + 1), std::string::npos) << "'" << answer << "'";
  }
}

TEST(AskMenu, ExitAndBack) {
  for (const char* answer : {"x", "X", " x ", "\tX\r"}) {
    for (bool allowBack : {false, true}) {
      const MenuRun run = run_menu(std::string(answer) + "\n", allowBack);
      EXPECT_EQ(run.result, PromptResult::Exit) << "'" << answer << "'";
      EXPECT_EQ(run.index, -1);
    }
  }
  for (const char* answer : {"b", "B", " b "}) {
    const MenuRun run = run_menu(std::string(answer) + "\n", true);
    EXPECT_EQ(run.result, PromptResult::Back) << "'" << answer << "'";
    EXPECT_EQ(run.index, -1);
  }
  // The same "B" is refused when Back is not offered, and the x after it ends the menu.
  const MenuRun refused = run_menu("B\nx\n", false);
  EXPECT_EQ(refused.result, PromptResult::Exit);
  EXPECT_NE(refused.output.find("Please enter a number between 1 and 3, or X.\n"),
            std::string::npos);
}

TEST(AskMenu, EndOfInputExitsWithoutMessage) {
  // The first input ends before any answer; the second ends after one invalid answer, so only that
  // one shows the message.
  for (const char* input : {"", "9\n"}) {
    const MenuRun run = run_menu(input, true);
    EXPECT_EQ(run.result, PromptResult::Exit);
    EXPECT_EQ(run.index, -1);
    const bool hadInvalid = std::string(input) == "9\n";
    EXPECT_EQ(run.output.find("Please enter") != std::string::npos, hadInvalid);
    // The output ends with the unanswered prompt.
    EXPECT_TRUE(run.output.ends_with("Select [1-3, B, X]: "));
  }
  // A stream already in error delivers no answer either.
  std::istringstream in("1\n");
  // With failbit set, getline extracts nothing, although "1" is waiting in the buffer.
  in.setstate(std::ios::failbit);
  std::ostringstream out;
  int index = -1;
  EXPECT_EQ(ask_menu(in, out, "T", kThree, false, index), PromptResult::Exit);
  EXPECT_EQ(index, -1);
}

// The output pointer is optional, since many checks need only the answer.
bool yes_no(const std::string& input, std::string* output = nullptr) {
  std::istringstream in(input);
  std::ostringstream out;
  const bool answer = ask_yes_no(in, out, "Go on?");
  if (output) *output = out.str();
  return answer;
}

TEST(AskYesNo, AnswersInAnyCase) {
  for (const char* yes : {"y", "Y", "yes", "YES", "Yes", " yEs "}) {
    EXPECT_TRUE(yes_no(std::string(yes) + "\n")) << yes;
  }
  for (const char* no : {"n", "N", "no", "NO", "No", "\tnO\r"}) {
    EXPECT_FALSE(yes_no(std::string(no) + "\n")) << no;
  }
}

TEST(AskYesNo, OtherAnswersAskAgain) {
  std::string output;
  // Three refusals, then a yes. The empty line is among the refused, so pressing Enter picks no
  // default.
  EXPECT_TRUE(yes_no("yep\n\nnope\ny\n", &output));
  EXPECT_EQ(output,
            "Go on? [y/n]: Please enter 'y' or 'n'.\n"
            "Go on? [y/n]: Please enter 'y' or 'n'.\n"
            "Go on? [y/n]: Please enter 'y' or 'n'.\n"
            "Go on? [y/n]: ");
}

// A bool has no third value, so the caller cannot tell end of input from a typed no.
TEST(AskYesNo, EndOfInputIsNo) {
  std::string output;
  EXPECT_FALSE(yes_no("", &output));
  EXPECT_EQ(output, "Go on? [y/n]: ");
  EXPECT_FALSE(yes_no("maybe\n", &output));
  EXPECT_EQ(output, "Go on? [y/n]: Please enter 'y' or 'n'.\nGo on? [y/n]: ");
}

// The folder reads "<unset>" when the prompt left it alone.
struct FolderRun {
  PromptResult result;
  std::string folder;
  std::string output;
};

FolderRun run_folder(const std::string& input, bool allowBack) {
  std::istringstream in(input);
  std::ostringstream out;
  FolderRun run{PromptResult::Selected, "<unset>", ""};
  run.result = ask_output_folder(in, out, "WoW-4.3.4-15595-enUS", allowBack, run.folder);
  run.output = out.str();
  return run;
}

TEST(AskOutputFolder, PromptText) {
  EXPECT_EQ(run_folder("\n", true).output,
            "Output folder [WoW-4.3.4-15595-enUS] (B=back, X=exit): ");
  EXPECT_EQ(run_folder("\n", false).output, "Output folder [WoW-4.3.4-15595-enUS] (X=exit): ");
}

TEST(AskOutputFolder, Answers) {
  struct Case {
    const char* input;
    bool allowBack;
    PromptResult result;
    const char* folder;
  };
  // A blank line takes the default, while no line at all is an exit. Outer blanks are trimmed but
  // inner ones stay, as in "My Games/WoW". With Back off, "b" becomes a folder name in the case
  // typed; x means exit either way, and "xx" is a name.
  const Case cases[] = {
      {"\n", true, PromptResult::Selected, "WoW-4.3.4-15595-enUS"},
      {"  \t\r\n", false, PromptResult::Selected, "WoW-4.3.4-15595-enUS"},
      {"My Games/WoW \n", true, PromptResult::Selected, "My Games/WoW"},
      {"  C:\\Games\\Client\t\n", false, PromptResult::Selected, "C:\\Games\\Client"},
      {"/abs/Path", false, PromptResult::Selected, "/abs/Path"},
      {"x\n", true, PromptResult::Exit, "<unset>"},
      {" X \n", false, PromptResult::Exit, "<unset>"},
      {"B\n", true, PromptResult::Back, "<unset>"},
      {"b\n", false, PromptResult::Selected, "b"},
      {"B\n", false, PromptResult::Selected, "B"},
      {"xx\n", true, PromptResult::Selected, "xx"},
      {"", true, PromptResult::Exit, "<unset>"},
  };
  for (const Case& c : cases) {
    const FolderRun run = run_folder(c.input, c.allowBack);
    EXPECT_EQ(run.result, c.result) << "'" << c.input << "'";
    EXPECT_EQ(run.folder, c.folder) << "'" << c.input << "'";
  }
}

// The second line must stay in the stream for whatever prompt comes next.
TEST(AskOutputFolder, AsksOnlyOnce) {
  std::istringstream in("first\nsecond\n");
  std::ostringstream out;
  std::string folder;
  EXPECT_EQ(ask_output_folder(in, out, "D", false, folder), PromptResult::Selected);
  EXPECT_EQ(folder, "first");
  std::string rest;
  std::getline(in, rest);
  EXPECT_EQ(rest, "second");
}

}  // namespace
}  // namespace zenthra
