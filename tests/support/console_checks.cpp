/*
 * Judges a program in a tmux session by its screen text, its exit code and the files it leaves.
 * One helper counts progress rows; the other two follow a run to its end, one letting it finish,
 * the other interrupting it partway and then comparing the partial file with the journal.
 */
#include "support/console_checks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "support/temp_dir.h"

namespace zenthra::testing {

namespace fs = std::filesystem;

int progress_rows(const std::string& screen) {
  std::istringstream rows(screen);
  int count = 0;
  for (std::string row; std::getline(rows, row);) {
    // A row that shows both the rate and the percentage counts once.
    if (row.find("B/s") != std::string::npos || row.find("%  ") != std::string::npos) ++count;
  }
  return count;
}

void expect_progress_in_place(const TmuxSession& session, const std::string& nameEnd,
                              std::chrono::seconds timeout) {
  // ASSERT leaves the function here: the row count below means nothing until the line is drawn.
  ASSERT_TRUE(session.wait_for("..." + nameEnd + "  ", timeout)) << session.screen(false);
  const std::string during = session.screen(false);
  EXPECT_EQ(progress_rows(during), 1) << during;
  ASSERT_EQ(session.wait_exit(timeout), 0) << session.screen(false);
  const std::string after = session.screen(false);
  EXPECT_EQ(progress_rows(after), 0) << after;
  EXPECT_NE(after.find("Done."), std::string::npos) << after;
}

std::uintmax_t interrupt_mid_file(TmuxSession& session, const fs::path& outDir,
                                  const std::string& name, std::uintmax_t after,
                                  std::chrono::seconds timeout) {
  const fs::path part = outDir / (name + ".part");
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::error_code ec;
  // On an error file_size returns the largest uintmax_t, which would pass the comparison, so a
  // part that does not exist yet is told apart only by ec.
  while (!(fs::file_size(part, ec) > after && !ec) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GT(fs::file_size(part, ec), after) << session.screen();
  session.press("C-c");
  // 130 is 128 + 2, the usual code for an end by SIGINT. After the exit the size read below is
  // final.
  EXPECT_EQ(session.wait_exit(std::chrono::seconds(15)), 130) << session.screen();
  const std::string screen = session.screen();
  // At the start of a row (a terminal may echo its "^C" after it).
  EXPECT_NE(screen.find("\nInterrupted: what arrived is kept; run the same command again to "
                        "continue."),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("ERROR"), std::string::npos) << screen;
  EXPECT_FALSE(fs::exists(outDir / ".zth-lock"));
  const std::uintmax_t kept = fs::file_size(part, ec);
  if (ec) return 0;
  EXPECT_GT(kept, after);
  // Every byte kept is recorded as on stable storage, so that the next run trusts it all.
  const std::string journal = slurp(outDir / ".zth-journal");
  // With 5000 bytes kept of a.MPQ, the journal must contain "part=5000 a.MPQ.part".
  EXPECT_NE(journal.find("part=" + std::to_string(kept) + " " + name + ".part"), std::string::npos)
      << journal;
  return kept;
}

}  // namespace zenthra::testing
