// The journal file's place holding something that is not a journal (a pipe, a link), and
// leftovers that are links, folders or on a read-only file system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>

#include "state/journal.h"
#include "support/temp_dir.h"

namespace zenthra {
namespace {

using testing::slurp;
using testing::spit;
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
  auto loaded =
      std::async(std::launch::async, [&] { return load_journal(FolderGate(out_dir(dir))); });
  if (loaded.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "load_journal waits on a pipe";
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  const ResumeJournal j = loaded.get();
  EXPECT_FALSE(j.valid);
  EXPECT_TRUE(j.completed.empty());
  EXPECT_TRUE(
      journal_file_exists(FolderGate(out_dir(dir))));  // something is there, to be discarded
  discard_stale_state(FolderGate(out_dir(dir)), {});
  EXPECT_FALSE(journal_file_exists(FolderGate(out_dir(dir))));
}

// A resumed run would append through a link at the journal's place: a link is no
// journal, and a fresh run removes the link itself, not what it points to.
TEST(Journal, LinkInItsPlaceIsNoJournal) {
  TempDir dir, outside;
  ResumeJournal real;
  real.path = outside.file(".zth-journal");
  real.identity = kIdentity;
  write_journal_header(system_gate(), real);
  const std::string before = slurp(real.path);
  std::filesystem::create_symlink(real.path, dir.path() / ".zth-journal");

  const ResumeJournal j = load_journal(FolderGate(out_dir(dir)));
  EXPECT_FALSE(j.valid);
  EXPECT_FALSE(journal_matches(j, kIdentity));
  EXPECT_TRUE(journal_file_exists(FolderGate(out_dir(dir))));
  discard_stale_state(FolderGate(out_dir(dir)), {});
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::symlink_status(dir.path() / ".zth-journal")));
  EXPECT_EQ(slurp(real.path), before);
}

// Leftovers are removed as what they are: a link as the link itself (what it points to
// stays), never a folder; links among the folders above are followed (a Data folder
// moved to another drive). One that cannot go ends the finish with the discard message,
// and the journal stays for the next run.
TEST(Journal, LeftoversGoAsLinksNeverAsFoldersAndAFailureKeepsTheJournal) {
  TempDir dir, outside;
  const std::string out = out_dir(dir);
  spit(outside.path() / "victim.bin", "not ours");
  std::filesystem::create_symlink(outside.path() / "victim.bin", dir.path() / "a.part");
  std::filesystem::create_directories(outside.path() / "data");
  spit(outside.path() / "data" / "b.MPQ.part", "partial, on the other drive");
  std::filesystem::create_directory_symlink(outside.path() / "data", dir.path() / "Data");
  std::filesystem::create_directories(dir.path() / "c.part" / "inside");
  spit(dir.path() / ".zth-journal", "#zth region=EU\n");
  const LeftoverRule rule = make_leftover_rule({"a", "Data/b.MPQ", "c"}, {}, Recipe{});
  finish_journal(FolderGate(out), ResumeJournal{}, rule);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.path() / "a.part")));
  EXPECT_EQ(slurp(outside.path() / "victim.bin"), "not ours");
  EXPECT_FALSE(std::filesystem::exists(outside.path() / "data" / "b.MPQ.part"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "Data"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "c.part" / "inside"));
  EXPECT_FALSE(journal_file_exists(FolderGate(out)));

  // A leftover on a read-only file system.
  const std::filesystem::path ro = dir.path() / "ro";
  std::filesystem::create_directories(ro);
  if (::mount("tmpfs", ro.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  spit(ro / "x.part", "partial");
  ASSERT_EQ(::mount("tmpfs", ro.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0);
  spit(dir.path() / ".zth-journal", "#zth region=EU\n");
  try {
    finish_journal(FolderGate(out), ResumeJournal{}, make_leftover_rule({"ro/x"}, {}, Recipe{}));
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot discard stale download state (1 file(s), first: " + out + "/ro/x.part" +
                  "); remove it by hand or choose a different output "
                  "directory");
  }
  EXPECT_TRUE(journal_file_exists(FolderGate(out)));
  ::umount2(ro.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace zenthra
