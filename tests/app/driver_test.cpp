#include "app/driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace zenthra {
namespace {

using testing::spit;
using testing::TempDir;
namespace fs = std::filesystem;

Artifact direct(const std::string& path, std::int64_t size) {
  Artifact a;
  a.kind = SourceKind::Direct;
  a.path = path;
  a.url = "http://cdn.invalid/" + path;
  a.size = size;
  return a;
}

TEST(RemainingDownloadBytes, CountsWhatAResumedRunFetchesAgain) {
  TempDir dir;
  const std::string out = dir.path().string();
  ResumeJournal journal;
  journal.completed = {"Data/done", "Data/shrunk", "Data/gone", "Data/nosize"};
  Recipe plan;
  plan.artifacts = {direct("Data/done", 1000),           direct("Data/shrunk", 2000),
                    direct("Data/gone", 3000),           direct("Data/half", 4000),
                    direct("Data/fresh", 5000),          direct("Data/overlong", 600),
                    direct("Data/nosize", -1),           direct("Data/untrusted", 100),
                    make_repair_artifact("Tool.exe", "")};
  plan.artifacts.back().size = 70;  // a sized artifact of another kind is always fetched
  spit(dir.path() / "Data" / "done", std::string(1000, 'd'));    // listed and complete: 0
  spit(dir.path() / "Data" / "shrunk", std::string(1500, 's'));  // listed, short: again
  spit(dir.path() / "Data" / "shrunk.part", std::string(500, 's'));
  spit(dir.path() / "Data" / "half.part", std::string(1500, 'h'));      // not listed: the rest
  spit(dir.path() / "Data" / "untrusted.part", std::string(100, 'u'));  // nothing recorded
  // Of a partial file, only what the journal recorded as flushed is trusted.
  journal.partial = {
      {"Data/shrunk.part", 500}, {"Data/half.part", 1000}, {"Data/overlong.part", 700}};
  spit(dir.path() / "Data" / "fresh", std::string(5000, 'f'));  // present, not listed
  spit(dir.path() / "Data" / "overlong.part", std::string(700, 'o'));
  spit(dir.path() / "Tool.exe.part", std::string(50, 't'));

  EXPECT_EQ(total_download_bytes(plan), 1000 + 2000 + 3000 + 4000 + 5000 + 600 + 100 + 70);
  EXPECT_EQ(remaining_download_bytes(plan, journal, FolderGate(out)),
            (2000 - 500) + 3000 + (4000 - 1000) + 5000 + 600 + 100 + 70);

  // With nothing on disk and an empty journal, it is the fresh run's figure.
  TempDir empty;
  EXPECT_EQ(remaining_download_bytes(plan, ResumeJournal{}, FolderGate(empty.path().string())),
            total_download_bytes(plan));
}

}  // namespace
}  // namespace zenthra
