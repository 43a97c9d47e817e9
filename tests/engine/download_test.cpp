#include "engine/download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_sync.h"
#include "support/error_of.h"
#include "support/fake_cdn.h"
#include "support/fault_disk.h"
#include "support/payload.h"
#include "support/small_tmpfs.h"
#include "support/stdout_capture.h"
#include "support/temp_dir.h"
#include "support/thin_disk.h"

namespace zenthra {
namespace {

using testing::DiskFault;
using testing::DiskOp;
using testing::error_of;
using testing::payload;
using testing::slurp;
using testing::spit;

std::string failure(CURLcode code) {
  return std::string("download failed: ") + curl_easy_strerror(code);
}

// Runs f and returns the message of the std::runtime_error it throws ("" if none).
DownloadRequest request(std::int64_t expectedSize, bool resume, std::string label = "") {
  DownloadRequest r;
  r.expectedSize = expectedSize;
  r.resume = resume;
  r.connectTimeout = 15;
  r.label = std::move(label);
  return r;
}

class DownloadTest : public ::testing::Test {
 protected:
  DownloadTest() : body_(payload(100000)), cdn_(served_.path()) {
    spit(served_.path() / "f.bin", body_);
  }
  std::string dest(const std::string& name = "f.bin") const { return out_.file(name); }

  testing::TempDir served_;
  testing::TempDir out_;
  std::string body_;
  testing::FakeCdn cdn_;
};

TEST_F(DownloadTest, ResumeAppendsTheRestWithARangeRequest) {
  spit(dest(), body_.substr(0, 30000));
  download_file(cdn_.url("/f.bin"), dest(), request(100000, true));
  EXPECT_EQ(slurp(dest()), body_);
  const auto log = cdn_.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].range, "bytes=30000-");
  EXPECT_EQ(log[0].status, 206);
  EXPECT_EQ(log[0].bodyBytes, 70000);
}

TEST_F(DownloadTest, FreshDownloadsAskForTheWholeBody) {
  // An empty file with resume, and a longer file without resume, are both rewritten
  // from the start with no range.
  spit(dest("empty.bin"), "");
  download_file(cdn_.url("/f.bin"), dest("empty.bin"), request(100000, true));
  EXPECT_EQ(slurp(dest("empty.bin")), body_);

  spit(dest("long.bin"), std::string(250000, 'x'));
  download_file(cdn_.url("/f.bin"), dest("long.bin"), request(-1, false));
  EXPECT_EQ(slurp(dest("long.bin")), body_);

  for (const auto& r : cdn_.requests()) {
    EXPECT_EQ(r.range, "");
    EXPECT_EQ(r.status, 200);
  }
  EXPECT_EQ(cdn_.requests().size(), 2u);
}

TEST_F(DownloadTest, NotFoundFailsAndKeepsNoErrorPage) {
  EXPECT_EQ(error_of([&] { download_file(cdn_.url("/missing"), dest(), request(-1, false)); }),
            failure(CURLE_HTTP_RETURNED_ERROR));
  EXPECT_EQ(slurp(dest()), "");

  // A partial file that is being resumed is left as it was.
  spit(dest("part.bin"), "partial");
  EXPECT_EQ(
      error_of([&] { download_file(cdn_.url("/missing"), dest("part.bin"), request(-1, true)); }),
      failure(CURLE_HTTP_RETURNED_ERROR));
  EXPECT_EQ(slurp(dest("part.bin")), "partial");
  const auto log = cdn_.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].status, 404);
  EXPECT_GT(log[0].bodyBytes, 0);  // the server did send an error page
}

TEST_F(DownloadTest, FollowsARedirect) {
  cdn_.redirect("/old/name.bin", "/f.bin");
  download_file(cdn_.url("/old/name.bin"), dest(), request(100000, false));
  EXPECT_EQ(slurp(dest()), body_);
  const auto log = cdn_.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].status, 302);
  EXPECT_EQ(log[1].path, "/f.bin");
  EXPECT_EQ(log[1].status, 200);
}

// A transfer that the server completed at another size than it declared none for can
// never be continued into the right file: it is removed. Without a known size any size
// passes.
TEST_F(DownloadTest, SizeMismatchAfterASuccessfulTransfer) {
  cdn_.no_content_length("/f.bin");
  EXPECT_EQ(error_of([&] { download_file(cdn_.url("/f.bin"), dest(), request(100001, false)); }),
            "size mismatch for " + dest());
  EXPECT_FALSE(std::filesystem::exists(dest()));
  EXPECT_EQ(error_of([&] { download_file(cdn_.url("/f.bin"), dest(), request(-1, false)); }),
            "(no error)");
  EXPECT_EQ(slurp(dest()), body_);
}

// Answers whose head says they are not the file: another version of it (a mirror in the
// middle of an update) whether whole or as the rest of a partial one, a login page, an
// encoded body. Nothing of them reaches dest, not even when the network cuts the body
// short (a later call would otherwise continue it); dest keeps what it held, and the
// error says what the server sent.
TEST_F(DownloadTest, AnswerThatDeclaresAnotherFileIsRefusedBeforeItsFirstByte) {
  std::string other = payload(120000);  // another version, longer
  other[0] ^= 1;
  spit(served_.path() / "other.bin", other);
  const struct {
    const char* name;
    std::string path;
    std::function<void(testing::FakeCdn&)> fault;
    std::string partial;  // what dest holds before the call ("" : nothing there)
    std::string error;
  } cases[] = {
      {"another version, cut after half of it", "/other.bin",
       [](testing::FakeCdn& cdn) { cdn.drop_after("/other.bin", 60000); }, "",
       "download failed: the server sent Content-Length: 120000 for a file of 100000 bytes"},
      {"the rest of another version", "/other.bin",
       [](testing::FakeCdn& cdn) { cdn.drop_after("/other.bin", 30000); }, body_.substr(0, 30000),
       "download failed: the server sent Content-Range: bytes 30000-119999/120000 for a file of "
       "100000 bytes"},
      {"login page", "/f.bin",
       [](testing::FakeCdn& cdn) { cdn.answer_with("/f.bin", testing::kLoginPage); }, "",
       "download failed: the server sent Content-Length: 61 for a file of 100000 bytes"},
      {"login page instead of the rest", "/f.bin",
       [](testing::FakeCdn& cdn) { cdn.answer_with("/f.bin", testing::kLoginPage, "", 2); },
       body_.substr(0, 30000),
       "download failed: the server sent Content-Length: 61 for a file of 100000 bytes"},
      // Asked for the rest, the answer is also not continued (libcurl may see that first,
      // and start over): the same answer both times.
      {"gzip body", "/f.bin",
       [](testing::FakeCdn& cdn) {
         cdn.answer_with("/f.bin", testing::kGzipBody, testing::kGzipHeader, 2);
       },
       body_.substr(0, 30000),
       "download failed: the server sent an encoded body (Content-Encoding: gzip)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dest());
    if (!c.partial.empty()) spit(dest(), c.partial);
    c.fault(cdn_);
    EXPECT_EQ(error_of([&] { download_file(cdn_.url(c.path), dest(), request(100000, true)); }),
              c.error);
    if (c.partial.empty()) {
      EXPECT_FALSE(std::filesystem::exists(dest()));
    } else {
      EXPECT_EQ(slurp(dest()), c.partial);
    }
  }
}

// Bodies whose bytes turn out not to be the file only as they arrive: a body without a
// declared length that ends at another size (a login page sent without one), or goes on
// past the known size. The call fails, the file is removed with one line that says so
// (a resumed call would otherwise append the rest of the real file to them), and the
// next call starts from the first byte.
TEST_F(DownloadTest, RefusedBodiesAreDiscardedAndTheNextCallStartsFromZero) {
  const struct {
    const char* name;
    std::string path;
    std::function<void(testing::FakeCdn&)> fault;
    std::string partial;  // what dest holds before the faulty call
    std::string error;
    std::string reason;
  } cases[] = {
      {"login page without a length", "/page.bin",
       [](testing::FakeCdn& cdn) {
         cdn.no_content_length("/page.bin");
         cdn.answer_with("/page.bin", testing::kLoginPage);
       },
       "", "size mismatch for " + dest(), "the finished transfer left 61 bytes, not 100000"},
      {"endless body", "/f.bin", [](testing::FakeCdn& cdn) { cdn.endless("/f.bin", 64 << 20); }, "",
       "size mismatch for " + dest(), "the server sent more than 100000 bytes"},
      {"endless body after a resumed range", "/f.bin",
       [](testing::FakeCdn& cdn) { cdn.endless("/f.bin", 64 << 20); }, body_.substr(0, 30000),
       "size mismatch for " + dest(), "the server sent more than 100000 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dest());
    if (!c.partial.empty()) spit(dest(), c.partial);
    c.fault(cdn_);
    cdn_.clear_requests();
    testing::StdoutCapture capture;
    EXPECT_EQ(error_of([&] { download_file(cdn_.url(c.path), dest(), request(100000, true)); }),
              c.error);
    EXPECT_EQ(capture.text(), "  f.bin: discarded the partial file (" + c.reason + ")\n");
    EXPECT_FALSE(std::filesystem::exists(dest()));
    // An endless body ends soon after the known size, not when the server stops.
    EXPECT_LT(cdn_.requests().at(0).bodyBytes, 32 << 20);

    cdn_.clear_requests();
    download_file(cdn_.url("/f.bin"), dest(), request(100000, true));
    EXPECT_EQ(slurp(dest()), body_);
    EXPECT_EQ(cdn_.requests().at(0).range, "");
  }
}

// Without a known size the caller's bound ends the transfer at its first byte past it
// (the manifest's bound); below the bound any size passes.
TEST_F(DownloadTest, MaxSizeBoundsABodyOfUnknownSize) {
  cdn_.endless("/f.bin", 64 << 20);
  DownloadRequest r = request(-1, false);
  r.maxSize = 150000;
  EXPECT_EQ(error_of([&] { download_file(cdn_.url("/f.bin"), dest(), r); }),
            "download failed: the file is larger than the limit of 146.48 KB");
  EXPECT_FALSE(std::filesystem::exists(dest()));
  EXPECT_LT(cdn_.requests().at(0).bodyBytes, 32 << 20);

  r.maxSize = 100000;
  download_file(cdn_.url("/f.bin"), dest(), r);
  EXPECT_EQ(slurp(dest()), body_);
}

// A server that does not continue a partial file (it sends the whole file to a range
// request, or 416 although the file is not complete) would block it for ever: the file
// starts over from the first byte in the same call, with one line that says so.
TEST_F(DownloadTest, ServerThatDoesNotContinueAPartialFileStartsItOver) {
  const struct {
    const char* name;
    std::function<void(testing::FakeCdn&)> fault;
    int firstStatus;
  } cases[] = {
      {"200 with the whole file", [](testing::FakeCdn& cdn) { cdn.ignore_ranges("/f.bin"); }, 200},
      {"416 to a range inside the file", [](testing::FakeCdn& cdn) { cdn.refuse_ranges("/f.bin"); },
       416},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spit(dest(), body_.substr(0, 30000));
    cdn_.clear_requests();
    c.fault(cdn_);
    testing::StdoutCapture capture;
    EXPECT_EQ(error_of([&] { download_file(cdn_.url("/f.bin"), dest(), request(100000, true)); }),
              "(no error)");
    EXPECT_EQ(capture.text(),
              "  f.bin: the server did not continue the partial file; downloading again from "
              "the start\n");
    EXPECT_TRUE(slurp(dest()) == body_);
    const auto log = cdn_.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].range, "bytes=30000-");
    EXPECT_EQ(log[0].status, c.firstStatus);
    EXPECT_EQ(log[1].range, "");
    EXPECT_EQ(log[1].status, 200);
  }
}

// A URL that redirects to itself ends after ten redirects, with a message that says so.
TEST_F(DownloadTest, RedirectLoopEndsAfterTenRedirects) {
  cdn_.redirect("/loop.bin", "/loop.bin");
  EXPECT_EQ(error_of([&] { download_file(cdn_.url("/loop.bin"), dest(), request(-1, false)); }),
            failure(CURLE_TOO_MANY_REDIRECTS));
  EXPECT_EQ(cdn_.requests().size(), 11u);
  EXPECT_EQ(slurp(dest()), "");
}

TEST_F(DownloadTest, DroppedConnectionKeepsThePartAndAResumeCompletesIt) {
  cdn_.drop_after("/f.bin", 40000, 1);
  EXPECT_EQ(error_of([&] { download_file(cdn_.url("/f.bin"), dest(), request(100000, true)); }),
            failure(CURLE_PARTIAL_FILE));
  EXPECT_EQ(slurp(dest()), body_.substr(0, 40000));

  download_file(cdn_.url("/f.bin"), dest(), request(100000, true));
  EXPECT_EQ(slurp(dest()), body_);
  const auto log = cdn_.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].bodyBytes, 40000);
  EXPECT_EQ(log[1].range, "bytes=40000-");
  EXPECT_EQ(log[1].bodyBytes, 60000);
}

TEST_F(DownloadTest, BodyWithoutContentLength) {
  cdn_.no_content_length("/f.bin");
  download_file(cdn_.url("/f.bin"), dest(), request(100000, false));
  EXPECT_EQ(slurp(dest()), body_);
}

// Resuming a file that is already complete: the server answers the range with 416.
// libcurl passes that answer when it has no Content-Range and fails it when it has
// one; in both cases the call succeeds, the size check passes and no error-page byte
// reaches the file.
TEST_F(DownloadTest, ResumingACompleteFileLeavesItIntact) {
  for (bool bare : {false, true}) {
    SCOPED_TRACE(bare ? "416 without Content-Range" : "416 with Content-Range");
    cdn_.clear_requests();
    if (bare) cdn_.bare_416("/f.bin");
    spit(dest(), body_);
    EXPECT_EQ(error_of([&] { download_file(cdn_.url("/f.bin"), dest(), request(100000, true)); }),
              "(no error)");
    EXPECT_EQ(slurp(dest()), body_);
    const auto log = cdn_.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].range, "bytes=100000-");
    EXPECT_EQ(log[0].status, 416);
    EXPECT_GT(log[0].bodyBytes, 0);
  }
}

// A partial file longer than its known size can never become right by appending: it is
// replaced by a fresh download, with one line that says so. Without a known size there
// is nothing to compare with, and the file is resumed as usual.
TEST_F(DownloadTest, PartialFileLongerThanItsKnownSizeIsDownloadedAgain) {
  spit(dest(), body_ + "tail");
  testing::StdoutCapture capture;
  download_file(cdn_.url("/f.bin"), dest(), request(100000, true));
  EXPECT_EQ(capture.text(),
            "  f.bin: partial file is longer than expected; downloading again from the start\n");
  EXPECT_EQ(slurp(dest()), body_);
  const auto log = cdn_.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].range, "");
  EXPECT_EQ(log[0].status, 200);

  cdn_.clear_requests();
  spit(dest(), body_ + "tail");
  testing::StdoutCapture quiet;
  download_file(cdn_.url("/f.bin"), dest(), request(-1, true));
  EXPECT_EQ(quiet.text(), "");
  EXPECT_EQ(slurp(dest()), body_ + "tail");
  EXPECT_EQ(cdn_.requests().at(0).range, "bytes=100004-");
}

// A server that stops sending in the middle of the body: the low-speed limit ends the
// transfer, what arrived stays, and the next call resumes from there.
TEST_F(DownloadTest, StalledTransferEndsAndAResumeCompletesIt) {
  cdn_.stall("/f.bin", 40000);
  // libcurl averages the speed over the last few seconds: with a limit of 100 KB/s
  // instead of 1 B/s the silence counts within half a second, not five.
  DownloadRequest r = request(100000, true);
  r.lowSpeedLimit = 100000;
  r.lowSpeedTime = 1;
  EXPECT_EQ(error_of([&] { download_file(cdn_.url("/f.bin"), dest(), r); }),
            failure(CURLE_OPERATION_TIMEDOUT));
  EXPECT_EQ(slurp(dest()), body_.substr(0, 40000));

  download_file(cdn_.url("/f.bin"), dest(), r);
  EXPECT_EQ(slurp(dest()), body_);
  const auto log = cdn_.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].bodyBytes, 40000);
  EXPECT_EQ(log[1].range, "bytes=40000-");
}

// The disk fills up for a moment in the middle of a download. The transfer ends with a
// write error, the file holds exactly a prefix of the body (no hole where the writes
// failed), and a resumed call completes it byte for byte.
TEST_F(DownloadTest, DiskFullForAMomentLeavesAPrefixThatResumes) {
  testing::SmallTmpfs disk(512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  cdn_.slow("/f.bin", 50000);  // two seconds for the 100000 bytes
  const std::string part = disk.file("f.bin.part");
  std::string error;
  {
    testing::StdoutCapture capture;  // the progress line
    std::thread download([&] {
      error =
          error_of([&] { download_file(cdn_.url("/f.bin"), part, request(100000, true, "f")); });
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code ec;
    while ((std::filesystem::file_size(part, ec) < 20000 || ec) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(disk.fill());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    disk.free_space();
    download.join();
  }
  EXPECT_EQ(error, failure(CURLE_WRITE_ERROR));
  const std::string kept = slurp(part);
  EXPECT_GE(kept.size(), 20000u);
  EXPECT_LT(kept.size(), body_.size());
  EXPECT_TRUE(body_.compare(0, kept.size(), kept) == 0) << "not a prefix of the body";

  cdn_.clear_requests();
  download_file(cdn_.url("/f.bin"), part, request(100000, true));
  EXPECT_TRUE(slurp(part) == body_) << "the resumed file differs from the body";
  EXPECT_EQ(cdn_.requests().at(0).range, "bytes=" + std::to_string(kept.size()) + "-");
}

// With a durability callback, each length it is told is on stable storage: it follows a
// flush of the file at that length, every 64 MiB and after a transfer that ends early.
// Before the file is cut for a new start, the trust in it is withdrawn (0), while the old
// bytes are still there.
TEST_F(DownloadTest, DurableLengthsFollowTheFlushesOfTheFile) {
  constexpr std::int64_t kSize = 70 << 20;
  constexpr std::int64_t kDrop = 68 << 20;
  const std::string big = payload(kSize);
  spit(served_.path() / "big.bin", big);
  std::vector<std::string> events;
  const auto size_now = [&] {
    std::error_code ec;
    return std::to_string(std::filesystem::file_size(dest(), ec));
  };
  set_flush_observer([&](FlushEvent event, const std::string& path) {
    if (event == FlushEvent::data && path == dest()) events.push_back("flush " + size_now());
  });
  DownloadRequest r = request(kSize, true);
  r.onDurableLength = [&](std::int64_t n) {
    events.push_back("durable " + std::to_string(n) + " of " + size_now());
    return true;
  };

  cdn_.drop_after("/big.bin", kDrop);
  EXPECT_EQ(error_of([&] {
              download_file(cdn_.url("/big.bin"), dest(), r);
            }).rfind("download failed: ", 0),
            0u);
  ASSERT_EQ(events.size(), 4u);
  const std::string first = events[0].substr(6);  // 64 MiB and the block that crossed it
  EXPECT_GE(std::stoll(first), std::int64_t{64} << 20);
  EXPECT_EQ(events[1], "durable " + first + " of " + first);
  EXPECT_EQ(events[2], "flush " + std::to_string(kDrop));
  EXPECT_EQ(events[3], "durable " + std::to_string(kDrop) + " of " + std::to_string(kDrop));

  // A server that no longer continues it: 0 is told before the file is cut.
  events.clear();
  cdn_.ignore_ranges("/big.bin");
  testing::StdoutCapture capture;
  download_file(cdn_.url("/big.bin"), dest(), r);
  set_flush_observer(nullptr);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0], "durable 0 of " + std::to_string(kDrop));
  EXPECT_TRUE(slurp(dest()) == big);
}

// A flush that the disk refuses (a thin-provisioned volume that has run out of room)
// ends the transfer with the flush's error and the system's reason, and the file is cut
// back to what was known to be on stable storage when the call began: nothing of it is
// trusted, and nothing is resumed from it.
TEST_F(DownloadTest, FailedFlushCutsTheFileBackToItsTrustedLength) {
  testing::ThinDisk disk(64 << 20, 12 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "cannot loop-mount an ext4 image here";
  const std::string big = payload(40 << 20);
  spit(served_.path() / "big.bin", big);
  cdn_.drop_after("/big.bin", 30 << 20);
  const std::string part = disk.file("big.bin.part");
  spit(part, big.substr(0, 1 << 20));
  ASSERT_FALSE(system_disk().open(part, OpenMode::append)->flush());  // on the disk
  std::vector<std::int64_t> told;
  DownloadRequest r = request(40 << 20, true);
  r.onDurableLength = [&](std::int64_t n) {
    told.push_back(n);
    return true;
  };
  const std::string error = error_of([&] { download_file(cdn_.url("/big.bin"), part, r); });
  EXPECT_TRUE(error.rfind("filesystem error: flush: ", 0) == 0) << error;
  EXPECT_NE(error.find(part), std::string::npos) << error;
  EXPECT_TRUE(told.empty());
  // Once there is room again (and the file system is mended: a failed write-back can
  // abort its journal), the file holds its trusted first MiB, and the call continues it.
  ASSERT_TRUE(disk.grow(256 << 20));
  ASSERT_TRUE(disk.remount());
  EXPECT_TRUE(slurp(part) == big.substr(0, 1 << 20));
  download_file(cdn_.url("/big.bin"), part, r);
  ASSERT_TRUE(disk.remount());
  EXPECT_TRUE(slurp(part) == big);
}

// A withdrawal that cannot be recorded (the journal's disk is full) cuts nothing: a later
// run would otherwise trust the old length over new bytes.
TEST_F(DownloadTest, UnrecordedWithdrawalCutsNothing) {
  spit(dest(), body_.substr(0, 30000));
  DownloadRequest r = request(static_cast<std::int64_t>(body_.size()), true);
  std::vector<std::int64_t> told;
  r.onDurableLength = [&](std::int64_t n) {
    told.push_back(n);
    return n >= 30000;  // only lengths that add to the trust get through
  };
  const struct {
    const char* name;
    std::function<void()> fault;
  } cases[] = {
      {"a server that starts the file again", [&] { cdn_.ignore_ranges("/f.bin"); }},
      {"a body that runs past the file", [&] { cdn_.endless("/f.bin", 1 << 20); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    told.clear();
    c.fault();
    const std::string error = error_of([&] {
      testing::StdoutCapture capture;
      download_file(cdn_.url("/f.bin"), dest(), r);
    });
    EXPECT_EQ(error, "cannot write resume journal (disk full?); " + dest() + " was not cut");
    EXPECT_EQ(told, std::vector<std::int64_t>{0});
    const std::string kept = slurp(dest());
    EXPECT_TRUE(kept.size() >= 30000 && kept.substr(0, 30000) == body_.substr(0, 30000));
  }
}

// A body whose head declares no length (a captive portal's chunked page, say) is never
// trusted while it arrives: a transfer cut short reports nothing, so that a later run
// does not keep its bytes as the file's first ones.
TEST_F(DownloadTest, BodyWithoutADeclaredLengthIsNotTrustedUntilItEnds) {
  DownloadRequest r = request(static_cast<std::int64_t>(body_.size()), true);
  r.lowSpeedTime = 1;
  std::vector<std::int64_t> told;
  r.onDurableLength = [&](std::int64_t n) {
    told.push_back(n);
    return true;
  };
  cdn_.no_content_length("/f.bin");
  cdn_.stall("/f.bin", 6200);
  EXPECT_EQ(
      error_of([&] { download_file(cdn_.url("/f.bin"), dest(), r); }).rfind("download failed: ", 0),
      0u);
  EXPECT_EQ(std::filesystem::file_size(dest()), 6200u);
  EXPECT_TRUE(told.empty()) << told.size();
}

TEST_F(DownloadTest, CannotOpenDestination) {
  const std::string missing = out_.file("no/such/folder/f.bin");
  EXPECT_EQ(error_of([&] { download_file(cdn_.url("/f.bin"), missing, request(-1, false)); }),
            "cannot open dest: " + missing);
  EXPECT_TRUE(cdn_.requests().empty());
}

TEST_F(DownloadTest, BackslashSeparatesFolders) {
  std::filesystem::create_directories(out_.path() / "sub");
  download_file(cdn_.url("/f.bin"), out_.path().string() + "\\sub\\f.bin", request(100000, false));
  EXPECT_EQ(slurp(out_.path() / "sub" / "f.bin"), body_);
}

TEST_F(DownloadTest, ConnectionRefused) {
  std::string url;
  {
    testing::FakeCdn gone(served_.path());
    url = gone.url("/f.bin");
  }
  EXPECT_EQ(error_of([&] { download_file(url, dest(), request(-1, false)); }),
            failure(CURLE_COULDNT_CONNECT));
}

// A body small enough to wait in memory is only written when the transfer is over; a
// failed write then must not pass for success, and leaves no byte of the body behind.
// Written through a disk that refuses every write, and to a full tmpfs.
TEST_F(DownloadTest, FailedFinalWriteIsAWriteError) {
  spit(served_.path() / "small.bin", "small body");
  testing::FaultDisk full({{.op = DiskOp::append, .nth = 1, .stays = true}});
  std::vector<std::pair<std::string, FolderGate>> targets = {
      {dest("small.bin"), FolderGate(out_.path().string(), full)}};
  testing::SmallTmpfs disk(64 * 1024);
  if (disk.mounted()) {
    ASSERT_TRUE(disk.fill());
    targets.emplace_back(disk.file("small.bin"), system_gate());
  }
  for (const auto& target : targets) {
    const std::string& file = target.first;
    const FolderGate& gate = target.second;
    SCOPED_TRACE(file);
    EXPECT_EQ(
        error_of([&] { download_file(cdn_.url("/small.bin"), file, request(-1, false), gate); }),
        failure(CURLE_WRITE_ERROR));
    EXPECT_EQ(slurp(file), "");
  }
}

// The disk fails in-process, as a user's does: a write refused for a moment (a full
// disk), a refused flush, and a power cut at a flush. Each ends in one error; the file
// then holds a prefix of the body, and after a failed flush or a power cut no more than
// what was trusted when the call began (a flush that failed may have lost any byte past
// it). A call on a healthy disk continues it to the whole body.
TEST_F(DownloadTest, DiskFaultsLeaveAPrefixThatResumes) {
  const struct {
    const char* name;
    DiskFault fault;
    bool cutBack;  // the file goes back to the 30,000 trusted bytes
    std::string error;
  } cases[] = {
      {"a write refused", {.op = DiskOp::append, .nth = 3}, false, failure(CURLE_WRITE_ERROR)},
      {"a flush refused", {.op = DiskOp::flush, .nth = 1}, true, "filesystem error: flush: "},
      {"the power lost at a flush",
       {.op = DiskOp::flush, .nth = 1, .powerCut = true},
       true,
       "filesystem error: flush: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spit(dest(), body_.substr(0, 30000));
    cdn_.slow("/f.bin", 50000);
    cdn_.drop_after("/f.bin", 40000);
    testing::FaultDisk disk({c.fault});
    const FolderGate gate(out_.path().string(), disk);
    std::vector<std::int64_t> told;
    DownloadRequest r = request(static_cast<std::int64_t>(body_.size()), true);
    r.onDurableLength = [&](std::int64_t n) {
      told.push_back(n);
      return true;
    };
    const std::string error = error_of([&] { download_file(cdn_.url("/f.bin"), dest(), r, gate); });
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    const std::string kept = slurp(dest());
    EXPECT_TRUE(body_.compare(0, kept.size(), kept) == 0) << "not a prefix of the body";
    if (c.cutBack) {
      EXPECT_EQ(kept.size(), 30000u);
      EXPECT_TRUE(told.empty());
    } else {
      EXPECT_GE(kept.size(), 30000u);
    }
    download_file(cdn_.url("/f.bin"), dest(),
                  request(static_cast<std::int64_t>(body_.size()), true));
    EXPECT_TRUE(slurp(dest()) == body_);
  }
}

// The progress line of a slow transfer, as written to standard output: redraws that
// each start with "\r" and cover the previous text, then the erase.
TEST_F(DownloadTest, ProgressLineOnASlowTransfer) {
  spit(served_.path() / "slow.bin", payload(8000));
  spit(served_.path() / "open.bin", payload(8000));
  cdn_.slow("/slow.bin", 16000);
  cdn_.slow("/open.bin", 16000);
  cdn_.no_content_length("/open.bin");
  const std::string size = R"((\d+ B|\d+\.\d\d KB))";
  // Before the answer's headers arrive the total is unknown, so the first redraws of a
  // sized body may show only the amount.
  struct Case {
    std::string path;
    std::regex sized;
    std::regex unsized;
    bool wantSized;
  } cases[] = {
      {"/slow.bin",
       std::regex("  data/slow\\.bin  \\d{1,3}%  " + size + " / 7\\.81 KB  " + size + "/s"),
       std::regex("  data/slow\\.bin  " + size + "  " + size + "/s"), true},
      {"/open.bin", std::regex("(?!)"),
       std::regex("  data/open\\.bin  " + size + "  " + size + "/s"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testing::StdoutCapture capture;
    download_file(cdn_.url(c.path), dest(), request(8000, false, "data" + c.path));
    const std::string out = capture.text();
    EXPECT_EQ(slurp(dest()), payload(8000));

    ASSERT_FALSE(out.empty());
    ASSERT_EQ(out.front(), '\r');
    ASSERT_EQ(out.back(), '\r');
    std::vector<std::string> parts;
    for (std::size_t at = 1; at < out.size();) {
      const std::size_t next = out.find('\r', at);
      parts.push_back(out.substr(at, next - at));
      at = next + 1;
    }
    ASSERT_GE(parts.size(), 3u);  // at least two redraws (0.5 s at 150 ms), then the erase
    std::size_t lastWidth = 0;
    int sized = 0;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      const std::string& p = parts[i];
      const std::string text = p.substr(0, p.find_last_not_of(' ') + 1);
      if (std::regex_match(text, c.sized)) {
        ++sized;
      } else {
        EXPECT_TRUE(std::regex_match(text, c.unsized)) << "'" << text << "'";
      }
      EXPECT_GE(p.size(), lastWidth) << "does not cover the previous line";
      lastWidth = text.size();
    }
    EXPECT_EQ(sized > 0, c.wantSized);
    EXPECT_EQ(parts.back(), std::string(lastWidth, ' '));
  }
}

TEST_F(DownloadTest, EmptyLabelPrintsNothing) {
  spit(served_.path() / "slow.bin", payload(6000));
  cdn_.slow("/slow.bin", 20000);
  testing::StdoutCapture capture;
  download_file(cdn_.url("/slow.bin"), dest(), request(6000, false, ""));
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(slurp(dest()), payload(6000));
}

TEST(FormatSize, Table) {
  const struct {
    std::int64_t n;
    const char* text;
  } cases[] = {
      {-1, "?"},
      {-5000, "?"},
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {1048575, "1024.00 KB"},
      {1048576, "1.00 MB"},
      {1073741824, "1.00 GB"},
      {2856565248, "2.66 GB"},
      {1099511627776, "1.00 TB"},
      {5 * 1099511627776 + 549755813888, "5.50 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_size(c.n), c.text) << c.n;
}

TEST(ProgressText, Table) {
  ProgressState state;
  state.label = "Data/art.MPQ";
  const struct {
    std::int64_t now, total, rate;
    const char* text;
  } cases[] = {
      {1288490188, 2856565248, 11010048, "  Data/art.MPQ  45%  1.20 GB / 2.66 GB  10.50 MB/s"},
      {0, 10, 0, "  Data/art.MPQ  0%  0 B / 10 B  0 B/s"},
      {10, 10, -1, "  Data/art.MPQ  100%  10 B / 10 B"},
      {1536, 0, 512, "  Data/art.MPQ  1.50 KB  512 B/s"},
      {1536, -1, -1, "  Data/art.MPQ  1.50 KB"},
  };
  for (const auto& c : cases) EXPECT_EQ(progress_text(state, c.now, c.total, c.rate), c.text);
}

// On a console the line stays below its width (with room for a terminal's "^C" echo),
// so that each redraw lands in place: the label gives way in its middle, the numbers
// stay; on a console too narrow even for them the line is cut. A line that fits is drawn
// as it is.
TEST(ProgressText, FitsTheConsole) {
  ProgressState state;
  state.label = "Data/enUS/Interface/Cinematics/WOW_Intro_MOP_enUS.avi";
  const struct {
    std::int32_t columns;
    const char* text;
  } cases[] = {
      {0,
       "  Data/enUS/Interface/Cinematics/WOW_Intro_MOP_enUS.avi  45%  36.00 MB / 80.00 MB  "
       "10.50 MB/s"},
      {120,
       "  Data/enUS/Interface/Cinematics/WOW_Intro_MOP_enUS.avi  45%  36.00 MB / 80.00 MB  "
       "10.50 MB/s"},
      {80, "  Data/enUS/Interfa...ntro_MOP_enUS.avi  45%  36.00 MB / 80.00 MB  10.50 MB/s"},
      {50, "  Da...vi  45%  36.00 MB / 80.00 MB  10.50 MB/s"},
      {46, "  ...  45%  36.00 MB / 80.00 MB  10.50 MB/s"},
      {20, "    45%  36.00 MB"},
  };
  for (const auto& c : cases) {
    state.columns = c.columns;
    const std::string text = progress_text(state, 37748736, 83886080, 11010048);
    EXPECT_EQ(text, c.text) << c.columns;
    if (c.columns > 0) {
      EXPECT_LE(text.size() + 3, static_cast<std::size_t>(c.columns));
    }
  }
}

TEST(ShortenInMiddle, KeepsWholeCharacters) {
  EXPECT_EQ(shorten_in_middle("abcdefghij", 10), "abcdefghij");
  EXPECT_EQ(shorten_in_middle("abcdefghij", 9), "abc...hij");
  EXPECT_EQ(shorten_in_middle("abcdefghij", 8), "ab...hij");
  EXPECT_EQ(shorten_in_middle("abcdefghij", 2), "..");
  // "Data/\u00c9t\u00e9/x.avi": the cuts fall beside the two-byte letters, not inside them.
  EXPECT_EQ(shorten_in_middle("Data/\xc3\x89t\xc3\xa9/x.avi", 15), "Data/.../x.avi");
  EXPECT_EQ(shorten_in_middle("\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89", 8),
            "\xc3\x89...\xc3\x89");
}

}  // namespace
}  // namespace zenthra
