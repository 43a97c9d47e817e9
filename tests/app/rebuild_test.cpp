// End-to-end rebuilds: the test build of the program (the shipped driver over
// synthetic recipes) run as a user would, against a fake CDN on loopback.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "catalog/cdn.h"
#include "engine/download.h"
#include "engine/plan_fingerprint.h"
#include "state/journal.h"
#include "support/disk_faults.h"
#include "support/fake_cdn.h"
#include "support/folder_faults.h"
#include "support/journal_record.h"
#include "support/nginx_server.h"
#include "support/process.h"
#include "support/read_gate.h"
#include "support/recipe_file.h"
#include "support/small_tmpfs.h"
#include "support/synthetic_cdn.h"
#include "support/temp_dir.h"
#include "support/thin_disk.h"

namespace zenthra {
namespace {

using namespace testing;
namespace fs = std::filesystem;

const std::string kProgram = std::string(ZENTHRA_BINARY_DIR) + "/zenthra_testbuild";
const std::string kTree434 = "/wow-pod-retail/EU/15050.direct/";
const std::string kRunOnce =
    "SET realmlist \"127.0.0.1\"\nSET gxWindow \"1\"\nSET gxMaximize \"0\"\n"
    "SET gxResolution \"1920x1080\"\n";
const std::string kRealmlist = "set realmlist \"127.0.0.1\"\n";

// Lists what differs, so that a failure names the files.
void expect_tree(const fs::path& dir, const Tree& expected) {
  const Tree actual = read_tree(dir);
  for (const auto& [name, bytes] : expected) {
    auto it = actual.find(name);
    if (it == actual.end()) {
      ADD_FAILURE() << "missing: " << name;
    } else if (it->second != bytes) {
      ADD_FAILURE() << "differs: " << name << " (" << it->second.size() << " bytes, expected "
                    << bytes.size() << ")";
    }
  }
  for (const auto& [name, bytes] : actual) {
    if (!expected.count(name)) ADD_FAILURE() << "unexpected: " << name;
  }
}

// The one line of output that starts with "ERROR: " (at column 0: after a line feed, or
// after the carriage return that ends an erased progress line), or "" when there is none
// or more.
std::string error_line(const std::string& output) {
  std::string found;
  int count = 0;
  for (std::size_t at = output.find("ERROR: "); at != std::string::npos;
       at = output.find("ERROR: ", at + 1)) {
    if (at != 0 && output[at - 1] != '\n' && output[at - 1] != '\r') continue;
    found = output.substr(at, output.find('\n', at) - at);
    ++count;
  }
  return count == 1 ? found : "";
}

// Waits (up to ten seconds) until file holds more than bytes bytes.
bool wait_for_size(const std::string& file, std::uintmax_t bytes) {
  for (int i = 0; i < 400; ++i) {
    std::error_code ec;
    if (fs::file_size(file, ec) > bytes && !ec) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// Each test gets its own server and synthetic builds (ctest runs every test in a process
// of its own, so there is nothing to share).
class Rebuild : public ::testing::Test {
 protected:
  void SetUp() override {
    cdn_ = std::make_unique<FakeCdn>(server_.path());
    synthetic_ =
        std::make_unique<SyntheticCdn>(make_synthetic_cdn(server_.path(), cdn_->base_url()));
    recipes_ = server_.file("recipes.txt");
    write_recipe_file(recipes_, {synthetic_->v434.recipe, synthetic_->v548.recipe});
  }

  ProcessResult run(std::vector<std::string> args, const std::string& input = "") {
    return run_process(kProgram, args,
                       {.stdinText = input,
                        .timeout = std::chrono::seconds(120),
                        .extraEnv = {"ZENTHRA_TEST_RECIPES=" + recipes_}});
  }

  std::string out() const { return work_.file("out"); }

  // The recipe's files (with the pointer for region), plus data files, plus WTF files.
  Tree client_tree(const SyntheticBuild& build, const std::string& region,
                   const std::vector<std::string>& data, const std::string& wtfLocale) {
    Tree t;
    for (const auto& [path, bytes] : build.artifactBytes) {
      std::string name = path;
      std::replace(name.begin(), name.end(), '\\', '/');
      t[name] = bytes;
    }
    if (region == "NA") t["WoW.mfil"] = build.pointerNA;
    for (const std::string& d : data) t[d] = synthetic_->dataFiles.at(d);
    t["WTF/RunOnce.wtf"] = kRunOnce;
    t["Data/" + wtfLocale + "/realmlist.wtf"] = kRealmlist;
    return t;
  }

  Tree data_tree(const std::vector<std::string>& data) {
    Tree t;
    for (const std::string& d : data) t[d] = synthetic_->dataFiles.at(d);
    return t;
  }

  static std::vector<std::string> neutral_with(std::vector<std::string> more) {
    std::vector<std::string> all = synthetic::kNeutral;
    all.push_back(synthetic::kCineNeutral);
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }

  TempDir server_;
  std::unique_ptr<FakeCdn> cdn_;
  std::unique_ptr<SyntheticCdn> synthetic_;
  std::string recipes_;
  TempDir work_;
};

TEST_F(Rebuild, Client434FromRepairAreaZipAndManifest) {
  const ProcessResult r = run({"client", "4.3.4", out(), "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  using namespace synthetic;
  expect_tree(out(), client_tree(synthetic_->v434, "EU", neutral_with({kEnUS, kCineEnUS}), "enUS"));
  EXPECT_NE(r.output.find("Downloading WoWLive-64-Win-15595.zip...\n"), std::string::npos);
  EXPECT_NE(r.output.find("  WoW.mfil                     "), std::string::npos);
  EXPECT_NE(r.output.find("\n=== Reconstruction complete ===\n  artifacts written : 15\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("  size-checked      : 7\n  piece-verified    : 0\n"), std::string::npos);
  EXPECT_NE(r.output.find("  Localhost safety realmlist: 127.0.0.1\nDone.\n"), std::string::npos);
  // Unsafe manifest names never left the output folder (nor were they fetched).
  EXPECT_FALSE(fs::exists(work_.path() / "escape.txt"));
  for (const CdnRequest& q : cdn_->requests()) EXPECT_EQ(q.path.find("escape"), std::string::npos);
}

TEST_F(Rebuild, Client548ForNaWithAllLocalesAndTorrent) {
  const ProcessResult r =
      run({"client", "5.4.8", "--region", "NA", "--locale", "all", "--tfil",
           synthetic_->torrent.string(), out(), "--yes", "--realmlist", "logon.example.net"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  using namespace synthetic;
  Tree expected = client_tree(synthetic_->v548, "NA",
                              neutral_with({kEnUS, kDeDE, kZhCN, kAlternate, kCineEnUS}), "enUS");
  expected["WTF/RunOnce.wtf"] =
      "SET realmlist \"logon.example.net\"\nSET gxWindow \"1\"\nSET gxMaximize \"0\"\n"
      "SET gxResolution \"1920x1080\"\n";
  expected["Data/enUS/realmlist.wtf"] = "set realmlist \"logon.example.net\"\n";
  expect_tree(out(), expected);
  EXPECT_NE(r.output.find("  " + kCineDeDE), std::string::npos);
  EXPECT_NE(r.output.find(" SKIPPED (optional, source missing)\n"), std::string::npos);
  EXPECT_NE(r.output.find("  Verifying Data/zhCN/locale-zhCN.MPQ (piece SHA-1)...\n"),
            std::string::npos);
  EXPECT_NE(r.output.find("  size-checked      : 10\n  piece-verified    : 10\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("  Realmlist: logon.example.net (set via --realmlist)\n"),
            std::string::npos);
  // The archives came from the NA tree.
  bool naFinal = false;
  for (const CdnRequest& q : cdn_->requests()) {
    naFinal |= q.path == "/wow-pod-retail/NA/15890.direct/Updates/wow-0-18414-Win-final.MPQ";
  }
  EXPECT_TRUE(naFinal);
}

TEST_F(Rebuild, DataAndLocaleModesWriteNoRecipeFilesNorWtf) {
  using namespace synthetic;
  ProcessResult r = run({"data", "5.4.8", out(), "--yes", "--no-cinematics"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  expect_tree(out(), data_tree(neutral_with({})));
  EXPECT_EQ(r.output.find("realmlist"), std::string::npos);
  EXPECT_NE(r.output.find("Done.\n"), std::string::npos);

  const std::string other = work_.file("locale");
  r = run({"locale", "4.3.4", "--locale", "deDE,zhCN", "--no-cinematics", other, "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  expect_tree(other, data_tree({kDeDE, kZhCN}));

  const std::string cine = work_.file("cine");
  r = run({"locale", "4.3.4", "--locale", "enUS", cine, "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  expect_tree(cine, data_tree({kEnUS, kCineEnUS}));
}

TEST_F(Rebuild, TorrentCatchesACorruptedDirectFile) {
  const fs::path served = server_.path() / kTree434.substr(1) / synthetic::kNeutral[1];
  const std::string good = slurp(served);
  std::string bad = good;
  bad[20000] ^= 0x40;  // in the file's second 16 KiB piece
  spit(served, bad);
  const ProcessResult r =
      run({"client", "4.3.4", out(), "--yes", "--tfil", synthetic_->torrent.string()});
  spit(served, good);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("ERROR: verify_file_pieces: piece "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" mismatch in Data/common-2.MPQ\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(out() + "/Data/common-2.MPQ.part"));
  EXPECT_FALSE(fs::exists(out() + "/Data/common-2.MPQ"));
  EXPECT_TRUE(fs::exists(out() + "/.zth-journal"));
}

// A direct file cut short by another program after its size was taken, while its
// pieces are checked: the run ends with one error line (no signal) and discards the
// file; the next run fetches it again and finishes the tree.
TEST_F(Rebuild, FileCutShortWhileItsPiecesAreCheckedThenTheRerunFinishes) {
  const fs::path data = fs::path(out()) / "Data";
  fs::create_directories(data);
  const std::vector<std::string> args = {"client", "4.3.4",  out(),
                                         "--yes",  "--tfil", synthetic_->torrent.string()};
  ProcessResult r;
  {
    ReadGate gate(data, "common-2.MPQ.part", 1, [&] {
      std::error_code ec;
      fs::resize_file(data / "common-2.MPQ.part", 1000, ec);
      EXPECT_FALSE(ec) << ec.message();
    });
    if (!gate.opened()) GTEST_SKIP() << "no fanotify permission events here";
    r = run(args);
    EXPECT_TRUE(gate.acted());
  }
  EXPECT_EQ(r.exitCode, 1) << r.output;
  const std::size_t error = r.output.find("ERROR:");
  ASSERT_NE(error, std::string::npos) << r.output;
  EXPECT_EQ(r.output.substr(error),
            "ERROR: verify_file_pieces: on-disk size mismatch for Data/common-2.MPQ\n");
  EXPECT_FALSE(fs::exists(data / "common-2.MPQ.part"));

  r = run(args);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  using namespace synthetic;
  expect_tree(out(), client_tree(synthetic_->v434, "EU", neutral_with({kEnUS, kCineEnUS}), "enUS"));
}

TEST_F(Rebuild, DroppedConnectionResumesWithARangeRequest) {
  const std::string path = kTree434 + synthetic::kNeutral[1];
  cdn_->drop_after(path, 30000, 1);
  ProcessResult r = run({"client", "4.3.4", out(), "--yes"});
  ASSERT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("ERROR: download failed: "), std::string::npos) << r.output;
  EXPECT_EQ(fs::file_size(out() + "/Data/common-2.MPQ.part"), 30000u);
  EXPECT_TRUE(fs::exists(out() + "/.zth-journal"));
  EXPECT_FALSE(fs::exists(out() + "/.zth-lock"));  // a failed run removes it too

  cdn_->clear_requests();
  r = run({"client", "4.3.4", out(), "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  using namespace synthetic;
  expect_tree(out(), client_tree(synthetic_->v434, "EU", neutral_with({kEnUS, kCineEnUS}), "enUS"));
  EXPECT_EQ(r.output.find("NOTE:"), std::string::npos);
  std::set<std::string> fetched;
  std::string range;
  for (const CdnRequest& q : cdn_->requests()) {
    fetched.insert(q.path);
    if (q.path == path) range = q.range;
  }
  EXPECT_EQ(range, "bytes=30000-");
  // Finished before the drop, journaled, and not fetched again.
  EXPECT_FALSE(fetched.count(kTree434 + kNeutral[0]));
  EXPECT_FALSE(fetched.count(kTree434 + kEnUS));
  EXPECT_NE(r.output.find("  Data/common.MPQ              already complete\n"), std::string::npos)
      << r.output;
}

// A manifest file answered with bytes that can never be it (a network's login page, a
// compressed body, a body that goes on past the file's size): the run fails with one
// error, keeps none of those bytes (an answer that says so in its head never reaches the
// file; one that shows it only as it arrives is discarded with a line), and the next run,
// against a healthy server, downloads that file from its first byte and rebuilds the
// same tree.
TEST_F(Rebuild, RefusedBodyIsDiscardedAndTheNextRunStartsTheFileAgain) {
  const std::string name = synthetic::kNeutral[1];
  const std::string path = kTree434 + name;
  const std::string part = out() + "/" + name + ".part";
  const std::string size = std::to_string(synthetic_->dataFiles.at(name).size());
  const struct {
    const char* name;
    std::function<void()> fault;
    std::string error;
    std::string reason;  // of the discard line; "" when nothing reached the file
  } cases[] = {
      {"login page", [&] { cdn_->answer_with(path, kLoginPage); },
       "download failed: the server sent Content-Length: 61 for a file of " + size + " bytes", ""},
      {"login page without a length",
       [&] {
         cdn_->no_content_length("/login");
         cdn_->answer_with("/login", kLoginPage);
         cdn_->redirect(path, "/login");
       },
       "size mismatch for " + part, "the finished transfer left 61 bytes, not " + size},
      {"gzip body", [&] { cdn_->answer_with(path, kGzipBody, kGzipHeader); },
       "download failed: the server sent an encoded body (Content-Encoding: gzip)", ""},
      {"endless body", [&] { cdn_->endless(path, 256 << 20); }, "size mismatch for " + part,
       "the server sent more than " + size + " bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out());
    c.fault();
    ProcessResult r = run({"client", "4.3.4", out(), "--yes"});
    ASSERT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(error_line(r.output), "ERROR: " + c.error) << r.output;
    const std::string discarded =
        "  common-2.MPQ.part: discarded the partial file (" + c.reason + ")\n";
    EXPECT_EQ(r.output.find(discarded) != std::string::npos, !c.reason.empty()) << r.output;
    EXPECT_FALSE(fs::exists(part));
    EXPECT_TRUE(fs::exists(out() + "/.zth-journal"));

    const std::uint16_t port = cdn_->port();  // the same server, with no faults left
    cdn_.reset();
    cdn_ = std::make_unique<FakeCdn>(server_.path(), port);
    r = run({"client", "4.3.4", out(), "--yes"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Done.\n"), std::string::npos);
    using namespace synthetic;
    expect_tree(out(),
                client_tree(synthetic_->v434, "EU", neutral_with({kEnUS, kCineEnUS}), "enUS"));
    std::string range = "(not fetched)";
    for (const CdnRequest& q : cdn_->requests()) {
      if (q.path == path) range = q.range;
    }
    EXPECT_EQ(range, "");
  }
}

// A partial file that the server will not continue (it answers the range with the
// whole file, or with 416): the run starts that file over and finishes.
TEST_F(Rebuild, ServerThatIgnoresRangesDoesNotBlockTheFolder) {
  const std::string name = synthetic::kNeutral[1];
  const std::string path = kTree434 + name;
  const struct {
    const char* name;
    std::function<void()> fault;
  } cases[] = {
      {"200 with the whole file", [&] { cdn_->ignore_ranges(path); }},
      {"416 to a range inside the file", [&] { cdn_->refuse_ranges(path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out());
    cdn_->drop_after(path, 30000, 1);
    ProcessResult r = run({"client", "4.3.4", out(), "--yes"});
    ASSERT_EQ(r.exitCode, 1) << r.output;
    ASSERT_EQ(fs::file_size(out() + "/" + name + ".part"), 30000u);

    c.fault();
    r = run({"client", "4.3.4", out(), "--yes"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("  common-2.MPQ.part: the server did not continue the partial file; "
                            "downloading again from the start\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Done.\n"), std::string::npos);
    using namespace synthetic;
    expect_tree(out(),
                client_tree(synthetic_->v434, "EU", neutral_with({kEnUS, kCineEnUS}), "enUS"));
  }
}

// A killed run leaves its partial file longer than what it recorded as being on stable
// storage (a record comes every 2 s while bytes arrive): after a power cut the bytes past
// the record might not be there. The next run continues from the record.
TEST_F(Rebuild, KilledProcessResumesFromWhatItRecorded) {
  const std::string path = kTree434 + synthetic::kEnUS;
  const std::string part = out() + "/" + synthetic::kEnUS + ".part";
  cdn_->slow(path, 40000);  // 150000 bytes: about four seconds
  std::string killedOutput;
  {
    RunningProcess p(kProgram, {"client", "4.3.4", out(), "--yes"},
                     {"ZENTHRA_TEST_RECIPES=" + recipes_});
    wait_for_size(part, 100000);
    p.kill();
    killedOutput = p.wait().output;
  }
  std::error_code ec;
  const auto partSize = fs::file_size(part, ec);
  ASSERT_FALSE(ec) << killedOutput;
  EXPECT_GT(partSize, 100000u);
  EXPECT_LT(partSize, 150000u);
  const std::int64_t recorded =
      journal_partial_length(load_journal(FolderGate(out())), synthetic::kEnUS + ".part");
  EXPECT_GT(recorded, 0);
  EXPECT_LT(recorded, static_cast<std::int64_t>(partSize));
  // The killed run's lock file stays behind; its lock went with the process.
  EXPECT_TRUE(fs::exists(out() + "/.zth-lock"));

  cdn_->clear_requests();
  const ProcessResult r = run({"client", "4.3.4", out(), "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  using namespace synthetic;
  expect_tree(out(), client_tree(synthetic_->v434, "EU", neutral_with({kEnUS, kCineEnUS}), "enUS"));
  std::string range;
  for (const CdnRequest& q : cdn_->requests()) {
    if (q.path == path) range = q.range;
  }
  EXPECT_EQ(range, "bytes=" + std::to_string(recorded) + "-");
}

// What a power cut leaves, made by hand after a killed run: a partial file whose size ran
// ahead of its bytes (zeros past what was recorded, or zeros all through at the full
// size, which a server answers with 416), the journal's unflushed last line as NUL bytes,
// and another command's partial file that no line names. The next run trusts only what
// was recorded, and the tree it ends with is the client's alone.
TEST_F(Rebuild, WhatAPowerCutLeavesIsNeitherTrustedNorLeftBehind) {
  using namespace synthetic;
  const std::string path = kTree434 + kEnUS;
  const std::string part = out() + "/" + kEnUS + ".part";
  const std::string& served = synthetic_->dataFiles.at(kEnUS);
  const struct {
    const char* name;
    std::int64_t recorded;  // the journal's record of the partial file
    std::string partial;    // what the disk gives back
    std::string range;      // what the next run asks for
  } cases[] = {
      {"zeros past the record", 60000,
       served.substr(0, 60000) + std::string(served.size() - 80000, '\0'), "bytes=60000-"},
      {"zeros at the full size", 0, std::string(served.size(), '\0'), ""},
      {"nothing recorded", 0, served.substr(0, 90000), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out());
    cdn_->drop_after(path, 1000);
    ASSERT_EQ(run({"client", "4.3.4", out(), "--yes"}).exitCode, 1);
    ResumeJournal journal = load_journal(FolderGate(out()));
    ASSERT_TRUE(journal.valid);
    journal_record_partial(system_gate(), journal, kEnUS + ".part", 0);
    if (c.recorded > 0) journal_record_partial(system_gate(), journal, kEnUS + ".part", c.recorded);
    spit(part, c.partial);
    spit(out() + "/.zth-journal", slurp(out() + "/.zth-journal") + std::string(40, '\0'));
    fs::create_directories(out() + "/Data/deDE");
    spit(out() + "/" + kDeDE + ".part", std::string(24 << 10, 'd'));

    cdn_->clear_requests();
    const ProcessResult r = run({"client", "4.3.4", out(), "--yes"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    expect_tree(out(),
                client_tree(synthetic_->v434, "EU", neutral_with({kEnUS, kCineEnUS}), "enUS"));
    std::string range = "(not fetched)";
    for (const CdnRequest& q : cdn_->requests()) {
      if (q.path == path) range = q.range;
    }
    EXPECT_EQ(range, c.range);
  }
}

// The output folder's disk is full for a moment while a manifest file (checked by size
// only) is being downloaded. That run fails; the next one resumes the partial file and
// rebuilds the same tree as an undisturbed run.
// What a user's machine does to a folder between two runs, after a run cut half-way
// through a file: the rerun finishes the same tree, and nothing outside the folder (a
// backup that shares its files' inodes) changes.
TEST_F(Rebuild, WhatTheMachineDidBetweenTwoRunsIsNeverWrittenThrough) {
  const std::string name = synthetic::kNeutral[1];
  const std::string backup = work_.file("backup");
  for (const FolderFault& c : folder_faults_between_runs()) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out());
    fs::remove_all(backup);
    cdn_->drop_after(kTree434 + name, 30000, 1);
    ProcessResult r = run({"client", "4.3.4", out(), "--yes"});
    ASSERT_EQ(r.exitCode, 1) << r.output;
    c.between(out(), backup, out() + "/" + name + ".part");
    const Tree backedUp = read_tree(backup);
    r = run({"client", "4.3.4", out(), "--yes"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    using namespace synthetic;
    expect_tree(out(),
                client_tree(synthetic_->v434, "EU", neutral_with({kEnUS, kCineEnUS}), "enUS"));
    EXPECT_TRUE(read_tree(backup) == backedUp);
    if (backedUp.count(name + ".part") != 0) {  // a backup of the cut run's state, as it was
      EXPECT_EQ(backedUp.count(".zth-journal"), 1u);
      EXPECT_EQ(backedUp.at(name + ".part").size(), 30000u);
    }
  }
}

// What the disk does during a run (support/disk_faults.h: the same table as the Windows
// build's under Wine), through the test build's fault disk, in any machine's suite: each
// ends in one error line (or, at a power cut, with the process), never "Done.", and the
// rerun on a healthy disk finishes the same tree.
TEST_F(Rebuild, WhatTheDiskDoesDuringARunEndsInOneErrorAndTheRerunFinishes) {
  const std::string name = synthetic::kNeutral[1];
  for (const DiskFaultCase& c : disk_faults_during_a_run(name.substr(name.rfind('/') + 1))) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out());
    ProcessResult r = run_process(kProgram, {"client", "4.3.4", out(), "--yes"},
                                  {.timeout = std::chrono::seconds(120),
                                   .extraEnv = {"ZENTHRA_TEST_RECIPES=" + recipes_,
                                                std::string(kFaultDiskVariable) + "=" + c.script}});
    ASSERT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_EQ(r.output.find("Done."), std::string::npos) << r.output;
    if (!c.errorStart.empty()) {
      EXPECT_EQ(error_line(r.output).rfind(c.errorStart, 0), 0u) << r.output;
    }
    r = run({"client", "4.3.4", out(), "--yes"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    using namespace synthetic;
    expect_tree(out(),
                client_tree(synthetic_->v434, "EU", neutral_with({kEnUS, kCineEnUS}), "enUS"));
  }
}

// An answer whose head does not prove it is the file (two Content-Length headers, a
// login page's and the file's) is refused before its first byte; the healthy rerun
// finishes the same tree.
TEST_F(Rebuild, AnswerWithConflictingLengthsIsRefusedFromItsHead) {
  const std::string name = synthetic::kNeutral[1];
  const std::string size = std::to_string(synthetic_->dataFiles.at(name).size());
  cdn_->answer_with(kTree434 + name, kLoginPage, "Content-Length: " + size + "\r\n");
  ProcessResult r = run({"client", "4.3.4", out(), "--yes"});
  ASSERT_EQ(r.exitCode, 1) << r.output;
  EXPECT_EQ(error_line(r.output),
            "ERROR: download failed: the server sent conflicting Content-Length headers for a "
            "file of " +
                size + " bytes");
  EXPECT_FALSE(fs::exists(out() + "/" + name + ".part"));
  r = run({"client", "4.3.4", out(), "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  using namespace synthetic;
  expect_tree(out(), client_tree(synthetic_->v434, "EU", neutral_with({kEnUS, kCineEnUS}), "enUS"));
}

TEST_F(Rebuild, DiskFullForAMomentThenTheRerunBuildsTheSameTree) {
  SmallTmpfs disk(16 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string out = disk.file("out");
  const std::string name = synthetic::kNeutral[1];
  const std::string part = out + "/" + name + ".part";
  cdn_->slow(kTree434 + name, 30000);  // 70000 bytes: over two seconds
  ProcessResult first;
  {
    RunningProcess p(kProgram, {"client", "4.3.4", out, "--yes"},
                     {"ZENTHRA_TEST_RECIPES=" + recipes_});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code ec;
    while (!(fs::file_size(part, ec) >= 15000 && !ec) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(disk.fill());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    disk.free_space();
    first = p.wait();
  }
  ASSERT_EQ(first.exitCode, 1) << first.output;
  EXPECT_NE(first.output.find(std::string("ERROR: download failed: ") +
                              curl_easy_strerror(CURLE_WRITE_ERROR) + "\n"),
            std::string::npos)
      << first.output;
  const std::string kept = slurp(part);
  const std::string& served = synthetic_->dataFiles.at(name);
  EXPECT_TRUE(kept.size() < served.size() && served.compare(0, kept.size(), kept) == 0)
      << "the partial file is not a prefix of the served one";

  const ProcessResult r = run({"client", "4.3.4", out, "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  using namespace synthetic;
  expect_tree(out, client_tree(synthetic_->v434, "EU", neutral_with({kEnUS, kCineEnUS}), "enUS"));
}

TEST_F(Rebuild, ChangedRegionIsIncompatibleAndADeclinedPreflightTouchesNothing) {
  cdn_->drop_after(kTree434 + synthetic::kNeutral[1], 1000, 1);
  ProcessResult r = run({"client", "4.3.4", out(), "--yes"});
  ASSERT_EQ(r.exitCode, 1) << r.output;
  const Tree before = read_tree(out());

  r = run({"client", "4.3.4", out(), "--region", "NA"}, "n\n");
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("NOTE: previous download state in this folder is from an incompatible "
                          "run and will\n      be discarded when you confirm.\nPre-flight: "),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("Proceed with download? [y/N]: "), std::string::npos);
  EXPECT_EQ(read_tree(out()), before);

  // Confirmed, the stale state goes and the NA run completes.
  r = run({"client", "4.3.4", out(), "--region", "NA"}, "y\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  using namespace synthetic;
  expect_tree(out(), client_tree(synthetic_->v434, "NA", neutral_with({kEnUS, kCineEnUS}), "enUS"));
}

TEST_F(Rebuild, DamagedArchiveFailsAndTheNextRunContinues) {
  const fs::path served =
      server_.path() / "wow-pod-retail/EU/15890.direct/Updates/wow-0-18414-Win-final.MPQ";
  const std::string good = slurp(served);
  spit(served, std::string(good.size(), '\0'));
  ProcessResult r = run({"client", "5.4.8", out(), "--yes"});
  spit(served, good);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(
      r.output.find("ERROR: SFileOpenArchive failed: " + out() + "/wow-0-18414-Win-final.MPQ\n"),
      std::string::npos)
      << r.output;
  EXPECT_FALSE(fs::exists(out() + "/base-Win.MPQ"));  // archives are removed on failure
  EXPECT_TRUE(fs::exists(out() + "/.zth-journal"));

  r = run({"client", "5.4.8", out(), "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("NOTE:"), std::string::npos);  // resumed
  using namespace synthetic;
  expect_tree(out(), client_tree(synthetic_->v548, "EU", neutral_with({kEnUS, kCineEnUS}), "enUS"));
}

TEST_F(Rebuild, SecondRunOnTheSameFolderStopsAtOnce) {
  cdn_->slow(kTree434 + synthetic::kEnUS, 40000);  // 150000 bytes: about four seconds
  RunningProcess first(kProgram, {"client", "4.3.4", out(), "--yes"},
                       {"ZENTHRA_TEST_RECIPES=" + recipes_});
  ASSERT_TRUE(wait_for_size(out() + "/" + synthetic::kEnUS + ".part", 0));
  // The same run would resume the journal and append to the same partial file; a run
  // for another region would discard them. Neither gets as far as the folder.
  const std::vector<std::vector<std::string>> others = {
      {"client", "4.3.4", out(), "--yes"}, {"client", "4.3.4", "--region", "NA", out(), "--yes"}};
  for (const std::vector<std::string>& args : others) {
    const ProcessResult r = run(args);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(error_line(r.output), "ERROR: output folder " + out() + " is in use by another run")
        << r.output;
    EXPECT_EQ(r.output.find("Downloading"), std::string::npos) << r.output;
  }
  const ProcessResult r = first.wait();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Done.\n"), std::string::npos);
  using namespace synthetic;
  expect_tree(out(), client_tree(synthetic_->v434, "EU", neutral_with({kEnUS, kCineEnUS}), "enUS"));
}

// A finished tree holds only the client, whichever command left things in the folder:
// a run killed in the middle of a download, then a different command that finishes
// there. The killed run's partial files, kept archives and temporary names all go.
TEST_F(Rebuild, FinishingRunRemovesWhatAnotherCommandLeftBehind) {
  using namespace synthetic;
  const std::string tree548 = "/wow-pod-retail/EU/15890.direct/";
  struct Case {
    std::string name;
    std::vector<std::string> first;  // killed once `waitFor` (below the folder) grows
    std::string slowPath, waitFor;
    std::string planted;              // made by hand after the kill: a write cut short
    std::vector<std::string> second;  // finishes
    Tree expected;
    Tree mayStay;  // finished client files of the first command
  };
  const Tree client434 =
      client_tree(synthetic_->v434, "EU", neutral_with({kEnUS, kCineEnUS}), "enUS");
  const std::vector<Case> cases = {
      {"deDE then enUS",
       {"client", "4.3.4", "--locale", "deDE", "--yes"},
       kTree434 + kDeDE,
       kDeDE + ".part",
       "",
       {"client", "4.3.4", "--yes"},
       client434,
       {}},
      {"5.4.8 then 4.3.4",
       {"client", "5.4.8", "--yes"},
       tree548 + "Updates/wow-0-18414-Win-final.MPQ",
       "wow-0-18414-Win-final.MPQ",
       "",
       {"client", "4.3.4", "--yes"},
       client434,
       {}},
      {"client killed at WoW.mfil then data",
       {"client", "4.3.4", "--yes"},
       kTree434 + kEnUS,
       kEnUS + ".part",
       "WoW.mfil.part",
       {"data", "4.3.4", "--no-cinematics", "--yes"},
       data_tree(neutral_with({})),
       client434},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = work_.file("case-" + std::to_string(&c - cases.data()));
    cdn_->slow(c.slowPath, 40000);
    {
      std::vector<std::string> args = c.first;
      args.push_back(folder);
      RunningProcess p(kProgram, args, {"ZENTHRA_TEST_RECIPES=" + recipes_});
      const bool grew = wait_for_size(folder + "/" + c.waitFor, 0);
      p.kill();
      ASSERT_TRUE(grew) << p.wait().output;
    }
    cdn_->slow(c.slowPath, 0);
    if (!c.planted.empty()) spit(fs::path(folder) / c.planted, "cut short");
    std::vector<std::string> args = c.second;
    args.push_back(folder);
    const ProcessResult r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    Tree actual = read_tree(folder);
    for (const auto& [name, bytes] : c.mayStay) {
      auto it = actual.find(name);
      if (it != actual.end() && !c.expected.count(name) && it->second == bytes) actual.erase(it);
    }
    const TempDir check;
    for (const auto& [name, bytes] : actual) spit(check.path() / name, bytes);
    expect_tree(check.path(), c.expected);
  }
}

// Journal lines the program did not write (a copied folder, a hand edit) name a
// finished client file in several spellings, a file outside the folder through a link,
// and the folders themselves: the finishing run removes none of them and ends with the
// whole client.
TEST_F(Rebuild, JournalLinesNotWrittenByTheProgramRemoveNoClientFileNorAnythingOutside) {
  using namespace synthetic;
  const TempDir elsewhere;
  spit(elsewhere.path() / "victim.bin", "not ours");
  cdn_->drop_after(kTree434 + kEnUS, 1000);
  ASSERT_EQ(run({"client", "4.3.4", out(), "--yes"}).exitCode, 1);
  ASSERT_TRUE(fs::exists(out() + "/Data/common.MPQ"));  // finished before the drop
  fs::create_directory_symlink(elsewhere.path(), out() + "/lnk");
  // A folder below Data kept on purpose as a link elsewhere, where a browser's partial
  // download lies: no journal line reaches it.
  const TempDir shared;
  spit(shared.path() / "notes.txt.part", "a browser's");
  fs::create_directory_symlink(shared.path(), out() + "/Data/shared");
  std::string planted;
  for (const char* name :
       {"./Data/common.MPQ", "Data\\common.MPQ", "Data//common.MPQ", "lnk/victim.bin", "Data", ".",
        "Wow.exe", "Data/shared/notes.txt.part"}) {
    planted += journal_record_line(std::string("#zth temp=") + name);
  }
  spit(out() + "/.zth-journal", slurp(out() + "/.zth-journal") + planted);

  const ProcessResult r = run({"client", "4.3.4", out(), "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  fs::remove(out() + "/Data/shared");
  expect_tree(out(), client_tree(synthetic_->v434, "EU", neutral_with({kEnUS, kCineEnUS}), "enUS"));
  EXPECT_EQ(slurp(elsewhere.path() / "victim.bin"), "not ours");
  EXPECT_EQ(slurp(shared.path() / "notes.txt.part"), "a browser's");
  EXPECT_TRUE(fs::is_symlink(out() + "/lnk"));
}

// A body of no known size that never ends (the repair file, the installer ZIP) on a disk
// that fills: the run fails, and what it wrote is gone, so that the next run has the room
// it had before and finishes. The disk is the fault disk that refuses every write after
// the 20th (on any machine), then, with root, a small tmpfs.
TEST_F(Rebuild, BodiesOfUnknownSizeThatNeverEndLeaveNothingBehind) {
  const std::string base = cdn_->base_url();
  const Recipe& recipe = synthetic_->v434.recipe;
  const std::string repair = repair_url(recipe.repairBase, recipe.artifacts.front().md5);
  const struct {
    const char* name;
    std::string path;  // on the server
    std::string file;  // what the run writes below its folder
  } cases[] = {
      {"repair file", repair.substr(base.size()), recipe.artifacts.front().path + ".part"},
      {"installer ZIP", recipe.zips.front().url.substr(base.size()),
       archive_name(recipe.zips.front().url)},
  };
  ASSERT_EQ(recipe.artifacts.front().kind, SourceKind::Repair);
  SmallTmpfs disk(8 << 20);
  const std::vector<std::pair<std::string, std::string>> disks = {
      {work_.file("fault-disk"), std::string(kFaultDiskVariable) + "=append:20:stay"},
      {disk.mounted() ? disk.file("out") : "", ""}};
  for (const auto& [out, faults] : disks) {
    if (out.empty()) GTEST_SKIP() << "cannot mount a tmpfs here";
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (faults.empty() ? " on a tmpfs" : " on the fault disk"));
      fs::remove_all(out);
      const std::int64_t room = faults.empty() ? disk.available() : 0;
      cdn_->endless(c.path, std::int64_t{1} << 30);
      std::vector<std::string> env = {"ZENTHRA_TEST_RECIPES=" + recipes_};
      if (!faults.empty()) env.push_back(faults);
      ProcessResult r = run_process(kProgram, {"client", "4.3.4", out, "--yes"},
                                    {.timeout = std::chrono::seconds(120), .extraEnv = env});
      ASSERT_EQ(r.exitCode, 1) << r.output;
      EXPECT_EQ(error_line(r.output),
                std::string("ERROR: download failed: ") + curl_easy_strerror(CURLE_WRITE_ERROR))
          << r.output;
      EXPECT_FALSE(fs::exists(out + "/" + c.file));
      if (faults.empty()) {
        EXPECT_GT(disk.available(), room - (2 << 20));
      }

      r = run({"client", "4.3.4", out, "--yes"});
      ASSERT_EQ(r.exitCode, 0) << r.output;
      using namespace synthetic;
      expect_tree(out,
                  client_tree(synthetic_->v434, "EU", neutral_with({kEnUS, kCineEnUS}), "enUS"));
    }
  }
}

// A thin-provisioned disk runs out of room while files are flushed. The run ends with
// the flush's error, never "Done."; once there is room again, the next run ends with the
// same tree as an undisturbed run, as the disk itself holds it (read after a remount,
// not from the page cache).
TEST_F(Rebuild, FailedFlushIsNeverFollowedByDone) {
  ThinDisk disk(256 << 20, 12 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "cannot loop-mount an ext4 image here";
  const TempDir root;
  FakeCdn cdn(root.path());
  const SyntheticCdn big = make_synthetic_cdn(
      root.path(), cdn.base_url(), {.seed = 5, .dataBytes = 40 << 20, .bulkFileBytes = 8 << 20});
  const std::string recipes = root.file("recipes.txt");
  write_recipe_file(recipes, {big.v434.recipe, big.v548.recipe});
  const auto rebuild = [&](const std::string& folder) {
    return run_process(
        kProgram, {"client", "4.3.4", "--locale", "enUS", "--yes", folder},
        {.timeout = std::chrono::seconds(120), .extraEnv = {"ZENTHRA_TEST_RECIPES=" + recipes}});
  };
  const std::string reference = work_.file("reference");
  ASSERT_EQ(rebuild(reference).exitCode, 0);

  const std::string out = disk.file("out");
  ProcessResult r = rebuild(out);
  ASSERT_EQ(r.exitCode, 1) << r.output;
  EXPECT_EQ(error_line(r.output).rfind("ERROR: filesystem error: flush: ", 0), 0u) << r.output;
  EXPECT_EQ(r.output.find("Done."), std::string::npos);

  ASSERT_TRUE(disk.grow(512 << 20));
  ASSERT_TRUE(disk.remount());
  r = rebuild(out);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_TRUE(disk.remount());
  expect_tree(out, read_tree(reference));
}

// Standard output on a pipe that nobody reads any more (`zenthra ... | head -c 0`): the
// run goes on, and a failure still ends with its error line, on standard error.
TEST_F(Rebuild, ClosedStandardOutputNeitherStopsTheRunNorSilencesItsError) {
  // The program with standard output on a pipe whose reader is gone, and standard error
  // collected; the exit code, or -1 when a signal ended it.
  const auto run_closed = [&](std::vector<std::string> args, std::string& errors) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return -2;
    close(outPipe[0]);  // no reader, from the start
    const std::string env = "ZENTHRA_TEST_RECIPES=" + recipes_;
    const pid_t pid = fork();
    if (pid == 0) {
      signal(SIGPIPE, SIG_DFL);  // as a shell starts a command
      dup2(outPipe[1], 1);
      dup2(errPipe[1], 2);
      close(errPipe[0]);
      putenv(const_cast<char*>(env.c_str()));
      std::vector<char*> argv = {const_cast<char*>(kProgram.c_str())};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(kProgram.c_str(), argv.data());
      _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) errors.append(buffer, n);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  using namespace synthetic;
  const fs::path served = server_.path() / kTree434.substr(1) / kEnUS;
  const std::string good = slurp(served);
  fs::remove(served);
  std::string errors;
  EXPECT_EQ(run_closed({"client", "4.3.4", out(), "--yes"}, errors), 1);
  EXPECT_EQ(error_line(errors).rfind("ERROR: ", 0), 0u) << errors;
  EXPECT_TRUE(fs::exists(out() + "/.zth-journal"));  // the resume state stays
  EXPECT_TRUE(fs::exists(out() + "/" + kNeutral[0]));

  spit(served, good);
  errors.clear();
  EXPECT_EQ(run_closed({"client", "4.3.4", out(), "--yes"}, errors), 0);
  EXPECT_EQ(errors, "");
  expect_tree(out(), client_tree(synthetic_->v434, "EU", neutral_with({kEnUS, kCineEnUS}), "enUS"));
}

TEST_F(Rebuild, FailedWtfWriteKeepsTheJournalAndTheRerunFetchesNoDataAgain) {
  fs::create_directories(out() + "/WTF/RunOnce.wtf");  // a folder where the file goes
  ProcessResult r = run({"client", "4.3.4", out(), "--yes"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("\n=== Reconstruction complete ===\n"), std::string::npos);
  EXPECT_NE(error_line(r.output).find("RunOnce.wtf"), std::string::npos) << r.output;
  EXPECT_TRUE(fs::exists(out() + "/.zth-journal"));
  EXPECT_FALSE(fs::exists(out() + "/.zth-lock"));

  fs::remove(out() + "/WTF/RunOnce.wtf");
  cdn_->clear_requests();
  r = run({"client", "4.3.4", out(), "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("NOTE:"), std::string::npos);  // resumed
  EXPECT_NE(r.output.find("Pre-flight: 0 B to download;"), std::string::npos) << r.output;
  using namespace synthetic;
  const std::vector<std::string> data = neutral_with({kEnUS, kCineEnUS});
  expect_tree(out(), client_tree(synthetic_->v434, "EU", data, "enUS"));
  std::set<std::string> fetched;
  for (const CdnRequest& q : cdn_->requests()) fetched.insert(q.path);
  for (const std::string& d : data) {
    EXPECT_FALSE(fetched.count(kTree434 + d)) << d;
    std::string line = "  " + d;
    line.resize(std::max<std::size_t>(line.size(), 30), ' ');
    EXPECT_NE(r.output.find(line + " already complete\n"), std::string::npos) << d;
  }
}

TEST_F(Rebuild, ResumedRunOnANearlyFullDiskCountsOnlyWhatIsLeft) {
  SmallTmpfs disk(4 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  // Larger data files, so that what is left differs from the whole by megabytes.
  *synthetic_ = make_synthetic_cdn(server_.path(), cdn_->base_url(),
                                   {.seed = 1, .dataBytes = 3 << 20, .bulkFileBytes = 1 << 20});
  write_recipe_file(recipes_, {synthetic_->v434.recipe, synthetic_->v548.recipe});
  const std::string out = (disk.path() / "out").string();
  const std::vector<std::string> args = {"data", "4.3.4", "--no-cinematics", out, "--yes"};

  const std::string& bulk1 = synthetic_->dataFiles.at("Data/bulk-1.MPQ");
  const std::string& bulk2 = synthetic_->dataFiles.at("Data/bulk-2.MPQ");
  cdn_->drop_after(kTree434 + "Data/bulk-1.MPQ", 1000, 1);
  ProcessResult r = run(args);
  ASSERT_EQ(r.exitCode, 1) << r.output;
  ASSERT_EQ(fs::file_size(out + "/Data/bulk-1.MPQ.part"), 1000u);

  const std::int64_t left = static_cast<std::int64_t>(bulk1.size() - 1000 + bulk2.size());
  std::int64_t whole = 0;
  const std::vector<std::string> names =
      neutral_with({"Data/bulk-0.MPQ", "Data/bulk-1.MPQ", "Data/bulk-2.MPQ"});
  for (const std::string& name : names) {
    whole += static_cast<std::int64_t>(synthetic_->dataFiles.at(name).size());
  }
  // Room for what is left and the installer archive, but not for the whole download.
  const std::int64_t room = left + (400 << 10);
  ASSERT_LT(room, whole);
  spit(disk.path() / "filler", std::string(static_cast<std::size_t>(disk.available() - room), 'f'));
  ASSERT_LT(disk.available(), whole);

  r = run(args);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Pre-flight: " + format_size(left) + " to download; "), std::string::npos)
      << r.output;
  expect_tree(out, data_tree(names));
}

TEST_F(Rebuild, RelativeOutputFolderIsMeasuredWhereItWillBeMade) {
  SmallTmpfs disk(256 << 10);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const ProcessResult r = run_process(
      kProgram, {"data", "4.3.4", "--no-cinematics", "WoW-4.3.4", "--yes"},
      {.workingDir = disk.path().string(), .extraEnv = {"ZENTHRA_TEST_RECIPES=" + recipes_}});
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find(" free at target.\nERROR: insufficient disk space\n"), std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("? free"), std::string::npos);
  EXPECT_FALSE(fs::exists(disk.path() / "WoW-4.3.4"));
}

TEST(RebuildNginx, FullRunAgainstARealWebServer) {
  TempDir server, work;
  const std::uint16_t port = pick_free_port();
  const SyntheticCdn cdn =
      make_synthetic_cdn(server.path(), "http://127.0.0.1:" + std::to_string(port), {.seed = 7});
  NginxServer nginx(server.path(), port);
  const std::string recipes = server.file("recipes.txt");
  write_recipe_file(recipes, {cdn.v434.recipe, cdn.v548.recipe});
  const std::string out = work.file("out");
  const ProcessResult r = run_process(
      kProgram, {"client", "5.4.8", "--region", "NA", "--tfil", cdn.torrent.string(), out, "--yes"},
      {.extraEnv = {"ZENTHRA_TEST_RECIPES=" + recipes}});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const Tree tree = read_tree(out);
  EXPECT_EQ(tree.at("Wow.exe"), cdn.v548.artifactBytes.at("Wow.exe"));
  EXPECT_EQ(tree.at("Utils/libcef.dll"), cdn.v548.artifactBytes.at("Utils\\libcef.dll"));
  EXPECT_EQ(tree.at("WoW.mfil"), cdn.v548.pointerNA);
  for (const std::string& d : synthetic::kNeutral) EXPECT_EQ(tree.at(d), cdn.dataFiles.at(d)) << d;
  EXPECT_EQ(tree.at(synthetic::kEnUS), cdn.dataFiles.at(synthetic::kEnUS));
  EXPECT_EQ(tree.size(), cdn.v548.artifactBytes.size() + synthetic::kNeutral.size() + 5);
}

}  // namespace
}  // namespace zenthra
