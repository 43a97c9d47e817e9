// The folder gate where POSIX shows what matters: symbolic links and pipes at a file's
// place, a small disk that fills, and a read-only volume.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "engine/folder_gate.h"
#include "platform/c_file.h"
#include "support/error_of.h"
#include "support/fault_disk.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace zenthra {
namespace {

using testing::error_of;
using testing::slurp;
using testing::SmallTmpfs;
using testing::spit;
using testing::TempDir;
namespace stdfs = std::filesystem;

// Mounts the tmpfs at folder again, read-only; false where that is not allowed.
bool remount_read_only(const stdfs::path& folder) {
  return ::mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// A link planted at the file's place, or at its temporary name, is replaced; what it
// points to outside is never written. A link to a folder above the file is followed.
TEST(FolderGatePosix, WriteReplacesLinksInsteadOfWritingThroughThem) {
  TempDir dir, outside;
  const FolderGate folder(dir.path().string());
  spit(outside.path() / "victim", "outside");
  spit(outside.path() / "victim2", "outside too");
  stdfs::create_symlink(outside.path() / "victim", dir.path() / "a.txt");
  stdfs::create_symlink(outside.path() / "victim2", dir.path() / "b.txt.part");
  stdfs::create_symlink(outside.path() / "gone", dir.path() / "c.txt");  // dangling
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    folder.write_whole(dir.file(name), std::string("produced"));
    EXPECT_FALSE(stdfs::is_symlink(dir.path() / name)) << name;
    EXPECT_EQ(slurp(dir.path() / name), "produced") << name;
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(dir.path() / (std::string(name) + ".part"))))
        << name;
  }
  EXPECT_EQ(slurp(outside.path() / "victim"), "outside");
  EXPECT_EQ(slurp(outside.path() / "victim2"), "outside too");
  EXPECT_FALSE(stdfs::exists(outside.path() / "gone"));

  stdfs::create_directory_symlink(outside.path(), dir.path() / "Data");
  folder.write_whole(dir.file("Data/d.txt"), std::string("through the folder"));
  EXPECT_EQ(slurp(outside.path() / "d.txt"), "through the folder");

  // A pipe at the temporary name goes, without waiting on it.
  ASSERT_EQ(::mkfifo(dir.file("e.txt.part").c_str(), 0600), 0);
  folder.write_whole(dir.file("e.txt"), std::string("past a pipe"));
  EXPECT_EQ(slurp(dir.path() / "e.txt"), "past a pipe");
  EXPECT_EQ(folder.kind(dir.file("e.txt.part")), EntryKind::none);

  // A folder at the place: nothing is put there, and no temporary file stays.
  stdfs::create_directories(dir.path() / "folder" / "inside");
  EXPECT_EQ(error_of([&] { folder.write_whole(dir.file("folder"), std::string("x")); }),
            "cannot write " + dir.file("folder"));
  EXPECT_FALSE(stdfs::exists(dir.path() / "folder.part"));
}

// A pipe at a file's name is refused at once, in every mode that writes, with or
// without a reader: a run never waits on it, and never writes into it.
TEST(FolderGatePosix, OpenForWritingRefusesAPipeWithoutWaiting) {
  TempDir dir;
  const std::string fifo = dir.file("a.MPQ.part");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const char* mode : {"ab", "a+b", "wb", "r+b"}) {
    EXPECT_EQ(open_c_file(fifo, mode), nullptr) << mode;
  }
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (const char* mode : {"ab", "wb"}) EXPECT_EQ(open_c_file(fifo, mode), nullptr) << mode;
  ::close(reader);
  EXPECT_EQ(open_c_file("/dev/null", "ab"), nullptr);
}

// A full volume: the write fails with its message, the file verified before stays whole,
// and the temporary file is gone (the same as the fault disk's, on a real disk).
TEST(FolderGatePosix, FailedWriteKeepsTheEarlierFile) {
  SmallTmpfs volume(256 << 10);
  if (!volume.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const FolderGate folder(volume.path().string());
  const std::string file = volume.file("Wow.exe");
  const std::string earlier(100 << 10, 'e');
  folder.write_whole(file, earlier);
  const std::string error =
      error_of([&] { folder.write_whole(file, std::vector<std::uint8_t>(200 << 10, 'n')); });
  EXPECT_TRUE(error == "write_file: write failed: " + file ||
              error == "write_file: close failed (disk full?): " + file)
      << error;
  EXPECT_EQ(slurp(volume.path() / "Wow.exe"), earlier);
  EXPECT_EQ(folder.kind(file + ".part"), EntryKind::none);
}

// Opening a download's name to append clears a link (itself, never its target) or a
// pipe there; a plain file keeps its bytes, and a folder is refused.
TEST(FolderGatePosix, OpenToAppendClearsLinksAndPipesAndKnowsKinds) {
  TempDir dir, outside;
  const FolderGate folder(dir.path().string());
  spit(outside.path() / "victim", "outside");
  stdfs::create_symlink(outside.path() / "victim", dir.path() / "link");
  spit(dir.path() / "plain", "p");
  stdfs::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  const struct {
    const char* name;
    EntryKind kind;
    bool opens;
  } cases[] = {
      {"link", EntryKind::link, true},  // a link, even to a regular file
      {"plain", EntryKind::file, true},   {"folder", EntryKind::folder, false},
      {"missing", EntryKind::none, true}, {"pipe", EntryKind::pipe, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folder.kind(dir.file(c.name)), c.kind) << c.name;
    const std::unique_ptr<DiskFile> file = folder.open_to_append(dir.file(c.name));
    EXPECT_EQ(file != nullptr, c.opens) << c.name;
    if (file != nullptr) {
      EXPECT_TRUE(file->close());
    }
  }
  EXPECT_EQ(folder.kind(dir.file("link")), EntryKind::file);
  EXPECT_EQ(folder.kind(dir.file("pipe")), EntryKind::file);
  EXPECT_EQ(slurp(outside.path() / "victim"), "outside");
  EXPECT_EQ(slurp(dir.path() / "plain"), "p");
  // A device is refused, and its name stays.
  EXPECT_EQ(system_gate().kind("/dev/null"), EntryKind::device);
  EXPECT_EQ(system_gate().open_to_append("/dev/null"), nullptr);
  EXPECT_EQ(system_gate().kind("/dev/null"), EntryKind::device);
  EXPECT_TRUE(stdfs::is_directory(dir.path() / "folder"));
}

// Nothing there is success also when a parent is a file, or on a read-only volume,
// where the system answers with other codes than "no such file".
TEST(FolderGatePosix, RemoveOfNothingBelowAFileOrOnAReadOnlyVolume) {
  TempDir dir;
  const FolderGate& gate = system_gate();
  spit(dir.path() / "file", "f");
  gate.remove(dir.file("file/x.part"));
  gate.remove_file(dir.file("file/x.part"));
  EXPECT_EQ(gate.kind(dir.file("file")), EntryKind::file);

  SmallTmpfs volume(64 << 10);
  if (!volume.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  spit(volume.path() / "present", "p");
  if (!remount_read_only(volume.path())) GTEST_SKIP() << "cannot remount read-only here";
  gate.remove(volume.file("missing"));
  gate.remove(volume.file("Data\\missing"));
  EXPECT_THROW(gate.remove(volume.file("present")), stdfs::filesystem_error);
  EXPECT_EQ(gate.kind(volume.file("present")), EntryKind::file);
}

// What another program plants at a name between the gate's look at it and its open (a
// link to a file outside, a hard link from a backup, a pipe) meets the open's own rules:
// the link and the pipe are refused at once, and the hard link's other name keeps the
// old bytes while the gate's name gets a file of its own.
TEST(FolderGatePosix, RulesHoldAtTheOpenNotOnlyWhenTheGateLooks) {
  TempDir dir, outside;
  const struct {
    const char* name;
    testing::Plant plant;
    bool opens;
  } cases[] = {
      {"a link to a file outside", testing::Plant::link, false},
      {"a pipe", testing::Plant::pipe, false},
      {"a hard link from a backup", testing::Plant::hard_link, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string part = dir.file("a.MPQ.part");
    const std::string other = outside.file(c.name);
    stdfs::remove(part);
    spit(part, "old");
    if (c.plant == testing::Plant::link) spit(other, "outside");
    testing::FaultDisk disk(
        {{.op = testing::DiskOp::open, .nth = 1, .plant = c.plant, .target = other}});
    const FolderGate folder(dir.path().string(), disk);
    const std::unique_ptr<DiskFile> file = folder.open_to_append(part);
    ASSERT_EQ(file != nullptr, c.opens);
    if (file != nullptr) {
      const std::string text = "new";
      EXPECT_TRUE(file->append({reinterpret_cast<const std::uint8_t*>(text.data()), 3}));
      EXPECT_TRUE(file->close());
      EXPECT_EQ(slurp(part), "oldnew");
      EXPECT_EQ(stdfs::hard_link_count(part), 1u);
      EXPECT_EQ(slurp(other), "old");
    } else if (c.plant == testing::Plant::link) {
      EXPECT_EQ(slurp(other), "outside");
    }
  }
}

}  // namespace
}  // namespace zenthra
