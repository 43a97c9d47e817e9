// What a player at a console must see, checked the same way for the Linux program and
// for the Windows one under Wine, each run in a real terminal (support/tmux_session.h)
// against a fake CDN that sends one file slowly.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/tmux_session.h"

namespace zenthra::testing {

// Rows of the terminal that show a progress line (its percentage or its rate).
int progress_rows(const std::string& screen);

// While the slow file's progress is drawn, shortened ("...<end of its name>  "), it holds
// one row; the run ends "Done." with exit code 0, leaving no progress row behind.
void expect_progress_in_place(const TmuxSession& session, const std::string& nameEnd,
                              std::chrono::seconds timeout);

// Presses Ctrl-C once part holds more than `after` bytes; the run must end with exit
// code 130 and its one line, release the folder's lock and record every byte it kept as
// trusted in the journal. Returns the bytes kept (0 after a failure).
std::uintmax_t interrupt_mid_file(TmuxSession& session, const std::filesystem::path& outDir,
                                  const std::string& name, std::uintmax_t after,
                                  std::chrono::seconds timeout);

}  // namespace zenthra::testing
