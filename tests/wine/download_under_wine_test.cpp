// The Windows build's downloader (download_probe.exe under Wine) against a fake CDN on
// the Linux side: the faults a real transfer meets, with the outcomes the downloader
// promises on every system.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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

// Answers whose head says they are not the file (another version, whole or as the rest
// of a partial one; a login page; an encoded body): nothing of them reaches dest.
TEST_F(DownloadUnderWine, AnswerThatDeclaresAnotherFileIsRefusedBeforeItsFirstByte) {
  std::string other = payload(120000);
  other[0] ^= 1;
  spit(served_.path() / "other.bin", other);
  const struct {
    const char* name;
    std::string path;
    std::function<void()> fault;
    std::string partial;
    std::string error;
  } cases[] = {
      {"another version, cut after half of it", "/other.bin",
       [&] { cdn_.drop_after("/other.bin", 60000); }, "",
       "download failed: the server sent Content-Length: 120000 for a file of 100000 bytes"},
      {"the rest of another version", "/other.bin", [] {}, body_.substr(0, 30000),
       "download failed: the server sent Content-Range: bytes 30000-119999/120000 for a file of "
       "100000 bytes"},
      {"login page", "/f.bin", [&] { cdn_.answer_with("/f.bin", kLoginPage); }, "",
       "download failed: the server sent Content-Length: 61 for a file of 100000 bytes"},
      // Asked for the rest, the answer is also not continued (libcurl may see that first,
      // and start over): the same answer both times.
      {"gzip body", "/f.bin", [&] { cdn_.answer_with("/f.bin", kGzipBody, kGzipHeader, 2); },
       body_.substr(0, 30000),
       "download failed: the server sent an encoded body (Content-Encoding: gzip)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dest());
    if (!c.partial.empty()) spit(dest(), c.partial);
    c.fault();
    const ProcessResult r = probe(c.path, {"--resume", "--expect", "100000"});
    EXPECT_EQ(r.exitCode, 1);
    const std::string line = "ERROR: " + c.error + "\n";
    EXPECT_TRUE(r.output.ends_with(line)) << r.output;
    if (c.partial.empty()) {
      EXPECT_FALSE(std::filesystem::exists(dest()));
    } else {
      EXPECT_EQ(slurp(dest()), c.partial);
    }
  }
}

// Bodies that show only as they arrive that they are not the file (a body past the known
// size, a login page without a length): refused and removed, and the next call starts
// from the first byte.
TEST_F(DownloadUnderWine, RefusedBodiesAreDiscarded) {
  const struct {
    const char* name;
    std::string path;
    std::function<void()> fault;
    std::string error;
    std::string reason;
  } cases[] = {
      {"login page without a length", "/page.bin",
       [&] {
         cdn_.no_content_length("/page.bin");
         cdn_.answer_with("/page.bin", kLoginPage);
       },
       "size mismatch for " + wine_path(dest()), "the finished transfer left 61 bytes, not 100000"},
      {"endless body", "/f.bin", [&] { cdn_.endless("/f.bin", 256 << 20); },
       "size mismatch for " + wine_path(dest()), "the server sent more than 100000 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.fault();
    ProcessResult r = probe(c.path, {"--resume", "--expect", "100000"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output,
              "  f.bin: discarded the partial file (" + c.reason + ")\nERROR: " + c.error + "\n");
    EXPECT_FALSE(std::filesystem::exists(dest()));

    cdn_.clear_requests();
    r = probe("/f.bin", {"--resume", "--expect", "100000"});
    EXPECT_EQ(r.output, "OK 100000\n");
    EXPECT_EQ(slurp(dest()), body_);
    EXPECT_EQ(cdn_.requests().at(0).range, "");
    std::filesystem::remove(dest());
  }
}

// A server that answers the range with the whole file, or with 416 inside the file:
// the file starts over in the same call.
TEST_F(DownloadUnderWine, ServerThatDoesNotContinueAPartialFileStartsItOver) {
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "416" : "200 with the whole file");
    if (refuse) {
      cdn_.refuse_ranges("/f.bin");
    } else {
      cdn_.ignore_ranges("/f.bin");
    }
    spit(dest(), body_.substr(0, 30000));
    cdn_.clear_requests();
    const ProcessResult r = probe("/f.bin", {"--resume", "--expect", "100000"});
    EXPECT_EQ(r.output,
              "  f.bin: the server did not continue the partial file; downloading again from the "
              "start\nOK 100000\n");
    EXPECT_EQ(slurp(dest()), body_);
    const auto log = cdn_.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].status, refuse ? 416 : 200);
    EXPECT_EQ(log[1].range, "");
  }
}

TEST_F(DownloadUnderWine, RedirectLoopEndsAfterTenRedirects) {
  cdn_.redirect("/loop.bin", "/loop.bin");
  const ProcessResult r = probe("/loop.bin");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "ERROR: download failed: Number of redirects hit maximum amount\n");
  EXPECT_EQ(cdn_.requests().size(), 11u);
}

}  // namespace
}  // namespace zenthra
