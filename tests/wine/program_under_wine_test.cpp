// The Windows test build of the program (zenthra_testbuild.exe: the shipped driver over
// synthetic recipes) run under Wine against a fake CDN on the Linux side: a whole client
// rebuild compared byte for byte with the Linux build's, the output folder spellings a
// Windows user types, and the inputs that must be refused with one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "catalog/cdn.h"
#include "state/journal.h"
#include "support/disk_faults.h"
#include "support/fake_cdn.h"
#include "support/folder_faults.h"
#include "support/journal_record.h"
#include "support/mpq_writer.h"
#include "support/recipe_file.h"
#include "support/synthetic_cdn.h"
#include "support/temp_dir.h"
#include "wine/wine_runner.h"

namespace zenthra {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Names what differs, so that a failure shows the files.
void expect_same_tree(const Tree& actual, const Tree& expected) {
  for (const auto& [name, bytes] : expected) {
    auto it = actual.find(name);
    if (it == actual.end()) {
      ADD_FAILURE() << "missing: " << name;
    } else if (it->second != bytes) {
      ADD_FAILURE() << "differs: " << name;
    }
  }
  for (const auto& [name, bytes] : actual) {
    if (!expected.count(name)) ADD_FAILURE() << "unexpected: " << name;
  }
}

// Wine's drive D: as a folder of the test, for as long as the object lives.
class DriveD {
 public:
  explicit DriveD(const fs::path& folder)
      : link_(fs::path(ZENTHRA_WINDOWS_BUILD_DIR) / "wineprefix" / "dosdevices" / "d:") {
    fs::remove(link_);
    fs::create_directory_symlink(folder, link_);
  }
  ~DriveD() {
    std::error_code ec;
    fs::remove(link_, ec);
  }

 private:
  fs::path link_;
};

// A small tmpfs mounted on a folder, for as long as the object lives.
class SmallFileSystem {
 public:
  SmallFileSystem(const fs::path& at, const std::string& size) : at_(at) {
    fs::create_directories(at);
    mounted_ =
        std::system(("mount -t tmpfs -o size=" + size + " zenthra-test " + at.string()).c_str()) ==
        0;
  }
  ~SmallFileSystem() {
    if (mounted_) (void)std::system(("umount " + at_.string()).c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

class ProgramUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    cdn_ = std::make_unique<FakeCdn>(server_.path());
    synthetic_ =
        std::make_unique<SyntheticCdn>(make_synthetic_cdn(server_.path(), cdn_->base_url()));
    recipes_ = server_.file("recipes.txt");
    write_recipe_file(recipes_, {synthetic_->v434.recipe, synthetic_->v548.recipe});
  }

  ProcessResult run_windows(const std::vector<std::string>& args, const fs::path& cwd = {}) {
    return run_under_wine(windows_program("zenthra_testbuild"), args,
                          {.timeout = std::chrono::seconds(300),
                           .workingDir = cwd.string(),
                           .extraEnv = {"ZENTHRA_TEST_RECIPES=" + wine_path(recipes_)}});
  }

  // The locale-neutral data files of 5.4.8 without the per-locale cinematics: a small,
  // quick run.
  ProcessResult data_run(const std::string& outDir, const fs::path& cwd = {}) {
    return run_windows({"data", "5.4.8", "--no-cinematics", "--yes", outDir}, cwd);
  }
  Tree data_tree() const {
    Tree t;
    for (const std::string& d : synthetic::kNeutral) t[d] = synthetic_->dataFiles.at(d);
    // Not a per-locale cinematic: kept by --no-cinematics.
    t[synthetic::kCineNeutral] = synthetic_->dataFiles.at(synthetic::kCineNeutral);
    return t;
  }

  TempDir server_;
  std::unique_ptr<FakeCdn> cdn_;
  std::unique_ptr<SyntheticCdn> synthetic_;
  std::string recipes_;
  TempDir work_;
};

TEST_F(ProgramUnderWine, Client548RebuildEqualsTheLinuxBuilds) {
  const fs::path linuxOut = work_.path() / "linux";
  const fs::path windowsOut = work_.path() / "windows";
  const ProcessResult linux =
      run_process(std::string(ZENTHRA_BINARY_DIR) + "/zenthra_testbuild",
                  {"client", "5.4.8", "--locale", "all", "--tfil", synthetic_->torrent.string(),
                   linuxOut.string(), "--yes"},
                  {.extraEnv = {"ZENTHRA_TEST_RECIPES=" + recipes_}});
  ASSERT_EQ(linux.exitCode, 0) << linux.output;

  const ProcessResult windows =
      run_windows({"client", "5.4.8", "--locale", "all", "--tfil", wine_path(synthetic_->torrent),
                   wine_path(windowsOut), "--yes"});
  ASSERT_EQ(windows.exitCode, 0) << windows.output;
  const Tree expected = read_tree(linuxOut);
  EXPECT_GT(expected.size(), 20u);
  expect_same_tree(read_tree(windowsOut), expected);
  // The same summary, counts included.
  const auto summary = [](const std::string& out) {
    return out.substr(out.find("=== Reconstruction"));
  };
  EXPECT_EQ(summary(windows.output), summary(linux.output));
}

// A login page in place of a data file, then a server that answers the next run's
// range with the whole file: the first run fails with one error and writes nothing of
// the page, the second finishes the same tree.
TEST_F(ProgramUnderWine, RefusedAnswerThenIgnoredRangeEndInTheSameTree) {
  const std::string name = synthetic::kNeutral[1];
  const std::string path = "/wow-pod-retail/EU/15890.direct/" + name;
  const std::string size = std::to_string(synthetic_->dataFiles.at(name).size());
  const fs::path out = work_.path() / "out";
  cdn_->answer_with(path, kLoginPage);
  ProcessResult r = data_run(wine_path(out));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("ERROR: download failed: the server sent Content-Length: 61 for a "
                          "file of " +
                          size + " bytes\n"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(fs::exists(out / (name + ".part")));

  cdn_->drop_after(path, 30000, 1);
  r = data_run(wine_path(out));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  ASSERT_EQ(fs::file_size(out / (name + ".part")), 30000u);

  cdn_->ignore_ranges(path);
  r = data_run(wine_path(out));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("the server did not continue the partial file"), std::string::npos);
  EXPECT_NE(r.output.find("Done."), std::string::npos);
  expect_same_tree(read_tree(out), data_tree());
}

// What a power cut and a hand-edited journal leave: the Windows build records the flushed
// length of a partial file when its transfer ends early, and trusts nothing past it (here
// zeros, as the disk gave them back); another locale's partial file that no line names,
// and "temp" lines naming a finished file in several spellings or the folders
// themselves. The next run continues from the record and ends with the client alone.
TEST_F(ProgramUnderWine, PartialFilesAreTrustedOnlyAsRecordedAndOnlyLeftoversGo) {
  const std::string name = synthetic::kNeutral[1];
  const std::string path = "/wow-pod-retail/EU/15890.direct/" + name;
  const fs::path out = work_.path() / "out";
  cdn_->drop_after(path, 30000, 1);
  ProcessResult r = data_run(wine_path(out));
  ASSERT_EQ(r.exitCode, 1) << r.output;
  ResumeJournal journal = load_journal(FolderGate(out.string()));
  ASSERT_TRUE(journal.valid);
  EXPECT_EQ(journal_partial_length(journal, name + ".part"), 30000);
  ASSERT_TRUE(fs::exists(out / synthetic::kNeutral[0]));  // finished before the drop

  spit(out / (name + ".part"), slurp(out / (name + ".part")) + std::string(20000, '\0'));
  fs::create_directories(out / "Data" / "deDE");
  spit(out / (synthetic::kDeDE + ".part"), "another locale's partial file");
  spit(out / ".zth-journal",
       slurp(out / ".zth-journal") + journal_record_line("#zth temp=./" + synthetic::kNeutral[0]) +
           journal_record_line("#zth temp=Data\\" + synthetic::kNeutral[0].substr(5)) +
           journal_record_line("#zth temp=Data") + journal_record_line("#zth temp=.") +
           std::string(30, '\0'));

  cdn_->clear_requests();
  r = data_run(wine_path(out));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  expect_same_tree(read_tree(out), data_tree());
  std::string range = "(not fetched)";
  for (const CdnRequest& q : cdn_->requests()) {
    if (q.path == path) range = q.range;
  }
  EXPECT_EQ(range, "bytes=30000-");
}

// A repair file whose body never ends, on a small drive D:: the run fails and removes what
// it wrote, so that the next run has its room and finishes.
// The cases of tests/support/folder_faults.h that Windows has too, done to the folder of
// a data run cut half-way: the Windows build, too, finishes the same tree and writes
// nothing through (a hard link is one file under two names there as well).
TEST_F(ProgramUnderWine, WhatTheMachineDidBetweenTwoRunsIsNeverWrittenThrough) {
  const std::string name = synthetic::kNeutral[1];
  const fs::path out = work_.path() / "out";
  const fs::path backup = work_.path() / "backup";
  for (const FolderFault& c : folder_faults_between_runs()) {
    if (!c.windowsToo) continue;
    SCOPED_TRACE(c.name);
    fs::remove_all(out);
    fs::remove_all(backup);
    cdn_->drop_after("/wow-pod-retail/EU/15890.direct/" + name, 30000, 1);
    ProcessResult r = data_run(wine_path(out));
    ASSERT_EQ(r.exitCode, 1) << r.output;
    c.between(out, backup, out / (name + ".part"));
    const Tree backedUp = read_tree(backup);
    r = data_run(wine_path(out));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    expect_same_tree(read_tree(out), data_tree());
    EXPECT_TRUE(read_tree(backup) == backedUp);
    if (backedUp.count(name + ".part") != 0) {
      EXPECT_EQ(backedUp.at(name + ".part").size(), 30000u);
    }
  }
}

// The cases of tests/support/disk_faults.h, through the Windows test build's fault disk:
// one error line (or the process gone at a power cut), never "Done.", and a rerun on a
// healthy disk that finishes the same tree.
TEST_F(ProgramUnderWine, WhatTheDiskDoesDuringARunEndsInOneErrorAndTheRerunFinishes) {
  const std::string name = synthetic::kNeutral[1];
  const fs::path out = work_.path() / "out";
  for (const DiskFaultCase& c : disk_faults_during_a_run(name.substr(name.rfind('/') + 1))) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out);
    ProcessResult r =
        run_under_wine(windows_program("zenthra_testbuild"),
                       {"data", "5.4.8", "--no-cinematics", "--yes", wine_path(out)},
                       {.timeout = std::chrono::seconds(300),
                        .extraEnv = {"ZENTHRA_TEST_RECIPES=" + wine_path(recipes_),
                                     std::string(kFaultDiskVariable) + "=" + c.script}});
    ASSERT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_EQ(r.output.find("Done."), std::string::npos) << r.output;
    if (!c.errorStart.empty()) {
      EXPECT_NE(r.output.find(c.errorStart), std::string::npos) << r.output;
    }
    r = data_run(wine_path(out));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    expect_same_tree(read_tree(out), data_tree());
  }
}

TEST_F(ProgramUnderWine, RepairBodyWithoutEndLeavesNothingBehind) {
  const fs::path small = work_.path() / "small";
  const SmallFileSystem fileSystem(small, "8m");
  ASSERT_TRUE(fileSystem.mounted());
  const DriveD driveD(small);
  const Recipe& recipe = synthetic_->v548.recipe;
  const auto repair = std::find_if(recipe.artifacts.begin(), recipe.artifacts.end(),
                                   [](const Artifact& a) { return a.kind == SourceKind::Repair; });
  ASSERT_NE(repair, recipe.artifacts.end());
  cdn_->endless(repair_url(recipe.repairBase, repair->md5).substr(cdn_->base_url().size()),
                std::int64_t{1} << 30);
  ProcessResult r = run_windows({"client", "5.4.8", "--yes", "D:\\WoW"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("ERROR: download failed: Failed writing received data to "
                          "disk/application\n"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(fs::exists(small / "WoW" / (repair->path + ".part")));

  r = run_windows({"client", "5.4.8", "--yes", "D:\\WoW"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Done."), std::string::npos) << r.output;
}

// Links that another program planted at the partial files of a resumed run, pointing
// at files outside the output folder: at a direct file's partial download, which the
// run would continue, and at a repair file's. The run discards each link itself (Wine
// shows them as the files they point to), fetches both files afresh and finishes the
// same tree as the Linux build; the files outside are untouched and still there.
TEST_F(ProgramUnderWine, LinksAtPartialFilesAreDiscardedNotWrittenThrough) {
  const std::vector<std::string> options = {"client", "5.4.8", "--no-cinematics", "--yes"};
  const fs::path linuxOut = work_.path() / "linux";
  const fs::path out = work_.path() / "windows";
  std::vector<std::string> args = options;
  args.push_back(linuxOut.string());
  const ProcessResult linux = run_process(std::string(ZENTHRA_BINARY_DIR) + "/zenthra_testbuild",
                                          args, {.extraEnv = {"ZENTHRA_TEST_RECIPES=" + recipes_}});
  ASSERT_EQ(linux.exitCode, 0) << linux.output;

  const std::string name = synthetic::kNeutral[1];
  cdn_->drop_after("/wow-pod-retail/EU/15890.direct/" + name, 30000, 1);
  args = options;
  args.push_back(wine_path(out));
  ProcessResult r = run_windows(args);
  ASSERT_EQ(r.exitCode, 1) << r.output;
  ASSERT_EQ(fs::file_size(out / (name + ".part")), 30000u);

  const TempDir outside;
  spit(outside.path() / "direct", std::string(1000, 'x'));
  spit(outside.path() / "repair", "outside repair");
  fs::remove(out / (name + ".part"));
  fs::create_symlink(outside.path() / "direct", out / (name + ".part"));
  fs::create_symlink(outside.path() / "repair", out / "Repair.exe.part");
  r = run_windows(args);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Done.\n"), std::string::npos) << r.output;
  for (const auto& [file, bytes] : std::map<std::string, std::string>{
           {"direct", std::string(1000, 'x')}, {"repair", "outside repair"}}) {
    ASSERT_TRUE(fs::is_regular_file(outside.path() / file)) << file << " is gone from its folder";
    EXPECT_EQ(slurp(outside.path() / file), bytes) << file;
  }
  expect_same_tree(read_tree(out), read_tree(linuxOut));
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    EXPECT_FALSE(entry.is_symlink()) << entry.path();
    EXPECT_EQ(entry.path().string().find(".zth-unlink"), std::string::npos) << entry.path();
  }
}

// Damaged compressed data for one file of the final archive (the last sector of
// BlizzardError.exe, the eighth file of the recipe; the archive keeps its size): a bzip2
// stream cut short, then a zlib stream with a damaged header. Each run ends with the
// reader's one error line, leaving the seven files placed before it, each checked
// against its digest, and the resume journal; nothing else.
TEST_F(ProgramUnderWine, DamagedSectorEndsWithTheReadErrorAndKeepsOnlyProvenFiles) {
  const fs::path archive =
      server_.path() / "wow-pod-retail/EU/15890.direct/Updates/wow-0-18414-Win-final.MPQ";
  const std::string sound = slurp(archive);
  const std::string entry = "pc-game-hdfiles\\BlizzardError.exe";
  Tree expected;
  for (const Artifact& a : synthetic_->v548.recipe.artifacts) {
    if (a.path == "BlizzardError.exe") break;
    expected[a.path] = synthetic_->v548.artifactBytes.at(a.path);
  }
  ASSERT_EQ(expected.size(), 7u);
  for (const SectorDamage damage : {SectorDamage::CutBzip2, SectorDamage::BadZlibHeader}) {
    const std::string kind = damage == SectorDamage::CutBzip2 ? "cut-bzip2" : "bad-zlib-header";
    SCOPED_TRACE(kind);
    spit(archive, sound);
    replace_mpq_last_sector(archive.string(), entry,
                            damaged_mpq_sector(std::vector<std::uint8_t>(2000, 'z'), damage));
    const fs::path out = work_.path() / kind;
    const ProcessResult r = run_windows({"client", "5.4.8", "--yes", wine_path(out)});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("\nERROR: cannot read file in MPQ: " + entry + "\n"), std::string::npos)
        << r.output;
    EXPECT_TRUE(fs::remove(out / ".zth-journal"));
    expect_same_tree(read_tree(out), expected);
  }
}

// Started without arguments (a double-click), the wizard ends by waiting for Enter.
TEST_F(ProgramUnderWine, WizardEndsWithPressEnterToClose) {
  const ProcessResult r =
      run_under_wine(windows_program("zenthra_testbuild"), {},
                     {.stdinText = "x\ny\n\n",
                      .timeout = std::chrono::seconds(120),
                      .extraEnv = {"ZENTHRA_TEST_RECIPES=" + wine_path(recipes_)}});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const std::string end = "Cancelled.\n\nPress Enter to close...";
  ASSERT_GE(r.output.size(), end.size()) << r.output;
  EXPECT_EQ(r.output.substr(r.output.size() - end.size()), end) << r.output;
}

// Output folders as Windows users spell them; each gets the same files.
TEST_F(ProgramUnderWine, OutputFolderSpellings) {
  // Drive D: is a folder of this test.
  const fs::path driveD = work_.path() / "drive_d";
  fs::create_directories(driveD);
  const DriveD drive(driveD);
  const fs::path games = wine_drive_c() / "Games";
  fs::remove_all(games);
  const std::string longTail =
      std::string(90, 'a') + "/" + std::string(90, 'b') + "/" + std::string(90, 'c');

  struct Case {
    std::string outDir;    // as typed
    fs::path linuxFolder;  // where the files must land
  };
  const fs::path cwd = work_.path() / "cwd";
  fs::create_directories(cwd);
  const std::vector<Case> cases = {
      {"C:\\Games\\WoW 5.4.8", games / "WoW 5.4.8"},
      {"D:/x", driveD / "x"},
      {"client\\Data set", cwd / "client" / "Data set"},
      {wine_path(work_.path()) + "\\J\xC3\xB6rg", work_.path() / "J\xC3\xB6rg"},
      {wine_path(work_.path() / "long") + "\\" + longTail, work_.path() / "long" / longTail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outDir);
    const ProcessResult r = data_run(c.outDir, cwd);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Done.\n"), std::string::npos) << r.output;
    expect_same_tree(read_tree(c.linuxFolder), data_tree());
  }
  EXPECT_GT(wine_path(work_.path() / "long" / longTail / "Updates/wow-update-base-1.MPQ").size(),
            260u);
  fs::remove_all(games);
}

// The pre-flight measures the free space of the drive the output folder is on: drive D:
// here is a 64 KiB file system, too small for the run, while drive Z: (the test's own
// folder) has room.
TEST_F(ProgramUnderWine, FreeSpaceIsMeasuredOnTheOutputFoldersDrive) {
  const fs::path small = work_.path() / "small";
  const SmallFileSystem fileSystem(small, "64k");
  ASSERT_TRUE(fileSystem.mounted());
  const DriveD driveD(small);

  const ProcessResult refused = data_run("D:\\WoW");
  EXPECT_EQ(refused.exitCode, 2) << refused.output;
  EXPECT_NE(refused.output.find(" free at target.\nERROR: insufficient disk space\n"),
            std::string::npos)
      << refused.output;
  EXPECT_NE(refused.output.find("; 64.00 KB free at target."), std::string::npos) << refused.output;
  EXPECT_FALSE(fs::exists(small / "WoW"));

  const ProcessResult done = data_run(wine_path(work_.path() / "roomy"));
  EXPECT_EQ(done.exitCode, 0) << done.output;
}

// Refused output folders and options: one "ERROR:" line, the documented exit code, no
// crash, and nothing written outside the output folder.
// The folder lock between two Windows processes: a second run on the folder stops at
// once with the lock's message and touches nothing; the first finishes the tree. A
// folder in the lock file's place is named as the cause.
TEST_F(ProgramUnderWine, SecondRunOnTheSameFolderStopsAtOnce) {
  const std::string out = wine_path(work_.path() / "out");
  cdn_->slow("/wow-pod-retail/EU/15890.direct/" + synthetic::kNeutral[0], 10000);  // 20 s
  const std::unique_ptr<RunningProcess> first = start_under_wine(
      windows_program("zenthra_testbuild"), {"data", "5.4.8", "--no-cinematics", "--yes", out},
      {"ZENTHRA_TEST_RECIPES=" + wine_path(recipes_)});
  const fs::path part = work_.path() / "out" / (synthetic::kNeutral[0] + ".part");
  bool started = false;
  for (int i = 0; i < 1200 && !started; ++i) {  // up to a minute for Wine to start
    std::error_code ec;
    started = fs::file_size(part, ec) > 0 && !ec;
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ProcessResult second = data_run(out);
  ProcessResult done = first->wait(std::chrono::seconds(300));
  std::erase(done.output, '\r');
  ASSERT_TRUE(started) << done.output;
  EXPECT_EQ(second.exitCode, 1) << second.output;
  EXPECT_NE(second.output.find("ERROR: output folder " + out + " is in use by another run\n"),
            std::string::npos)
      << second.output;
  EXPECT_EQ(second.output.find("Downloading"), std::string::npos) << second.output;
  ASSERT_EQ(done.exitCode, 0) << done.output;
  expect_same_tree(read_tree(work_.path() / "out"), data_tree());

  const fs::path other = work_.path() / "other";
  fs::create_directories(other / ".zth-lock" / "inside");
  const ProcessResult refused = data_run(wine_path(other));
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_NE(refused.output.find("ERROR: cannot lock output folder " + wine_path(other) +
                                ": .zth-lock is a folder (remove it)\n"),
            std::string::npos)
      << refused.output;
}

TEST_F(ProgramUnderWine, BadInputIsRefusedWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string error;  // the start of the ERROR line
  };
  const fs::path cwd = work_.path() / "cwd";
  fs::create_directories(cwd);
  const std::string base = wine_path(cwd) + "\\";
  std::vector<Case> cases;
  for (const char* reserved : {"<", ">", "|", "\"", "?", "*"}) {
    cases.push_back(
        {{"data", "5.4.8", "--no-cinematics", "--yes", base + "a" + reserved + "b"}, 1, "ERROR: "});
  }
  cases.push_back({{"data", "5.4.8", "--no-cinematics", "--yes", "NUL"}, 1, "ERROR: "});
  cases.push_back({{"data", "5.4.8", "--no-cinematics", "--yes", "Q:\\WoW"}, 1, "ERROR: "});
  cases.push_back({{"data", "5.4.8", "--locale", "en\xC3\x9CS", base + "x"},
                   2,
                   "ERROR: --locale token 'en\xC3\x9CS' is not a valid 4-letter locale tag"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.args[3]);
    const ProcessResult r = run_windows(c.args, cwd);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    const std::size_t at = r.output.find("ERROR:");
    ASSERT_NE(at, std::string::npos) << r.output;
    EXPECT_EQ(r.output.compare(at, c.error.size(), c.error), 0) << r.output;
    EXPECT_EQ(r.output.find("ERROR:", at + 1), std::string::npos) << r.output;
    EXPECT_TRUE(fs::is_empty(cwd)) << r.output;
  }
}

}  // namespace
}  // namespace zenthra
