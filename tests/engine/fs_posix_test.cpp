// File helpers where POSIX shows what matters: symbolic links at a file's place, a
// small disk that fills, and a read-only volume.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/fs.h"
#include "platform/c_file.h"
#include "support/error_of.h"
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
TEST(Fs, WriteReplacesLinksInsteadOfWritingThroughThem) {
  TempDir dir, outside;
  spit(outside.path() / "victim", "outside");
  spit(outside.path() / "victim2", "outside too");
  stdfs::create_symlink(outside.path() / "victim", dir.path() / "a.txt");
  stdfs::create_symlink(outside.path() / "victim2", dir.path() / "b.txt.part");
  stdfs::create_symlink(outside.path() / "gone", dir.path() / "c.txt");  // dangling
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    write_file(dir.file(name), std::string("produced"));
    EXPECT_FALSE(stdfs::is_symlink(dir.path() / name)) << name;
    EXPECT_EQ(slurp(dir.path() / name), "produced") << name;
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(dir.path() / (std::string(name) + ".part"))))
        << name;
  }
  EXPECT_EQ(slurp(outside.path() / "victim"), "outside");
  EXPECT_EQ(slurp(outside.path() / "victim2"), "outside too");
  EXPECT_FALSE(stdfs::exists(outside.path() / "gone"));

  stdfs::create_directory_symlink(outside.path(), dir.path() / "Data");
  write_file(dir.file("Data/d.txt"), std::string("through the folder"));
  EXPECT_EQ(slurp(outside.path() / "d.txt"), "through the folder");

  // A folder at the place: nothing is put there, and no temporary file stays.
  stdfs::create_directories(dir.path() / "folder" / "inside");
  EXPECT_EQ(error_of([&] { write_file(dir.file("folder"), std::string("x")); }),
            "cannot write " + dir.file("folder"));
  EXPECT_FALSE(stdfs::exists(dir.path() / "folder.part"));
}

// A full volume: the write fails with its message, the file verified before stays whole,
// and the temporary file is gone.
// A pipe at a file's name is refused at once, in every mode that writes, with or
// without a reader: a run never waits on it, and never writes into it.
TEST(Fs, OpenForWritingRefusesAPipeWithoutWaiting) {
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

TEST(Fs, FailedWriteKeepsTheEarlierFile) {
  SmallTmpfs volume(256 << 10);
  if (!volume.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string file = volume.file("Wow.exe");
  const std::string earlier(100 << 10, 'e');
  write_file(file, earlier);
  const std::string error =
      error_of([&] { write_file(file, std::vector<std::uint8_t>(200 << 10, 'n')); });
  EXPECT_TRUE(error == "write_file: write failed: " + file ||
              error == "write_file: close failed (disk full?): " + file)
      << error;
  EXPECT_EQ(slurp(volume.path() / "Wow.exe"), earlier);
  EXPECT_FALSE(exists(file + ".part"));
}

TEST(Fs, ClearForWritingAndRegularFiles) {
  TempDir dir, outside;
  spit(outside.path() / "victim", "outside");
  stdfs::create_symlink(outside.path() / "victim", dir.path() / "link");
  spit(dir.path() / "plain", "p");
  stdfs::create_directory(dir.path() / "folder");
  EXPECT_FALSE(is_regular_file(dir.file("link")));  // a link, even to a regular file
  EXPECT_TRUE(is_regular_file(dir.file("plain")));
  EXPECT_FALSE(is_regular_file(dir.file("folder")));
  EXPECT_FALSE(is_regular_file(dir.file("missing")));

  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  for (const char* name : {"link", "plain", "folder", "missing", "pipe"}) {
    clear_for_writing(dir.file(name));
  }
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(dir.path() / "link")));
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(dir.path() / "pipe")));
  EXPECT_EQ(slurp(outside.path() / "victim"), "outside");
  EXPECT_TRUE(stdfs::exists(dir.path() / "plain"));
  EXPECT_TRUE(stdfs::is_directory(dir.path() / "folder"));
}

// Nothing there is success also when a parent is a file, or on a read-only volume,
// where the system answers with other codes than "no such file".
TEST(Fs, RemoveOfNothingBelowAFileOrOnAReadOnlyVolume) {
  TempDir dir;
  spit(dir.path() / "file", "f");
  remove(dir.file("file/x.part"));
  remove_quiet(dir.file("file/x.part"));
  EXPECT_TRUE(exists(dir.file("file")));

  SmallTmpfs volume(64 << 10);
  if (!volume.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  spit(volume.path() / "present", "p");
  if (!remount_read_only(volume.path())) GTEST_SKIP() << "cannot remount read-only here";
  remove(volume.file("missing"));
  remove(volume.file("Data\\missing"));
  EXPECT_THROW(remove(volume.file("present")), stdfs::filesystem_error);
  EXPECT_TRUE(exists(volume.file("present")));
}

}  // namespace
}  // namespace zenthra
