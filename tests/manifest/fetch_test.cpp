#include "manifest/fetch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "formats/md5.h"
#include "support/error_of.h"
#include "support/fake_cdn.h"
#include "support/temp_dir.h"

namespace zenthra {
namespace {

using namespace testing;
namespace fs = std::filesystem;

const std::string kManifest =
    "version=3\nserverpath=locale_enUS\nfile=1\nname=Data/enUS/locale-enUS.MPQ\nsize=123\n"
    "path=locale_enUS\n";

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// How many files below the system's temporary folder start with prefix.
int temp_files_named(const std::string& prefix) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path())) {
    n += e.path().filename().string().rfind(prefix, 0) == 0;
  }
  return n;
}

// Each test has a temporary folder of its own (TMPDIR, which the system's temporary folder
// follows): ctest runs tests at once, and another test's manifest in flight must not count.
class FetchManifest : public ::testing::Test {
 protected:
  FetchManifest() : cdn_(server_.path()) {
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) oldTmpdir_ = old;
    hadTmpdir_ = old != nullptr;
    ::setenv("TMPDIR", temp_.path().c_str(), 1);
  }
  ~FetchManifest() override {
    if (hadTmpdir_) {
      ::setenv("TMPDIR", oldTmpdir_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  // Serves kManifest (or other bytes) under name and fetches it through a pointer.
  std::string fetch(const std::string& name, const std::string& served = kManifest) {
    spit(server_.path() / "tree" / name, served);
    const ManifestPointer pointer{cdn_.url("/tree/"), name};
    return error_of([&] { manifest_ = fetch_manifest(pointer); });
  }

  TempDir server_;
  TempDir temp_;
  std::string oldTmpdir_;
  bool hadTmpdir_ = false;
  FakeCdn cdn_;
  Manifest manifest_;
};

TEST_F(FetchManifest, VerifiedByTheDigestInItsNameAndParsed) {
  const std::string digest = md5_hex(kManifest);
  for (const std::string& name :
       {"wow-1-" + digest + ".mfil", "wow-1-" + lower(digest) + ".mfil"}) {
    ASSERT_EQ(fetch(name), "(no error)") << name;
    EXPECT_EQ(manifest_.location, cdn_.url("/tree/"));
    ASSERT_EQ(manifest_.files.size(), 1u);
    EXPECT_EQ(manifest_.files[0].name, "Data/enUS/locale-enUS.MPQ");
    EXPECT_EQ(manifest_.locales, std::vector<std::string>{"enUS"});
    EXPECT_EQ(temp_files_named(name), 0) << "the manifest is never kept on disk";
  }
}

TEST_F(FetchManifest, RefusedManifestsAreNotKept) {
  const std::string digest = md5_hex(kManifest);
  const std::string other = "0123456789ABCDEF0123456789ABCDEF";
  const std::string name = "wow-1-" + other + ".mfil";
  EXPECT_EQ(fetch(name),
            "manifest hash mismatch for " + name + ": expected " + other + " got " + digest);
  EXPECT_EQ(temp_files_named(name), 0);

  // Without a digest in the name the check fails after the download.
  cdn_.clear_requests();
  EXPECT_EQ(fetch("wow-1.mfil"), "manifest name carries no verifiable content-hash: wow-1.mfil");
  EXPECT_EQ(cdn_.requests().size(), 1u);
  EXPECT_EQ(temp_files_named("wow-1.mfil"), 0);

  EXPECT_EQ(error_of([&] {
              fetch_manifest({cdn_.url("/tree/"), ""});
            }),
            "manifest name carries no verifiable content-hash: ");
}

TEST_F(FetchManifest, DownloadFailuresPassThroughAndLeaveNothing) {
  const std::string name = "wow-1-" + md5_hex(kManifest) + ".mfil";
  const ManifestPointer pointer{cdn_.url("/missing/"), name};
  EXPECT_EQ(error_of([&] { fetch_manifest(pointer); }).rfind("download failed: ", 0), 0u);
  EXPECT_EQ(temp_files_named(name), 0);
}

// A server that keeps sending after the manifest: the download ends soon after the
// bound, long before the server would stop, and nothing stays in the temporary folder.
TEST_F(FetchManifest, EndlessManifestEndsAtItsBound) {
  const std::string name = "wow-1-" + md5_hex(kManifest) + ".mfil";
  cdn_.endless("/tree/" + name, 256 << 20);
  EXPECT_EQ(fetch(name), "download failed: the file is larger than the limit of 16.00 MB");
  EXPECT_EQ(temp_files_named(name), 0);
  const auto log = cdn_.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_GT(log[0].bodyBytes, kManifestMaxBytes);
  EXPECT_LT(log[0].bodyBytes, kManifestMaxBytes + (64 << 20));

  // A manifest of exactly the bound's size is still fetched.
  const std::string large =
      kManifest + std::string(static_cast<std::size_t>(kManifestMaxBytes) - kManifest.size(), '\n');
  const std::string largeName = "wow-1-" + md5_hex(large) + ".mfil";
  EXPECT_EQ(fetch(largeName, large), "(no error)");
  EXPECT_EQ(manifest_.files.size(), 1u);
}

}  // namespace
}  // namespace zenthra
