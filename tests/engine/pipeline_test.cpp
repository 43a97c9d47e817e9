/*
 * Runs recipes through run_pipeline against a fake CDN and checks what lands in a temporary output
 * folder. A test fills server_, builds a Recipe with URLs from cdn_, calls run(), then compares
 * the returned error text, the captured output_ and the files under out(). Journal tests prepare
 * the journal and partial files before the run, after the plan's artifacts are set, because the
 * journal's identity includes the plan's fingerprint. Others record the order of flushes and
 * renames, or plant symbolic links where the run will write.
 */
#include "engine/pipeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "engine/plan_fingerprint.h"
#include "formats/md5.h"
#include "platform/file_sync.h"
#include "state/journal.h"
#include "support/fake_cdn.h"
#include "support/mpq_writer.h"
#include "support/ptch_encoder.h"
#include "support/stdout_capture.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace zenthra {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// The string's own length sets the range, so zero bytes inside it are kept.
std::vector<std::uint8_t> vec(const std::string& s) {
  return {s.begin(), s.end()};
}

// Google Test builds a new fixture for each test, so folders, served files and the request log are
// not shared between tests. Within one test they persist: a second run() meets the files the first
// one left.
class Pipeline : public ::testing::Test {
 protected:
  Pipeline() : cdn_(server_.path()) {}

  // Runs the pipeline with stdout captured; the error message, or "" on success.
  std::string run(const Recipe& plan, const PipelineContext& context = {}) {
    // The capture covers failing runs too: the exception is caught inside its lifetime and the
    // text is read afterwards, so output_ can explain an unexpected error.
    StdoutCapture capture;
    std::string error;
    try {
      run_pipeline(plan, FolderGate(out()), context);
    } catch (const std::exception& e) {
      error = e.what();
    }
    output_ = capture.text();
    return error;
  }

  // Nothing here creates this folder; it appears when a run or a test first puts something into
  // it.
  std::string out() const { return work_.file("out"); }

  // path is the place below the output folder and servedAs the path on the fake server; they may
  // differ, as with "Data/a" served as "/a". size is what the plan claims, not a measured value,
  // so a test must keep it in step with the bytes it serves.
  Artifact direct(const std::string& path, const std::string& servedAs, std::int64_t size,
                  bool optional = false) {
    Artifact a;
    a.kind = SourceKind::Direct;
    a.path = path;
    a.url = cdn_.url(servedAs);
    a.size = size;
    a.optional = optional;
    return a;
  }

  // Members are built in this order and destroyed in reverse: server_ has to exist before cdn_
  // takes its path, and it outlives cdn_.
  TempDir server_, work_;
  FakeCdn cdn_;
  std::string output_;
};

TEST_F(Pipeline, GeneratedOnlyPlanPrintsLinesAndSummary) {
  Recipe plan;
  // The first artifact has no digest, so its brackets stay empty in the report; the second has one
  // that fits. The total of 8 bytes is 5 for "hello" plus 3 for "bee".
  plan.artifacts = {make_generated_artifact("a.txt", "", "hello"),
                    make_generated_artifact("Sub\\b.txt", md5_hex(std::string("bee")), "bee")};
  ASSERT_EQ(run(plan), "");
  EXPECT_EQ(output_,
            "  a.txt                        5 bytes  []\n"
            "  Sub\\b.txt                    3 bytes  [" +
                md5_hex(std::string("bee")) +
                "]\n"
                "\n=== Reconstruction complete ===\n"
                "  artifacts written : 2\n"
                "  total bytes       : 8\n"
                "  size-checked      : 0\n"
                "  piece-verified    : 0\n"
                "\nFinal safety state:\n"
                "  CDN reconstruction complete\n"
                "  Blizzard files distributed by this tool: no\n");
  // The backslash in the plan's path becomes a folder level on disk, while the report and the
  // error text keep the plan's spelling.
  EXPECT_EQ(slurp(fs::path(out()) / "Sub" / "b.txt"), "bee");

  // Only the expected digest changes; the content is still "bee", so the run has to fail on the
  // comparison and name both digests.
  plan.artifacts[1].md5 = "00000000000000000000000000000000";
  EXPECT_EQ(run(plan),
            "MD5 mismatch for Sub\\b.txt: expected 00000000000000000000000000000000 got " +
                md5_hex(std::string("bee")));
}

TEST_F(Pipeline, ArchivesPatchesAndUnknownKeys) {
  // The new file shares its first 50000 bytes with the old one and is longer, 110003 bytes against
  // 100000, so the patch has to change content and grow the file.
  const std::string oldExe(100000, 'o'),
      newExe = std::string(50000, 'o') + "new" + std::string(60000, 'n');
  write_mpq(server_.file("base.MPQ"),
            {{"Wow.exe", vec(oldExe), true}, {"Plain.dll", vec("plain"), true}});
  write_mpq(server_.file("final.MPQ"),
            {{"pc\\Wow.exe", encode_ptch(vec(oldExe), vec(newExe)), false}});
  spit(server_.path() / "live.zip", "");
  write_zip_file(server_.file("live.zip"), {{"Dir/Member.exe", vec("member"), true, ""}});

  Recipe plan;
  plan.zips = {{"z", cdn_.url("/live.zip")}};
  // The sizes are read from the archives on disk, so the plan can be built only after both have
  // been written.
  plan.mpqs = {{"base",
                cdn_.url("/base.MPQ"),
                static_cast<std::int64_t>(fs::file_size(server_.path() / "base.MPQ")),
                {}},
               {"final",
                cdn_.url("/final.MPQ"),
                static_cast<std::int64_t>(fs::file_size(server_.path() / "final.MPQ")),
                {}}};
  // The first two artifacts reach the same patched bytes by different kinds: one made for
  // patching, and a plain MPQ one given a patch key. Both must end as newExe.
  plan.artifacts = {
      make_mpq_patched_artifact("Wow.exe", md5_hex(newExe), "base", "Wow.exe", "final",
                                "pc\\Wow.exe"),
      make_mpq_artifact("Copy.exe", md5_hex(newExe), "base", "Wow.exe", "final", "pc\\Wow.exe"),
      // An empty patchMpqKey means no patch, whatever patchPath says.
      make_mpq_artifact("Plain.dll", "", "base", "Plain.dll", "", "pc\\Wow.exe"),
      make_zip_artifact("Dir/Member.exe", md5_hex(std::string("member")), "z"),
  };
  ASSERT_EQ(run(plan), "") << output_;
  EXPECT_EQ(slurp(fs::path(out()) / "Wow.exe"), newExe);
  EXPECT_EQ(slurp(fs::path(out()) / "Copy.exe"), newExe);
  EXPECT_EQ(slurp(fs::path(out()) / "Plain.dll"), "plain");
  EXPECT_EQ(slurp(fs::path(out()) / "Dir" / "Member.exe"), "member");
  EXPECT_NE(output_.find("Downloading live.zip...\n"), std::string::npos);
  EXPECT_NE(output_.find("Downloading final.MPQ...\n"), std::string::npos);
  // Archives are only a source for the artifacts and must not stay in the output. No journal was
  // passed to this run, so none may appear either.
  for (const char* gone : {"live.zip", "base.MPQ", "final.MPQ", ".zth-journal"}) {
    EXPECT_FALSE(fs::exists(fs::path(out()) / gone)) << gone;
  }

  // The patched kind reports a bad base key and a bad patch key with the same words, while the
  // plain MPQ kind has its own message for patchMpqKey. The last case has valid keys and fails on
  // the entry name inside the archive.
  struct Case {
    Artifact artifact;
    std::string error;
  } cases[] = {
      {make_zip_artifact("x", "", "nope"), "unknown zipKey: nope"},
      {make_mpq_patched_artifact("x", "", "base", "Wow.exe", "nope", "p"), "unknown mpqKey for x"},
      {make_mpq_patched_artifact("x", "", "nope", "Wow.exe", "final", "p"), "unknown mpqKey for x"},
      {make_mpq_artifact("x", "", "nope", "Wow.exe"), "unknown mpqKey for x"},
      {make_mpq_artifact("x", "", "base", "Wow.exe", "nope", "p"), "unknown patchMpqKey for x"},
      {make_mpq_artifact("x", "", "base", "Missing.exe"), "file not found in MPQ: Missing.exe"},
  };
  for (const Case& c : cases) {
    // The copy keeps the good archive list, so the one artifact put in is the only cause of the
    // failure.
    Recipe bad = plan;
    bad.artifacts = {c.artifact};
    EXPECT_EQ(run(bad), c.error);
    // A failed run has to clear its archives as well, or they would be left among the files of the
    // output folder.
    for (const char* gone : {"live.zip", "base.MPQ", "final.MPQ"}) {
      EXPECT_FALSE(fs::exists(fs::path(out()) / gone)) << c.error << ": " << gone;
    }
  }
}

TEST_F(Pipeline, SameArchiveKeyTwiceKeepsTheSecondAndRemovesBoth) {
  write_mpq(server_.file("one.MPQ"), {{"f", vec("one"), true}});
  write_mpq(server_.file("two.MPQ"), {{"f", vec("two"), true}});
  Recipe plan;
  // Both archives hold an entry "f" with different text, so the content of the output shows which
  // one the key led to.
  plan.mpqs = {{"k", cdn_.url("/one.MPQ"), -1, {}}, {"k", cdn_.url("/two.MPQ"), -1, {}}};
  plan.artifacts = {make_mpq_artifact("f", "", "k", "f")};
  ASSERT_EQ(run(plan), "");
  EXPECT_EQ(slurp(fs::path(out()) / "f"), "two");
  // Removal cannot go by key alone: "k" leads to two.MPQ, and one.MPQ would be left behind.
  EXPECT_FALSE(fs::exists(fs::path(out()) / "one.MPQ"));
  EXPECT_FALSE(fs::exists(fs::path(out()) / "two.MPQ"));
}

TEST_F(Pipeline, RepairDownloadsAreCheckedAndTheirPartRemovedOnMismatch) {
  const std::string body = "repair body";
  const std::string md5 = md5_hex(body);
  // Repair files are addressed by digest: the first digit, the second digit, then the whole
  // digest. One that starts with "ab" lies at repair/a/b/ab...
  spit(server_.path() / "repair" / md5.substr(0, 1) / md5.substr(1, 1) / md5, body);
  Recipe plan;
  plan.repairBase = cdn_.url("/repair");
  plan.artifacts = {make_repair_artifact("Tool.exe", md5)};
  ASSERT_EQ(run(plan), "");
  EXPECT_EQ(slurp(fs::path(out()) / "Tool.exe"), body);
  EXPECT_FALSE(fs::exists(out() + "/Tool.exe.part"));

  // The served bytes no longer match the digest they are addressed by.
  spit(server_.path() / "repair" / md5.substr(0, 1) / md5.substr(1, 1) / md5, "tampered");
  // The good file from the first run goes away, so the last check shows whether the mismatched
  // bytes were put in its place.
  fs::remove(out() + "/Tool.exe");
  EXPECT_EQ(run(plan), "MD5 mismatch for Tool.exe: expected " + md5 + " got " +
                           md5_hex(std::string("tampered")));
  // Bytes that failed their digest are no use to continue from, so this partial file goes, unlike
  // that of a direct download cut off midway.
  EXPECT_FALSE(fs::exists(out() + "/Tool.exe.part"));
  EXPECT_FALSE(fs::exists(out() + "/Tool.exe"));
}

TEST_F(Pipeline, OptionalDirectDownloadIsSkippedAndARequiredOneKeepsItsPart) {
  spit(server_.path() / "data" / "a.MPQ", std::string(5000, 'a'));
  Recipe plan;
  // Nothing is served at the second URL. Being optional, that artifact may not fail the run.
  plan.artifacts = {direct("Data/a.MPQ", "/data/a.MPQ", 5000),
                    direct("Data/Interface/Cinematics/x.avi", "/data/missing.avi", 10, true)};
  ASSERT_EQ(run(plan), "");
  EXPECT_NE(output_.find("  Data/Interface/Cinematics/x.avi SKIPPED (optional, source missing)\n"),
            std::string::npos)
      << output_;
  // The skipped artifact still counts as one of the 2 written, but adds nothing to the bytes or
  // the size checks, which come from a.MPQ alone.
  EXPECT_NE(output_.find("  artifacts written : 2\n  total bytes       : 5000\n"
                         "  size-checked      : 1\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(out() + "/Data/Interface/Cinematics/x.avi.part"));

  // The transfer breaks after 1200 of 5000 bytes. The run must fail, yet leave those 1200 bytes
  // under the temporary name.
  cdn_.drop_after("/data/a.MPQ", 1200, 1);
  fs::remove(out() + "/Data/a.MPQ");
  plan.artifacts.pop_back();
  EXPECT_NE(run(plan).find("download failed: "), std::string::npos);
  EXPECT_EQ(fs::file_size(out() + "/Data/a.MPQ.part"), 1200u);
}

// A resumed run skips what the journal lists as finished, and continues a partial file
// only from the length the journal recorded as flushed: after a power cut the file may
// be longer than its bytes (here its tail is zeros, as the disk left it), and without a
// record it starts from the first byte.
TEST_F(Pipeline, JournalSkipsFinishedDownloadsAndRecordsNewOnes) {
  spit(server_.path() / "a", std::string(3000, 'a'));
  spit(server_.path() / "b", std::string(4000, 'b'));
  spit(server_.path() / "c", std::string(2500, 'c'));
  Recipe plan;
  plan.artifacts = {direct("Data/a", "/a", 3000), direct("Data/b", "/b", 4000),
                    direct("Data/c", "/c", 2500)};

  ResumeJournal journal;
  journal.path = out() + "/.zth-journal";
  // The fingerprint is taken from the filled plan; artifacts changed after this line would make
  // the journal belong to another plan.
  journal.identity = {"EU", "m.mfil", plan_fingerprint(plan), ""};
  write_journal_header(system_gate(), journal);
  spit(fs::path(out()) / "Data" / "a", std::string(3000, 'a'));
  journal_record(system_gate(), journal, "Data/a");
  // The file is 2500 bytes long but only 1000 are recorded as flushed, so the resume point must be
  // 1000.
  spit(fs::path(out()) / "Data" / "b.part", std::string(1000, 'b') + std::string(1500, '\0'));
  journal_record_partial(system_gate(), journal, "Data/b.part", 1000);
  // This partial file already has the full planned size, so a check of the length alone would
  // accept its zeros.
  spit(fs::path(out()) / "Data" / "c.part", std::string(2500, '\0'));  // no record

  ASSERT_EQ(run(plan, {.torrent = nullptr, .journal = &journal}), "");
  EXPECT_NE(output_.find("  Data/a                       already complete\n"), std::string::npos)
      << output_;
  EXPECT_EQ(slurp(fs::path(out()) / "Data" / "b"), std::string(4000, 'b'));
  EXPECT_EQ(slurp(fs::path(out()) / "Data" / "c"), std::string(2500, 'c'));
  EXPECT_TRUE(journal_contains(journal, "Data/b"));
  // The file stays for the caller, which removes it after its own last step.
  EXPECT_EQ(load_journal(FolderGate(out())), journal);
  std::vector<std::string> paths;
  // The range is empty when a whole file is asked for, which leaves "/c " with a trailing space.
  // "/a" is absent because the journal lists it.
  for (const CdnRequest& q : cdn_.requests()) paths.push_back(q.path + " " + q.range);
  EXPECT_EQ(paths, (std::vector<std::string>{"/b bytes=1000-", "/c "}));

  // A journal of another plan is not used: everything is fetched, nothing recorded.
  cdn_.clear_requests();
  // This journal lists Data/a, so a run that trusted it would make two requests. The three counted
  // below also show that finished files already in place are not skipped without a fitting
  // journal.
  ResumeJournal other;
  other.path = out() + "/.zth-journal";
  other.identity = {"EU", "m.mfil", "0123456789ABCDEF0123456789ABCDEF", ""};
  write_journal_header(system_gate(), other);
  journal_record(system_gate(), other, "Data/a");
  ASSERT_EQ(run(plan, {.torrent = nullptr, .journal = &other}), "");
  EXPECT_EQ(cdn_.requests().size(), 3u);
}

// What a power cut may keep: a file's bytes, its name and its journal line reach the
// disk in any order unless they are flushed. For every file: its data is flushed under
// the temporary name, then it is renamed into place, then its folder is flushed, and only
// then does a flushed journal list it; the journal's last line is flushed too.
TEST_F(Pipeline, FinishedFilesAreFlushedRenamedThenListed) {
  spit(server_.path() / "a", std::string(3000, 'a'));
  spit(server_.path() / "b", std::string(70000, 'b'));
  Recipe plan;
  plan.artifacts = {direct("Data/a", "/a", 3000), make_generated_artifact("Sub/g.txt", "", "gen"),
                    direct("Data/deep/b", "/b", 70000)};
  ResumeJournal journal;
  journal.path = out() + "/.zth-journal";
  journal.identity = {"EU", "m.mfil", plan_fingerprint(plan), ""};
  write_journal_header(system_gate(), journal);

  struct Event {
    FlushEvent kind;
    std::string path;
    std::set<std::string> listed;  // the journal's finished paths at a flush of the journal
  };
  std::vector<Event> events;
  // At a flush of the journal the observer reads the file back from disk, because the lines in it
  // at that moment are what the flush covers, whatever the object in memory holds.
  set_flush_observer([&](FlushEvent kind, const std::string& path) {
    Event e{kind, path, {}};
    if (kind == FlushEvent::data && path == journal.path)
      e.listed = load_journal(FolderGate(out())).completed;
    events.push_back(std::move(e));
  });
  const std::string error = run(plan, {.torrent = nullptr, .journal = &journal});
  // The observer refers to locals of this test, so it is cleared before the first ASSERT, which
  // returns from the function when it fails.
  set_flush_observer(nullptr);
  ASSERT_EQ(error, "") << output_;

  // Gives the index of the first match at or after from, or events.size() when there is none, so a
  // missing event compares as later than every real one.
  const auto find = [&](std::size_t from, const auto& match) {
    for (std::size_t i = from; i < events.size(); ++i) {
      if (match(events[i])) return i;
    }
    return events.size();
  };
  for (const Artifact& a : plan.artifacts) {
    const std::string dest = out() + "/" + a.path;
    const std::size_t renamed =
        find(0, [&](const Event& e) { return e.kind == FlushEvent::rename && e.path == dest; });
    ASSERT_LT(renamed, events.size()) << a.path;
    // Keeps the last flush of the temporary file before the rename. With none found the value
    // stays events.size(), and the comparison below fails.
    std::size_t flushed = events.size();
    for (std::size_t i = 0; i < renamed; ++i) {
      if (events[i].kind == FlushEvent::data && events[i].path == dest + ".part") flushed = i;
    }
    EXPECT_LT(flushed, renamed) << a.path << ": renamed before its data was flushed";
    // The search starts at the rename: an earlier flush of the same folder, made for something
    // else, would not cover this new name.
    const std::size_t folder = find(renamed, [&](const Event& e) {
      return e.kind == FlushEvent::folder && e.path == fs::path(dest).parent_path().string();
    });
    EXPECT_LT(folder, events.size()) << a.path << ": folder not flushed after the rename";
    // Searched from the first event, so a listing that came too early is found and fails the
    // comparison with folder.
    const std::size_t listed = find(0, [&](const Event& e) { return e.listed.count(a.path) != 0; });
    if (a.kind == SourceKind::Direct) {
      EXPECT_LT(listed, events.size()) << a.path << ": never listed in a flushed journal";
      EXPECT_GT(listed, folder) << a.path << ": listed before it was in place";
    } else {
      EXPECT_EQ(listed, events.size()) << a.path;  // produced anew by every run
    }
  }
  // Each flush of the journal overwrites the set, leaving the last one. If it equals what the file
  // holds after the run, no finished path was added without a flush.
  std::set<std::string> lastFlushed;
  for (const Event& e : events) {
    if (e.kind == FlushEvent::data && e.path == journal.path) lastFlushed = e.listed;
  }
  EXPECT_EQ(lastFlushed, load_journal(FolderGate(out())).completed);
  EXPECT_EQ(lastFlushed, (std::set<std::string>{"Data/a", "Data/deep/b"}));
}

// Links planted at the places of produced files, of a partial download and of the
// downloaded archives, all pointing at files outside the output folder: each link is
// replaced by the right file, and nothing outside is written, appended or truncated.
TEST_F(Pipeline, LinksAtFilePlacesAreReplacedNotWrittenThrough) {
  const std::string oldExe(20000, 'o'), newExe = std::string(10000, 'o') + "new";
  write_mpq(server_.file("base.MPQ"),
            {{"Wow.exe", vec(oldExe), true}, {"Plain.dll", vec("plain"), true}});
  write_mpq(server_.file("final.MPQ"),
            {{"pc\\Wow.exe", encode_ptch(vec(oldExe), vec(newExe)), false}});
  write_zip_file(server_.file("live.zip"), {{"Dir/Member.exe", vec("member"), true, ""}});
  const std::string body = "repair body";
  const std::string md5 = md5_hex(body);
  spit(server_.path() / "repair" / md5.substr(0, 1) / md5.substr(1, 1) / md5, body);

  Recipe plan;
  plan.repairBase = cdn_.url("/repair");
  plan.zips = {{"z", cdn_.url("/live.zip")}};
  // The links below take the place of base.MPQ but not of final.MPQ, so one run covers an archive
  // with a link in its way and one without.
  plan.mpqs = {{"base", cdn_.url("/base.MPQ"), -1, {}}, {"final", cdn_.url("/final.MPQ"), -1, {}}};
  plan.artifacts = {
      make_generated_artifact("WoW.mfil", "", "generated"),
      make_zip_artifact("Dir/Member.exe", "", "z"),
      make_mpq_artifact("Plain.dll", "", "base", "Plain.dll"),
      make_mpq_patched_artifact("Wow.exe", md5_hex(newExe), "base", "Wow.exe", "final",
                                "pc\\Wow.exe"),
      make_repair_artifact("Tool.exe", md5),
  };
  const std::map<std::string, std::string> expected = {{"WoW.mfil", "generated"},
                                                       {"Dir/Member.exe", "member"},
                                                       {"Plain.dll", "plain"},
                                                       {"Wow.exe", newExe},
                                                       {"Tool.exe", body}};

  TempDir outside;
  // Covers finished names of four artifact kinds, the temporary name of the repair download, and
  // two archives.
  const std::vector<std::string> planted = {"WoW.mfil", "Dir/Member.exe", "Plain.dll",
                                            "Wow.exe",  "Tool.exe.part",  "live.zip",
                                            "base.MPQ"};
  // Creates the output folder too; without it and Dir the links could not be made.
  fs::create_directories(fs::path(out()) / "Dir");
  for (std::size_t i = 0; i < planted.size(); ++i) {
    // Every link gets its own existing target with its own text, so a write through a link would
    // succeed, change that file, and show which place was at fault.
    const fs::path victim = outside.path() / std::to_string(i);
    spit(victim, "outside file " + planted[i]);
    fs::create_symlink(victim, fs::path(out()) / planted[i]);
  }

  ASSERT_EQ(run(plan), "") << output_;
  for (std::size_t i = 0; i < planted.size(); ++i) {
    EXPECT_EQ(slurp(outside.path() / std::to_string(i)), "outside file " + planted[i]);
  }
  for (const auto& [path, bytes] : expected) {
    // Reading follows links, so the right content alone would not prove that the link was
    // replaced.
    EXPECT_FALSE(fs::is_symlink(fs::path(out()) / path)) << path;
    EXPECT_EQ(slurp(fs::path(out()) / path), bytes) << path;
  }
  for (const char* gone : {"Tool.exe.part", "live.zip", "base.MPQ", "WoW.mfil.part"}) {
    // symlink_status looks at the link itself, so a link left behind is noticed even if its target
    // is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(out()) / gone))) << gone;
  }
}

// A resumed run whose partial download is a link: the link goes and the download starts
// from zero instead of continuing (appending to) the file it points to.
TEST_F(Pipeline, ResumedDownloadDiscardsALinkAtItsPart) {
  spit(server_.path() / "a", std::string(3000, 'a'));
  Recipe plan;
  plan.artifacts = {direct("Data/a", "/a", 3000)};
  ResumeJournal journal;
  journal.path = out() + "/.zth-journal";
  journal.identity = {"EU", "m.mfil", plan_fingerprint(plan), ""};
  write_journal_header(system_gate(), journal);

  TempDir outside;
  // A run that took the link for a partial file of 1000 bytes would ask for the range from 1000 on
  // and append 2000 bytes here.
  spit(outside.path() / "victim", std::string(1000, 'x'));
  fs::create_directories(fs::path(out()) / "Data");
  fs::create_symlink(outside.path() / "victim", fs::path(out()) / "Data" / "a.part");

  ASSERT_EQ(run(plan, {.torrent = nullptr, .journal = &journal}), "") << output_;
  EXPECT_EQ(slurp(outside.path() / "victim"), std::string(1000, 'x'));
  EXPECT_FALSE(fs::is_symlink(fs::path(out()) / "Data" / "a"));
  EXPECT_EQ(slurp(fs::path(out()) / "Data" / "a"), std::string(3000, 'a'));
  // An ASSERT, because the next line reads the first request. Its empty range means the whole file
  // was asked for.
  ASSERT_EQ(cdn_.requests().size(), 1u);
  EXPECT_EQ(cdn_.requests()[0].range, "");
}

}  // namespace
}  // namespace zenthra
