// The Windows build's downloader (download_probe.exe under Wine) against a fake CDN on
// the Linux side: the faults a real transfer meets, with the outcomes the downloader
// promises on every system.
#include <gtest/gtest.h>

#include <string>

#include "support/fake_cdn.h"
#include "support/payload.h"
#include "support/temp_dir.h"
#include "wine/wine_runner.h"

namespace zenthra {
namespace {

using namespace testing;

class DownloadUnderWine : public ::testing::Test {
 protected:
  DownloadUnderWine() : body_(payload(100000)), cdn_(served_.path()) {
    spit(served_.path() / "f.bin", body_);
  }

  ProcessResult probe(const std::string& path, std::vector<std::string> flags = {}) {
    std::vector<std::string> args = {cdn_.url(path), wine_path(dest())};
    args.insert(args.end(), flags.begin(), flags.end());
    return run_under_wine(windows_program("download_probe"), args);
  }
  std::filesystem::path dest() const { return out_.path() / "f.bin"; }

  TempDir served_;
  TempDir out_;
  std::string body_;
  FakeCdn cdn_;
};

TEST_F(DownloadUnderWine, FreshDownloadAndResumeWithARange) {
  ProcessResult r = probe("/f.bin", {"--expect", "100000"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "OK 100000\n");
  EXPECT_EQ(slurp(dest()), body_);

  spit(dest(), body_.substr(0, 30000));
  cdn_.clear_requests();
  r = probe("/f.bin", {"--resume", "--expect", "100000"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(slurp(dest()), body_);
  const auto log = cdn_.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].range, "bytes=30000-");
  EXPECT_EQ(log[0].status, 206);
  EXPECT_EQ(log[0].bodyBytes, 70000);
}

TEST_F(DownloadUnderWine, ResumingACompleteFileGets416AndLeavesItIntact) {
  for (bool bare : {false, true}) {
    SCOPED_TRACE(bare ? "416 without Content-Range" : "416 with Content-Range");
    if (bare) cdn_.bare_416("/f.bin");
    cdn_.clear_requests();
    spit(dest(), body_);
    const ProcessResult r = probe("/f.bin", {"--resume", "--expect", "100000"});
    EXPECT_EQ(r.output, "OK 100000\n");
    EXPECT_EQ(slurp(dest()), body_);
    const auto log = cdn_.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].status, 416);
  }
}

TEST_F(DownloadUnderWine, NotFoundFailsAndKeepsNoErrorPage) {
  const ProcessResult r = probe("/missing");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "ERROR: download failed: HTTP response code said error\n");
  EXPECT_EQ(slurp(dest()), "");
  const auto log = cdn_.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].status, 404);
}

TEST_F(DownloadUnderWine, DroppedConnectionKeepsThePartAndAResumeCompletesIt) {
  cdn_.drop_after("/f.bin", 40000, 1);
  ProcessResult r = probe("/f.bin", {"--resume", "--expect", "100000"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "ERROR: download failed: Transferred a partial file\n");
  EXPECT_EQ(slurp(dest()), body_.substr(0, 40000));

  r = probe("/f.bin", {"--resume", "--expect", "100000"});
  EXPECT_EQ(r.output, "OK 100000\n");
  EXPECT_EQ(slurp(dest()), body_);
  const auto log = cdn_.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].range, "bytes=40000-");
  EXPECT_EQ(log[1].bodyBytes, 60000);
}

}  // namespace
}  // namespace zenthra
