/*
 * Checks a local HTTP file server over real connections, with libcurl as the client. Each test
 * asks the server for a URL, sends it through fetch, and compares the returned code, status,
 * headers and body with a ten-byte file whose digits equal their own offsets. Faults are set on
 * the server before the request that should meet them, and several are used up by the requests
 * they affect, so the order of calls matters. The last two tests run the client on a second thread
 * and destroy the server mid-transfer.
 */
#include "support/fake_cdn.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace zenthra::testing {
namespace {

struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string headers;
  std::string body;
};

// libcurl passes the data without a terminating zero, so the length must be given. Returning any
// other count than size * count would make libcurl abort the transfer.
std::size_t append(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One raw request, the path sent exactly as given (no "../" folding by libcurl).
// A timeoutMs above 0 limits the whole transfer.
Reply fetch(const std::string& url, const std::string& range = "", bool head = false,
            long timeoutMs = 0) {
  Reply r;
  CURL* h = curl_easy_init();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &append);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &r.headers);
  if (!range.empty()) curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
  if (head) curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (timeoutMs > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  // The result is kept rather than asserted, because several tests expect the transfer to fail.
  // Status, headers and the body received so far remain usable then.
  r.code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
  curl_easy_cleanup(h);
  return r;
}

class FakeCdnTest : public ::testing::Test {
 protected:
  FakeCdnTest() : cdn_(root_.path()) { spit(root_.path() / "dir" / "a.bin", "0123456789"); }
  // Members are built in this order and destroyed in reverse, so the directory exists before the
  // server starts and outlives it.
  TempDir root_;
  FakeCdn cdn_;
};

TEST_F(FakeCdnTest, ServesFilesRangesAndHead) {
  Reply r = fetch(cdn_.url("/dir/a.bin"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "0123456789");

  r = fetch(cdn_.url("/dir/a.bin"), "4-");
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.body, "456789");
  EXPECT_NE(r.headers.find("Content-Range: bytes 4-9/10\r\n"), std::string::npos);

  // Both ends of a range are inclusive: 2-3 is two bytes.
  r = fetch(cdn_.url("/dir/a.bin"), "2-3");
  EXPECT_EQ(r.body, "23");

  // The last valid offset is 9, so a range starting at 10 cannot be satisfied; the 416 reply still
  // tells the full size.
  r = fetch(cdn_.url("/dir/a.bin"), "10-");
  EXPECT_EQ(r.status, 416);
  EXPECT_NE(r.headers.find("Content-Range: bytes */10\r\n"), std::string::npos);

  r = fetch(cdn_.url("/dir/a.bin"), "", true);
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.headers.find("Content-Length: 10\r\n"), std::string::npos);
  EXPECT_EQ(r.body, "");

  // The log follows request order: index 1 is the "4-" request (offsets 4 to 9, 6 bytes) and index
  // 4 is HEAD.
  const auto log = cdn_.requests();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[1].range, "bytes=4-");
  EXPECT_EQ(log[1].bodyBytes, 6);
  EXPECT_EQ(log[4].method, "HEAD");
  EXPECT_EQ(log[4].bodyBytes, 0);
}

TEST_F(FakeCdnTest, RefusesPathsOutsideTheRoot) {
  TempDir outside;
  spit(outside.path() / "secret", "secret");
  std::filesystem::create_directory_symlink(outside.path(), root_.path() / "link");

  EXPECT_EQ(fetch(cdn_.url("/missing")).status, 404);
  EXPECT_EQ(fetch(cdn_.url("/dir")).status, 404);
  const std::string escape = "/../" + outside.path().filename().string() + "/secret";
  for (const std::string& path :
       {escape, std::string("/dir/%2e%2e/%2e%2e/etc/passwd"), std::string("/link/secret")}) {
    const Reply r = fetch(cdn_.url(path));
    EXPECT_EQ(r.status, 403) << path;
    // Two of these paths contain the word themselves, so this also fails if the error body repeats
    // the path.
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << path;
  }
}

TEST_F(FakeCdnTest, Misbehaviours) {
  cdn_.redirect("/r", "/dir/a.bin");
  // libcurl does not follow redirects unless told to, so the 302 itself is seen here.
  const Reply redirected = fetch(cdn_.url("/r"));
  EXPECT_EQ(redirected.status, 302);
  EXPECT_NE(redirected.headers.find("Location: /dir/a.bin\r\n"), std::string::npos);

  // Three bytes, for two requests: both fetches in the loop end short, and the third gets the
  // whole file.
  cdn_.drop_after("/dir/a.bin", 3, 2);
  for (int i = 0; i < 2; ++i) {
    const Reply dropped = fetch(cdn_.url("/dir/a.bin"));
    EXPECT_EQ(dropped.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(dropped.body, "012");
  }
  EXPECT_EQ(fetch(cdn_.url("/dir/a.bin")).body, "0123456789");

  cdn_.no_content_length("/dir/a.bin");
  const Reply open = fetch(cdn_.url("/dir/a.bin"));
  EXPECT_EQ(open.body, "0123456789");
  EXPECT_EQ(open.headers.find("Content-Length"), std::string::npos);
}

// The faults of a real network, each for as many requests as asked, then the file again.
TEST_F(FakeCdnTest, CannedEndlessAndRangeFaults) {
  cdn_.answer_with("/dir/a.bin", kLoginPage, "", 1);
  Reply r = fetch(cdn_.url("/dir/a.bin"), "4-");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, kLoginPage);
  cdn_.answer_with("/dir/a.bin", kGzipBody, kGzipHeader, 1);
  // fetch never asks libcurl to decode content, so the body is compared in its raw form.
  r = fetch(cdn_.url("/dir/a.bin"));
  EXPECT_EQ(r.body, kGzipBody);
  EXPECT_NE(r.headers.find("Content-Encoding: gzip\r\n"), std::string::npos);
  EXPECT_EQ(fetch(cdn_.url("/dir/a.bin")).body, "0123456789");

  cdn_.endless("/dir/a.bin", 100000, 1);
  r = fetch(cdn_.url("/dir/a.bin"), "4-");
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.headers.find("Content-Length"), std::string::npos);
  // The range is still honoured: 6 bytes from offset 4, then 100000 filler bytes.
  EXPECT_EQ(r.body, "456789" + std::string(100000, 'z'));

  cdn_.ignore_ranges("/dir/a.bin", 1);
  cdn_.refuse_ranges("/dir/a.bin", 1);
  r = fetch(cdn_.url("/dir/a.bin"), "4-");  // the first rule that applies is used up
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "0123456789");
  r = fetch(cdn_.url("/dir/a.bin"), "4-");
  EXPECT_EQ(r.status, 416);
  EXPECT_NE(r.headers.find("Content-Range: bytes */10\r\n"), std::string::npos);
  EXPECT_EQ(fetch(cdn_.url("/dir/a.bin"), "4-").body, "456789");
}

// A stalled answer sends its first bytes and then nothing, until the client gives up;
// the server notices that the client went away, and the next request is served whole.
TEST_F(FakeCdnTest, StallHoldsTheConnectionUntilTheClientLeaves) {
  cdn_.stall("/dir/a.bin", 4);
  const auto start = std::chrono::steady_clock::now();
  const Reply stalled = fetch(cdn_.url("/dir/a.bin"), "", false, 700);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
  EXPECT_EQ(stalled.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(stalled.status, 200);
  EXPECT_EQ(stalled.body, "0123");
  EXPECT_NE(stalled.headers.find("Content-Length: 10\r\n"), std::string::npos);

  // The limit turns a server still stuck in the stall into a failed check instead of a hanging
  // test.
  const Reply resumed = fetch(cdn_.url("/dir/a.bin"), "4-", false, 5000);
  EXPECT_EQ(resumed.code, CURLE_OK);
  EXPECT_EQ(resumed.body, "456789");
  const auto log = cdn_.requests();
  ASSERT_EQ(log.size(), 2u);
  // Counts the bytes sent, not the 10 announced in Content-Length.
  EXPECT_EQ(log[0].bodyBytes, 4);
  EXPECT_EQ(log[1].bodyBytes, 6);
}

// Destroying the server while a stalled answer is held open ends it at once.
TEST(FakeCdn, StopsPromptlyDuringAStall) {
  TempDir root;
  spit(root.path() / "a.bin", "0123456789");
  Reply reply;
  // Declared outside the block, so the server's destructor runs while the client is still waiting
  // for the rest.
  std::thread client;
  {
    FakeCdn cdn(root.path());
    cdn.stall("/a.bin", 2);
    // The URL is built on this thread and copied into the lambda, so the client never touches cdn.
    // It writes reply by reference, which may be read only after join.
    client = std::thread([&, url = cdn.url("/a.bin")] { reply = fetch(url); });
    // Leaves time for the request to arrive and the first two bytes to come back; destroying the
    // server sooner could fail the checks below.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  client.join();
  EXPECT_EQ(reply.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(reply.body, "01");
}

// Destroying the server while a slow body is on its way ends the transfer at once.
TEST(FakeCdn, StopsPromptlyDuringATransfer) {
  TempDir root;
  spit(root.path() / "big.bin", std::string(100000, 'z'));
  Reply reply;
  std::thread client;
  {
    FakeCdn cdn(root.path());
    cdn.slow("/big.bin", 1000);  // 100 s at this pace
    client = std::thread([&, url = cdn.url("/big.bin")] { reply = fetch(url); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  client.join();
  EXPECT_EQ(reply.code, CURLE_PARTIAL_FILE);
  // How much arrives depends on timing, so only the upper bound is checked.
  EXPECT_LT(reply.body.size(), 100000u);
}

}  // namespace
}  // namespace zenthra::testing
