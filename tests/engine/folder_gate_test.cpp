/*
 * Runs the folder gate against real temporary folders and checks names, bytes, entry kinds and
 * error texts after each step. The name tests work on strings alone. The failure tests hand the
 * gate a FaultDisk that refuses a chosen operation or cuts the power, while spit and slurp prepare
 * and inspect files by path, without being given that disk. The tests that read by full path use
 * system_gate(), with no folder of their own. The last test covers the parser that turns a text
 * script into the same kind of faults.
 */
#include "engine/folder_gate.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/error_of.h"
#include "support/fault_disk.h"
#include "support/payload.h"
#include "support/temp_dir.h"

namespace zenthra {
namespace {

using testing::DiskFault;
using testing::DiskOp;
using testing::error_of;
using testing::FaultDisk;
using testing::slurp;
using testing::spit;
using testing::TempDir;
namespace stdfs = std::filesystem;

TEST(FolderGate, NamesPartialFilesAndTheJournal) {
  EXPECT_EQ(part_name("Data/a.MPQ"), "Data/a.MPQ.part");
  EXPECT_EQ(part_name("Utils\\libcef.dll"), "Utils\\libcef.dll.part");
  // Exactly one trailing ".part" comes off, and the match is case-sensitive. An empty stem means
  // "not a partial file", and a bare ".part" gives it too, as nothing would be left to name.
  const struct {
    const char* name;
    const char* stem;
  } cases[] = {
      {"Data/a.MPQ.part", "Data/a.MPQ"},
      {"a.part.part", "a.part"},
      {".part", ""},
      {"Data/a.MPQ", ""},
      {"a.PART", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(part_stem(c.name), c.stem) << c.name;
  EXPECT_EQ(part_stem(part_name("WTF/RunOnce.wtf")), "WTF/RunOnce.wtf");
  const FolderGate folder("C:\\Games\\WoW");
  // The join adds one "/" and leaves backslashes on either side alone, so mixed separators are
  // expected in the result.
  EXPECT_EQ(folder.journal(), "C:\\Games\\WoW/.zth-journal");
  EXPECT_EQ(folder.file("Data\\a.MPQ"), "C:\\Games\\WoW/Data\\a.MPQ");
}

TEST(FolderGate, ArchivesKeepTheirUrlsFileName) {
  EXPECT_EQ(archive_name("http://h/a/b/base-Win.MPQ"), "base-Win.MPQ");
  // The name is what follows the last "/", so a URL ending in one gives an empty name that callers
  // must expect.
  EXPECT_EQ(archive_name("http://h/a/"), "");
  EXPECT_EQ(archive_name("plain.zip"), "plain.zip");
  EXPECT_EQ(archive_name(""), "");
  EXPECT_EQ(archive_name("a\\b"), "a\\b");  // only "/" separates
}

TEST(FolderGate, WritesWholeFilesAndPutsThemInPlace) {
  TempDir dir;
  const FolderGate folder(dir.path().string());
  const std::string file = folder.file("a.bin");
  // The bytes are ones a text-mode stream on Windows would alter: "\r\n" shrinks to "\n" and 0x1A
  // ends the reading.
  const std::vector<std::uint8_t> bytes = {0, 1, '\r', '\n', 0xFF, 0x1A};
  folder.write_whole(file, bytes);
  EXPECT_EQ(folder.read(file), bytes);  // binary: no line-end translation
  // Writing nothing over six bytes must leave size 0, which shows that a write replaces the file
  // rather than adding to it.
  folder.write_whole(file, std::vector<std::uint8_t>{});
  EXPECT_EQ(folder.size(file), 0);
  EXPECT_EQ(folder.kind(part_name(file)), EntryKind::none);  // no temporary stays

  // write_whole does not create parent folders, and its error names the final file, not the
  // temporary one.
  const std::string missing = folder.file("nope/b.bin");
  EXPECT_EQ(error_of([&] { folder.write_whole(missing, bytes); }), "cannot write " + missing);
  EXPECT_EQ(error_of([&] { folder.read(missing); }), "cannot open " + missing);

  // Backslashes separate folders too.
  folder.make_folders(folder.file("Utils"));
  folder.write_whole(folder.file("Utils\\libcef.dll"), std::string("cef"));
  EXPECT_EQ(slurp(dir.path() / "Utils" / "libcef.dll"), "cef");
  folder.make_folders(folder.file("a\\b/c"));
  folder.make_folders(folder.file("a\\b/c/"));  // existing is success
  EXPECT_TRUE(stdfs::is_directory(dir.path() / "a" / "b" / "c"));
  spit(dir.path() / "plain", "data");
  EXPECT_THROW(folder.make_folders(folder.file("plain/sub")), stdfs::filesystem_error);

  spit(dir.path() / "from", "new");
  // The old text is longer on purpose: overwriting its first three bytes would leave "new
  // content", so reading back "new" proves a full replacement.
  spit(dir.path() / "to", "old content");
  folder.put_in_place(folder.file("from"), folder.file("to"));
  EXPECT_EQ(slurp(dir.path() / "to"), "new");
  EXPECT_EQ(folder.kind(folder.file("from")), EntryKind::none);
  // The first move used up "from", so repeating it throws.
  EXPECT_THROW(folder.put_in_place(folder.file("from"), folder.file("to")),
               stdfs::filesystem_error);
}

TEST(FolderGate, CutsRemovesAndTellsKinds) {
  TempDir dir;
  const FolderGate folder(dir.path().string());
  spit(dir.path() / "plain", "0123456789");
  EXPECT_TRUE(folder.cut(folder.file("plain"), 4));
  EXPECT_EQ(slurp(dir.path() / "plain"), "0123");
  EXPECT_FALSE(folder.cut(folder.file("missing"), 0));  // never creates one
  EXPECT_EQ(folder.kind(folder.file("missing")), EntryKind::none);

  stdfs::create_directories(dir.path() / "x" / "y");
  spit(dir.path() / "x" / "y" / "keep", "k");
  EXPECT_EQ(folder.kind(folder.file("x")), EntryKind::folder);
  EXPECT_EQ(folder.kind(folder.file("plain")), EntryKind::file);
  folder.remove(folder.file("missing"));  // nothing there is success
  folder.remove(folder.file("plain/below"));
  // remove takes a single entry, never a tree, so a folder that still holds "keep" makes it throw.
  EXPECT_THROW(folder.remove(folder.file("x/y")), stdfs::filesystem_error);  // not empty
  EXPECT_FALSE(folder.remove_file(folder.file("x")));  // a folder is never a file to remove
  EXPECT_EQ(folder.kind(folder.file("x/y/keep")), EntryKind::file);
  // False comes back here although the file goes, and also for the folder left alone above, so
  // only the kind check tells whether something was removed.
  EXPECT_FALSE(folder.remove_file(folder.file("plain")));
  EXPECT_EQ(folder.kind(folder.file("plain")), EntryKind::none);
}

// The disk refuses a write, a close or a flush: the earlier file stays whole, no
// temporary name stays, and nothing is renamed over it.
TEST(FolderGate, FailedWriteOrFlushKeepsTheEarlierFile) {
  TempDir dir;
  const std::string earlier = "earlier bytes";
  const struct {
    DiskOp op;
    const char* error;  // the start of the message
  } cases[] = {
      {DiskOp::append, "write_file: write failed: "},
      {DiskOp::flush, "filesystem error: flush: "},
      {DiskOp::open, "cannot write "},
      {DiskOp::rename, "cannot write "},
  };
  for (const auto& c : cases) {
    // A fresh disk each round starts the count again, so nth = 1 hits the first such operation
    // write_whole makes.
    FaultDisk disk({DiskFault{.op = c.op, .nth = 1}});
    const FolderGate folder(dir.path().string(), disk);
    const std::string file = folder.file("Wow.exe");
    spit(file, earlier);
    const std::string error = error_of([&] { folder.write_whole(file, std::string("new")); });
    // rfind from position 0 is a prefix test, as the rest of the message varies with the path.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(slurp(file), earlier);
    EXPECT_EQ(folder.kind(part_name(file)), EntryKind::none);
  }
  // A partial file whose flush fails is not put in place.
  FaultDisk disk({DiskFault{.op = DiskOp::flush, .nth = 1}});
  const FolderGate folder(dir.path().string(), disk);
  spit(dir.path() / "a.MPQ.part", "partial");
  // The flush that fails is put_in_place's own, made before the rename; the other order could
  // leave the final name on bytes that never reached the disk.
  EXPECT_THROW(folder.put_in_place(folder.file("a.MPQ.part"), folder.file("a.MPQ")),
               stdfs::filesystem_error);
  EXPECT_EQ(folder.kind(folder.file("a.MPQ")), EntryKind::none);
}

// A power cut keeps what was flushed and drops what was not; a whole file written
// before it is whole, and a rename that followed a flush keeps its bytes.
TEST(FolderGate, PowerCutDropsWhatWasNotFlushed) {
  TempDir dir;
  FaultDisk disk;
  const FolderGate folder(dir.path().string(), disk);
  // Nothing here flushes this file explicitly, so its survival below shows that write_whole does
  // so itself.
  folder.write_whole(folder.file("whole"), std::string("flushed before its rename"));
  const std::unique_ptr<DiskFile> file = folder.open_to_append(folder.file("a.part"));
  ASSERT_NE(file, nullptr);
  const std::string first = "first", second = "second";
  ASSERT_TRUE(file->append({reinterpret_cast<const std::uint8_t*>(first.data()), first.size()}));
  // flush returns something true on failure, the opposite of append, which returns true on
  // success.
  ASSERT_FALSE(file->flush());
  ASSERT_TRUE(file->append({reinterpret_cast<const std::uint8_t*>(second.data()), 6}));
  disk.power_cut();
  EXPECT_EQ(slurp(dir.path() / "a.part"), "first");
  EXPECT_EQ(slurp(dir.path() / "whole"), "flushed before its rename");
  // After the cut the disk stays dead: the handle already open can neither append nor flush, and a
  // new open gives null.
  EXPECT_FALSE(file->append({reinterpret_cast<const std::uint8_t*>(second.data()), 6}));
  EXPECT_TRUE(file->flush());
  EXPECT_EQ(folder.open_to_append(folder.file("b")), nullptr);
}

TEST(FolderGate, ReadsWholeFilesAndNamesWhatItCannotOpen) {
  TempDir dir;
  const std::string file = dir.file("a.bin");
  // The length is needed because the text starts with a zero byte; without it the string would be
  // empty.
  spit(file, std::string("\0\1\r\n\xFF\x1A", 6));
  EXPECT_EQ(system_gate().read(file),
            (std::vector<std::uint8_t>{0, 1, '\r', '\n', 0xFF, 0x1A}));  // binary
  spit(file, "");
  EXPECT_TRUE(system_gate().read(file).empty());

  const std::string missing = dir.file("nope/b.bin");
  EXPECT_EQ(error_of([&] { system_gate().read(missing); }), "cannot open " + missing);
  // On Linux fopen can open a folder for reading and only the read fails, yet the caller must get
  // the same "cannot open" message.
  EXPECT_EQ(error_of([&] { system_gate().read(dir.path().string()); }),
            "cannot open " + dir.path().string());
}

// A file past the large-buffer size, read in steps that do not divide it: every byte in
// place, nothing read twice, nothing left out.
TEST(FolderGate, ReadsLargeFileWhole) {
  TempDir dir;
  const std::string file = dir.file("large.bin");
  // That is 9,437,184 + 12,345 = 9,449,529 bytes, an odd size, so the last step of any even-sized
  // buffer is a short one.
  const std::string bytes = testing::payload((std::size_t{9} << 20) + 12345);
  spit(file, bytes);
  EXPECT_TRUE(system_gate().read(file) == std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

TEST(FaultScript, ReadsEveryFormAndRefusesTheRest) {
  // Commas part the faults and colons their fields: operation, count, then an optional name part
  // and flag. In "open:1:stay" the flag directly follows the count, with no name between.
  const auto faults = testing::parse_fault_script("append:3,flush:2:a.MPQ:power,open:1:stay");
  ASSERT_TRUE(faults);
  ASSERT_EQ(faults->size(), 3u);
  EXPECT_EQ((*faults)[0].op, DiskOp::append);
  EXPECT_EQ((*faults)[0].nth, 3);
  EXPECT_EQ((*faults)[1].namePart, "a.MPQ");
  EXPECT_TRUE((*faults)[1].powerCut);
  EXPECT_TRUE((*faults)[2].stays);
  // Refused in turn: an empty script, a missing count, an unknown operation, a count below 1, a
  // count that is no number, and too many fields.
  for (const char* bad : {"", "append", "write:1", "append:0", "append:x", "flush:1:a:b:c"}) {
    EXPECT_FALSE(testing::parse_fault_script(bad)) << bad;
  }
}

}  // namespace
}  // namespace zenthra
