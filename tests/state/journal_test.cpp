#include "state/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "support/fault_disk.h"
#include "support/journal_record.h"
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

std::string framed(const std::string& record) {
  return testing::journal_record_line(record);
}

TEST(Journal, MissingFileIsInvalidAndEmpty) {
  TempDir dir;
  const ResumeJournal j = load_journal(FolderGate(out_dir(dir)));
  EXPECT_EQ(j.path, out_dir(dir) + "/.zth-journal");
  EXPECT_FALSE(j.valid);
  EXPECT_TRUE(j.completed.empty());
  EXPECT_EQ(j.identity, RunIdentity{});
  EXPECT_FALSE(journal_file_exists(FolderGate(out_dir(dir))));
  EXPECT_FALSE(journal_matches(j, kIdentity));
  // A folder where the journal should be reads as no journal.
  std::filesystem::create_directory(dir.path() / ".zth-journal");
  EXPECT_FALSE(load_journal(FolderGate(out_dir(dir))).valid);
}

TEST(Journal, WriteRecordLoadRoundTrip) {
  TempDir dir;
  const std::string out = out_dir(dir) + "/new/folder";  // created by the header write
  ResumeJournal j;
  j.path = out + "/.zth-journal";
  j.identity = kIdentity;
  j.identity.torrent = "AAAABBBBCCCCDDDDEEEEFFFF00001111";
  write_journal_header(system_gate(), j);
  EXPECT_TRUE(j.valid);
  EXPECT_TRUE(journal_file_exists(FolderGate(out)));
  EXPECT_EQ(framed("#zth region=EU"), "~3F809161 #zth region=EU\n");
  EXPECT_EQ(slurp(j.path),
            framed("#zth region=EU") +
                framed("#zth manifest=wow-18414-E68C6C849BBD16D2A8A153AFC865062F.mfil") +
                framed("#zth recipe=0123456789ABCDEF0123456789ABCDEF") +
                framed("#zth torrent=AAAABBBBCCCCDDDDEEEEFFFF00001111"));

  journal_record(system_gate(), j, "Data/b.MPQ");
  journal_record(system_gate(), j, "Data/a.MPQ");
  journal_record(system_gate(), j, "Data/b.MPQ");  // twice: one line only
  EXPECT_TRUE(journal_contains(j, "Data/a.MPQ"));
  EXPECT_FALSE(journal_contains(j, "Data/c.MPQ"));
  EXPECT_EQ(framed("Data/b.MPQ"), "~B168EB16 Data/b.MPQ\n");
  const std::string text = slurp(j.path);
  EXPECT_EQ(text.substr(text.size() - 2 * framed("Data/b.MPQ").size()),
            framed("Data/b.MPQ") + framed("Data/a.MPQ"));

  const ResumeJournal loaded = load_journal(FolderGate(out));
  EXPECT_EQ(loaded, j);
  EXPECT_TRUE(journal_matches(loaded, j.identity));

  // Writing the header again truncates the entries away.
  write_journal_header(system_gate(), j);
  EXPECT_TRUE(load_journal(FolderGate(out)).completed.empty());
}

TEST(Journal, EmptyTorrentLineEndsAfterTheEquals) {
  TempDir dir;
  ResumeJournal j;
  j.path = out_dir(dir) + "/.zth-journal";
  j.identity = kIdentity;
  write_journal_header(system_gate(), j);
  const std::string text = slurp(j.path);
  EXPECT_EQ(text.substr(text.size() - framed("#zth torrent=").size()), framed("#zth torrent="));
  const ResumeJournal loaded = load_journal(FolderGate(out_dir(dir)));
  EXPECT_TRUE(loaded.valid);
  EXPECT_TRUE(journal_matches(loaded, kIdentity));
}

// The unframed lines of the program before the frames are read as records, and so are
// framed lines that a resumed run appends to such a journal.
TEST(Journal, LenientReadingMatchesTheCleanForm) {
  TempDir clean;
  TempDir messy;
  spit(clean.path() / ".zth-journal",
       "#zth region=NA\n#zth manifest=m.mfil\n#zth recipe=R\n#zth torrent=\nData/a\nData/b\n");
  spit(messy.path() / ".zth-journal",
       "\r\nData/b\r\n\n#zth region=EU\r\n#zth torrent=\r\n\r\nData/a\r\n#zth manifest=m.mfil\r\n"
       "#zth recipe=R\r\n#zth region=NA\r\n\n");
  const ResumeJournal a = load_journal(FolderGate(out_dir(clean)));
  ResumeJournal b = load_journal(FolderGate(out_dir(messy)));
  EXPECT_TRUE(a.valid);
  EXPECT_EQ(a.identity, (RunIdentity{"NA", "m.mfil", "R", ""}));
  EXPECT_EQ(a.completed, b.completed);
  EXPECT_EQ(a.identity, b.identity);
  EXPECT_EQ(a.valid, b.valid);

  ResumeJournal resumed = a;
  journal_record(system_gate(), resumed, "Data/c");
  ASSERT_TRUE(journal_record_partial(system_gate(), resumed, "Data/d.part", 5));
  EXPECT_EQ(slurp(clean.path() / ".zth-journal"),
            "#zth region=NA\n#zth manifest=m.mfil\n#zth recipe=R\n#zth torrent=\nData/a\nData/b\n" +
                framed("Data/c") + framed("#zth part=5 Data/d.part"));
  EXPECT_EQ(load_journal(FolderGate(out_dir(clean))), resumed);
}

TEST(Journal, HeaderLineDetails) {
  TempDir dir;
  spit(dir.path() / ".zth-journal",
       "#zth region=EU\n#zth manifest=a=b\n#zth recipe=\n#zth torrent=T\n"
       "#zth \n#zth noequals\n#zth other=x\n#zth\n#ZTH region=NA\n zth x\nab\n");
  const ResumeJournal j = load_journal(FolderGate(out_dir(dir)));
  EXPECT_TRUE(j.valid);  // all four keys seen, even with an empty recipe
  EXPECT_EQ(j.identity, (RunIdentity{"EU", "a=b", "", "T"}));
  EXPECT_EQ(j.completed, (std::set<std::string>{"#zth", "#ZTH region=NA", " zth x", "ab"}));
  // An empty recipe never matches, even an identity with the same empty field.
  EXPECT_FALSE(journal_matches(j, j.identity));
}

TEST(Journal, WithoutTorrentLineIsInvalid) {
  TempDir dir;
  spit(dir.path() / ".zth-journal", "#zth region=EU\n#zth manifest=m\n#zth recipe=R\nData/a\n");
  const ResumeJournal j = load_journal(FolderGate(out_dir(dir)));
  EXPECT_FALSE(j.valid);
  EXPECT_EQ(j.completed.size(), 1u);
  EXPECT_FALSE(journal_matches(j, RunIdentity{"EU", "m", "R", ""}));
}

TEST(Journal, MatchesRules) {
  ResumeJournal j;
  j.valid = true;
  j.identity = kIdentity;
  EXPECT_TRUE(journal_matches(j, kIdentity));

  const auto with = [](auto change) {
    RunIdentity id = kIdentity;
    change(id);
    return id;
  };
  EXPECT_FALSE(journal_matches(j, with([](RunIdentity& id) { id.region = "NA"; })));
  EXPECT_FALSE(journal_matches(j, with([](RunIdentity& id) { id.manifest += "x"; })));
  EXPECT_FALSE(journal_matches(j, with([](RunIdentity& id) { id.recipe = "other"; })));
  EXPECT_FALSE(journal_matches(j, with([](RunIdentity& id) { id.torrent = "T"; })));
  EXPECT_FALSE(journal_matches(j, with([](RunIdentity& id) { id.region = "eu"; })));

  ResumeJournal withTorrent = j;
  withTorrent.identity.torrent = "T";
  EXPECT_FALSE(journal_matches(withTorrent, kIdentity));
  EXPECT_TRUE(journal_matches(withTorrent, with([](RunIdentity& id) { id.torrent = "T"; })));

  ResumeJournal invalid = j;
  invalid.valid = false;
  EXPECT_FALSE(journal_matches(invalid, kIdentity));

  for (auto blank :
       {+[](RunIdentity& id) { id.region.clear(); }, +[](RunIdentity& id) { id.manifest.clear(); },
        +[](RunIdentity& id) { id.recipe.clear(); }}) {
    ResumeJournal empty = j;
    blank(empty.identity);
    EXPECT_FALSE(journal_matches(empty, empty.identity));
  }
}

TEST(Journal, HeaderWriteFailure) {
  TempDir dir;
  spit(dir.path() / "file", "x");
  ResumeJournal j;
  j.path = out_dir(dir) + "/file/.zth-journal";  // its folder is a regular file
  j.identity = kIdentity;
  try {
    write_journal_header(system_gate(), j);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write resume journal " + j.path);
  }
  EXPECT_FALSE(j.valid);
  // Recording into an unwritable journal is silent and still remembers the path.
  journal_record(system_gate(), j, "Data/a");
  EXPECT_TRUE(journal_contains(j, "Data/a"));
}

TEST(Journal, StaleStatePaths) {
  Recipe plan;
  plan.mpqs = {{"base", "http://h/EU/Data/base-Win.MPQ", 1, {}}, {"x", "noslash.MPQ", 1, {}}};
  plan.zips = {{"live", "http://m/WoWLive-64-Win-15595.zip"}};
  plan.artifacts = {make_repair_artifact("Wow.exe", "A"),
                    make_repair_artifact("Utils\\x.dll", "B")};
  EXPECT_EQ(
      stale_state_paths(plan, FolderGate("out")),
      (std::vector<std::string>{"out/Wow.exe.part", "out/Utils\\x.dll.part", "out/base-Win.MPQ",
                                "out/noslash.MPQ", "out/WoWLive-64-Win-15595.zip"}));
  EXPECT_TRUE(stale_state_paths(Recipe{}, FolderGate("out")).empty());
}

TEST(Journal, DiscardRemovesJournalAndLeftovers) {
  TempDir dir;
  const std::string out = out_dir(dir);
  spit(dir.path() / ".zth-journal", "#zth region=EU\n");
  spit(dir.path() / "a.part", "partial");
  spit(dir.path() / "base-Win.MPQ", "archive");
  spit(dir.path() / "keep.MPQ", "finished file");
  // A plan whose manifest names a file "x.part" of its own: no leftover.
  spit(dir.path() / "x.part", "a file of the plan");
  Recipe plan;
  Artifact own;
  own.kind = SourceKind::Direct;
  own.path = "x.part";
  plan.artifacts = {own};
  discard_stale_state(
      FolderGate(out),
      {out + "/a.part", out + "/missing.part", out + "/base-Win.MPQ", out + "/x.part"},
      make_leftover_rule({}, {}, plan));
  EXPECT_FALSE(journal_file_exists(FolderGate(out)));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.part"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "base-Win.MPQ"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "keep.MPQ"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "x.part"));
  // Nothing there at all is success too.
  discard_stale_state(FolderGate(out), {out + "/a.part"});
}

// Leftovers that cannot be there count as removed, also when the system answers "not
// a directory": a folder of the plan is now a file.
TEST(Journal, DiscardOfNothingBelowAFile) {
  TempDir dir;
  const std::string out = out_dir(dir);
  spit(dir.path() / "Data", "a file where a folder was");
  discard_stale_state(FolderGate(out), {out + "/Data/x.MPQ.part", out + "/Data/y.MPQ.part"});
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "Data"));
}

TEST(Journal, DiscardReportsWhatItCouldNotRemoveAfterTryingEverything) {
  TempDir dir;
  const std::string out = out_dir(dir);
  spit(dir.path() / ".zth-journal", "#zth region=EU\n");
  std::filesystem::create_directories(dir.path() / "Data" / "x.MPQ.part" / "inside");
  std::filesystem::create_directories(dir.path() / "y.part" / "inside");
  spit(dir.path() / "z.part", "partial");
  const std::vector<std::string> paths = {out + "/Data/x.MPQ.part", out + "/z.part",
                                          out + "/y.part"};
  try {
    discard_stale_state(FolderGate(out), paths);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot discard stale download state (2 file(s), first: " + out + "/Data/x.MPQ.part" +
                  "); remove it by hand or choose a different output "
                  "directory");
  }
  EXPECT_FALSE(journal_file_exists(FolderGate(out)));            // removed before
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "z.part"));  // and the rest tried
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "y.part" / "inside"));
}

TEST(Journal, DiscardNamesTheJournalFirstWhenItCannotGo) {
  TempDir dir;
  const std::string out = out_dir(dir);
  std::filesystem::create_directories(dir.path() / ".zth-journal" / "inside");
  std::filesystem::create_directories(dir.path() / "a.part" / "inside");
  try {
    discard_stale_state(FolderGate(out), {out + "/a.part"});
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot discard stale download state (2 file(s), first: " + out + "/.zth-journal" +
                  "); remove it by hand or choose a different output "
                  "directory");
  }
}

// Partial lengths: each record is one flushed line, the last line for a name holds, an
// unchanged length writes nothing, and 0 withdraws the trust. Lines a power cut or an
// older program left (NUL bytes, "temp" names, malformed counts) change nothing else.
TEST(Journal, PartialLengthsRoundTripAndTheLastLineHolds) {
  TempDir dir;
  const std::string out = out_dir(dir);
  ResumeJournal j;
  j.path = out + "/.zth-journal";
  j.identity = kIdentity;
  journal_record_partial(system_gate(), j, "Data/x.MPQ.part",
                         100);  // no header yet: not valid, not written
  EXPECT_FALSE(journal_file_exists(FolderGate(out)));
  EXPECT_EQ(journal_partial_length(j, "Data/x.MPQ.part"), 0);
  write_journal_header(system_gate(), j);
  journal_record_partial(system_gate(), j, "Data/x.MPQ.part", 64 << 20);
  journal_record(system_gate(), j, "Data/a.MPQ");
  journal_record_partial(system_gate(), j, "base-Win.MPQ", 5);
  journal_record_partial(system_gate(), j, "Data/x.MPQ.part", 128 << 20);
  journal_record_partial(system_gate(), j, "Data/x.MPQ.part", 128 << 20);  // unchanged: no line
  journal_record_partial(system_gate(), j, "base-Win.MPQ", 0);
  journal_record_partial(system_gate(), j, "Name with spaces.part", 7);
  EXPECT_EQ(load_journal(FolderGate(out)), j);
  EXPECT_EQ(journal_partial_length(j, "Data/x.MPQ.part"), 128 << 20);
  EXPECT_EQ(journal_partial_length(j, "base-Win.MPQ"), 0);
  EXPECT_EQ(journal_partial_length(j, "Name with spaces.part"), 7);
  EXPECT_EQ(journal_partial_length(j, "other.part"), 0);
  const std::string written = slurp(j.path);
  EXPECT_EQ(written.substr(written.find(framed("#zth part=67108864 Data/x.MPQ.part"))),
            framed("#zth part=67108864 Data/x.MPQ.part") + framed("Data/a.MPQ") +
                framed("#zth part=5 base-Win.MPQ") + framed("#zth part=134217728 Data/x.MPQ.part") +
                framed("#zth part=0 base-Win.MPQ") + framed("#zth part=7 Name with spaces.part"));

  // What a power cut leaves (NUL bytes), a record whose frame does not check, a line
  // without a frame (damage, in a framed journal), malformed records, a CR line end.
  std::string crlf = framed("#zth part=11 crlf.part");
  crlf.insert(crlf.size() - 1, "\r");
  spit(j.path, written + std::string(37, '\0') + framed("#zth part=9 late.part") +
                   std::string(5, '\0') + framed("Data/b.MPQ") + framed("#zth part=x1 bad.part") +
                   framed("#zth part=3") + framed("#zth part= lead.part") +
                   framed("#zth part=99999999999999999999 huge.part") +
                   "~00000000 #zth part=13 damaged.part\n" + "#zth part=12 unframed.part\n" +
                   "Data/unframed.MPQ\n" + framed("#zth temp=Data/y.part") + crlf);
  const ResumeJournal loaded = load_journal(FolderGate(out));
  EXPECT_TRUE(loaded.valid);
  EXPECT_EQ(loaded.completed, (std::set<std::string>{"Data/a.MPQ", "Data/b.MPQ"}));
  EXPECT_EQ(loaded.partial, (std::map<std::string, std::int64_t>{{"Data/x.MPQ.part", 128 << 20},
                                                                 {"Name with spaces.part", 7},
                                                                 {"base-Win.MPQ", 0},
                                                                 {"crlf.part", 11},
                                                                 {"late.part", 9}}));
}

// A record torn by a power cut or a full disk (no line feed at its end, perhaps NUL
// bytes in its place) is skipped whole, however much of it is left: its frame does not
// check. The next record appended starts on a line of its own, so a withdrawal written
// after the tear is read back, not glued to the torn line.
TEST(Journal, LineAfterATornOneIsNeverGluedToIt) {
  const std::string record = framed("#zth part=777 Data/c.MPQ.part");
  for (const std::string& torn : {record.substr(0, 5), record.substr(0, 24),
                                  record.substr(0, record.size() - 3), std::string(9, '\0')}) {
    TempDir dir;
    ResumeJournal j;
    j.path = out_dir(dir) + "/.zth-journal";
    j.identity = kIdentity;
    write_journal_header(system_gate(), j);
    ASSERT_TRUE(journal_record_partial(system_gate(), j, "Data/a.MPQ.part", 3145739));
    spit(j.path, slurp(j.path) + torn);
    ASSERT_TRUE(journal_record_partial(system_gate(), j, "Data/a.MPQ.part", 0));
    journal_record(system_gate(), j, "Data/b.MPQ");
    const ResumeJournal loaded = load_journal(FolderGate(out_dir(dir)));
    EXPECT_EQ(journal_partial_length(loaded, "Data/a.MPQ.part"), 0) << slurp(j.path);
    EXPECT_EQ(journal_partial_length(loaded, "Data/c.MPQ.part"), 0) << slurp(j.path);
    EXPECT_EQ(loaded.completed, std::set<std::string>{"Data/b.MPQ"});
  }
}

// Temporary names: written before the file exists (not flushed), loaded back among the
// other lines in any order; a journal of an older program, without them, loads as
// before. What may be removed is decided when removing, by the leftover rule.
TEST(Journal, TemporaryNamesRoundTrip) {
  TempDir dir;
  const std::string out = out_dir(dir);
  ResumeJournal j;
  j.path = out + "/.zth-journal";
  j.identity = kIdentity;
  journal_note_temporary(system_gate(), j,
                         "Data/x.MPQ.part");  // no header yet: not valid, not written
  EXPECT_FALSE(journal_file_exists(FolderGate(out)));
  EXPECT_TRUE(j.temporaries.empty());
  write_journal_header(system_gate(), j);
  journal_note_temporary(system_gate(), j, "base-Win.MPQ");
  journal_record(system_gate(), j, "Data/a.MPQ");
  journal_note_temporary(system_gate(), j, "Data/x.MPQ.part");
  journal_note_temporary(system_gate(), j, "base-Win.MPQ");  // once only
  journal_note_temporary(system_gate(), j, "");
  EXPECT_EQ(load_journal(FolderGate(out)), j);
  EXPECT_EQ(j.temporaries, (std::set<std::string>{"Data/x.MPQ.part", "base-Win.MPQ"}));

  spit(dir.path() / ".zth-journal",
       "#zth region=EU\n#zth manifest=m\n#zth recipe=r\n#zth torrent=\nData/a.MPQ\n");
  const ResumeJournal older = load_journal(FolderGate(out));
  EXPECT_TRUE(older.valid);
  EXPECT_TRUE(older.temporaries.empty());
  EXPECT_EQ(older.completed, std::set<std::string>{"Data/a.MPQ"});
}

// A fresh run removes, besides the journal and its plan's stale paths, the leftovers the
// rule names and those of the old journal's "temp" names that the rule accepts; the
// finishing run does the same, then removes the journal. A journal that names a client
// file (in any spelling), a folder or a place outside removes none of them.
TEST(Journal, DiscardAndFinishRemoveLeftoversAndOnlyTheTempNamesTheRuleAccepts) {
  TempDir dir, outside;
  const std::string out = out_dir(dir);
  Recipe plan;
  plan.artifacts = {make_repair_artifact("Wow.exe", "A")};
  plan.artifacts.push_back(plan.artifacts.back());
  plan.artifacts.back().path = "Data/b.MPQ";
  const LeftoverRule rule = make_leftover_rule(
      {"Wow.exe", "Data/b.MPQ", "Data/deDE/locale-deDE.MPQ", "WoW.mfil"}, {"base-Win.MPQ"}, plan);
  const std::string escape =
      std::filesystem::relative(outside.path() / "victim.part", dir.path()).generic_string();
  const auto make = [&] {
    std::filesystem::create_directories(dir.path() / "Data" / "deDE");
    spit(dir.path() / "Data" / "deDE" / "locale-deDE.MPQ.part", "partial, by the rule");
    spit(dir.path() / "Data" / "other-version.MPQ.part", "partial, by a temp line");
    spit(dir.path() / "base-Win.MPQ", "archive of another command");
    spit(dir.path() / "WoW.mfil.part", "half a pointer");
    spit(dir.path() / "Data" / "enUS.part", "the plan's own stale path");
    spit(dir.path() / "Data" / "b.MPQ", "finished client file");
    spit(dir.path() / "Wow.exe", "finished client file");
    spit(dir.path() / "notes.txt", "the user's");
    spit(outside.path() / "victim.part", "not ours");
    spit(dir.path() / ".zth-journal",
         "#zth region=EU\n#zth manifest=m\n#zth recipe=old\n#zth torrent=\n"
         "#zth temp=Data/other-version.MPQ.part\n#zth temp=./Data/b.MPQ\n#zth temp=Data\\b.MPQ\n"
         "#zth temp=Data//b.MPQ\n#zth temp=Data\n#zth temp=.\n#zth temp=notes.txt\n"
         "#zth temp=" +
             escape + "\n#zth temp=" + (outside.path() / "victim.part").string() +
             "\n#zth temp=Wow.exe\n");
  };
  const auto expect_left = [&] {
    for (const char* gone : {"Data/deDE/locale-deDE.MPQ.part", "base-Win.MPQ", "WoW.mfil.part"}) {
      EXPECT_FALSE(std::filesystem::exists(dir.path() / gone)) << gone;
    }
    // A temp line names nothing outside the catalog: that may be anybody's file.
    for (const char* kept : {"Data/b.MPQ", "Wow.exe", "notes.txt", "Data/other-version.MPQ.part"}) {
      EXPECT_TRUE(std::filesystem::exists(dir.path() / kept)) << kept;
    }
    EXPECT_EQ(slurp(outside.path() / "victim.part"), "not ours");
    EXPECT_FALSE(journal_file_exists(FolderGate(out)));
  };
  make();
  discard_stale_state(FolderGate(out), {out + "/Data/enUS.part"}, rule);
  expect_left();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Data" / "enUS.part"));

  make();
  finish_journal(FolderGate(out), ResumeJournal{}, rule);
  expect_left();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "Data" / "enUS.part"));  // named by none
}

// A leftover the disk will not remove (a read-only volume, a file another program holds
// open on Windows) ends the finish with the discard message naming it, and the journal
// stays for the next run; a length the disk refuses to record is reported, and not
// recorded in memory either.
TEST(Journal, WhatTheDiskRefusesKeepsTheJournal) {
  TempDir dir;
  const std::string out = out_dir(dir);
  testing::FaultDisk disk({{.op = testing::DiskOp::remove, .nth = 1, .namePart = "x.part"},
                           {.op = testing::DiskOp::append, .nth = 1, .namePart = ".zth-journal"}});
  const FolderGate folder(out, disk);
  spit(dir.path() / "x.part", "partial");
  ResumeJournal journal;
  journal.path = folder.journal();
  journal.identity = kIdentity;
  write_journal_header(system_gate(), journal);
  EXPECT_FALSE(journal_record_partial(folder, journal, "y.part", 10));
  EXPECT_EQ(journal_partial_length(journal, "y.part"), 0);
  try {
    finish_journal(folder, journal, make_leftover_rule({"x"}, {}, Recipe{}));
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot discard stale download state (1 file(s), first: " + out + "/x.part" +
                  "); remove it by hand or choose a different output "
                  "directory");
  }
  EXPECT_TRUE(journal_file_exists(folder));
  EXPECT_EQ(slurp(dir.path() / "x.part"), "partial");
}

}  // namespace
}  // namespace zenthra
