// The journal file's place holding something that is not a journal: a pipe, a link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "state/journal.h"
#include "support/temp_dir.h"

namespace zenthra {
namespace {

using testing::slurp;
using testing::TempDir;

const RunIdentity kIdentity = {"EU", "wow-18414-E68C6C849BBD16D2A8A153AFC865062F.mfil",
                               "0123456789ABCDEF0123456789ABCDEF", ""};

std::string out_dir(const TempDir& dir) {
  return dir.path().string();
}

// A pipe in the journal's place is not read: opening it would wait for a writer that
// never comes. Should the load block anyway, the test opens the writing end itself, so
// that it fails instead of hanging.
TEST(Journal, PipeInItsPlaceIsNoJournal) {
  TempDir dir;
  const std::string fifo = dir.file(".zth-journal");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto loaded = std::async(std::launch::async, [&] { return load_journal(out_dir(dir)); });
  if (loaded.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "load_journal waits on a pipe";
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  const ResumeJournal j = loaded.get();
  EXPECT_FALSE(j.valid);
  EXPECT_TRUE(j.completed.empty());
  EXPECT_TRUE(journal_file_exists(out_dir(dir)));  // something is there, to be discarded
  discard_stale_state(out_dir(dir), {});
  EXPECT_FALSE(journal_file_exists(out_dir(dir)));
}

// A resumed run would append through a link at the journal's place: a link is no
// journal, and a fresh run removes the link itself, not what it points to.
TEST(Journal, LinkInItsPlaceIsNoJournal) {
  TempDir dir, outside;
  ResumeJournal real;
  real.path = outside.file(".zth-journal");
  real.identity = kIdentity;
  write_journal_header(real);
  const std::string before = slurp(real.path);
  std::filesystem::create_symlink(real.path, dir.path() / ".zth-journal");

  const ResumeJournal j = load_journal(out_dir(dir));
  EXPECT_FALSE(j.valid);
  EXPECT_FALSE(journal_matches(j, kIdentity));
  EXPECT_TRUE(journal_file_exists(out_dir(dir)));
  discard_stale_state(out_dir(dir), {});
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::symlink_status(dir.path() / ".zth-journal")));
  EXPECT_EQ(slurp(real.path), before);
}

}  // namespace
}  // namespace zenthra
