/*
 * Builds small client folders on disk and checks which other version, if any, other_client_version
 * reports for a run of kNew with kOld as the only alternative. The recipes and the folders are
 * made from the same short texts, so a file matches a recipe when its bytes hash to the recipe's
 * MD5 or its pointer text is the same. An empty result means that no other version was recognised.
 */
#include "state/client_folder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <map>
#include <string>

#include "formats/md5.h"
#include "support/temp_dir.h"

namespace zenthra {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Only the manifest_partial value varies, so two pointers differ in nothing but the manifest they
// name.
std::string pointer_of(const std::string& manifest) {
  return "version=2\r\nserver=akamai\r\n\tlocation=http://h/wow-pod-retail/EU/1.direct/\r\n"
         "manifest_partial=" +
         manifest + "\r\n";
}

// Two versions that share a library and differ in their executable and pointer.
Recipe recipe(const std::string& version, const std::string& exe, const std::string& manifest) {
  Recipe r;
  r.version = version;
  // The library's hash is the same in both recipes, so finding it says nothing about the version;
  // only the executable's hash does.
  r.artifacts = {make_repair_artifact("Wow.exe", md5_hex(exe)),
                 make_repair_artifact("Utils\\shared.dll", md5_hex(std::string("shared"))),
                 make_generated_artifact("WoW.mfil", "", pointer_of(manifest))};
  return r;
}

const Recipe kOld = recipe("4.3.4", "old exe", "wow-15595-AAAA.mfil");
const Recipe kNew = recipe("5.4.8", "new exe", "wow-18414-BBBB.mfil");

// What a folder holds, and which other version a run of 5.4.8 finds there.
TEST(OtherClientVersion, RecognisesAnotherVersionByItsPointerOrExecutables) {
  const struct {
    const char* what;
    std::map<std::string, std::string> files;
    // The version expected back, empty for none. A known pointer outranks the executable, while an
    // unknown one leaves the decision to it.
    std::string found;
  } cases[] = {
      {"an empty folder", {}, ""},
      {"the player's own files", {{"Interface/AddOns/x.lua", "x"}, {"Screenshots/a.jpg", "j"}}, ""},
      {"the other version's pointer", {{"WoW.mfil", pointer_of("wow-15595-AAAA.mfil")}}, "4.3.4"},
      {"this version's pointer beside a stray old executable",
       {{"WoW.mfil", pointer_of("wow-18414-BBBB.mfil")}, {"Wow.exe", "old exe"}},
       ""},
      {"an unknown pointer, the old executable",
       {{"WoW.mfil", pointer_of("x.mfil")}, {"Wow.exe", "old exe"}},
       "4.3.4"},
      {"the old executable of a run cut before its pointer", {{"Wow.exe", "old exe"}}, "4.3.4"},
      {"this version's executable", {{"Wow.exe", "new exe"}}, ""},
      {"a changed executable", {{"Wow.exe", "patched by hand"}}, ""},
      {"only the library both versions share", {{"Utils/shared.dll", "shared"}}, ""},
      {"a pointer that is no pointer", {{"WoW.mfil", "garbage"}}, ""},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so no file of one case can decide the next.
    TempDir dir;
    for (const auto& [name, bytes] : c.files) {
      fs::create_directories((dir.path() / name).parent_path());
      spit(dir.path() / name, bytes);
    }
    EXPECT_EQ(other_client_version(FolderGate(dir.path().string()), kNew, {&kOld}), c.found)
        << c.what;
  }
}

#ifndef _WIN32
// Only regular files are read: a pipe at the pointer's name would block the read, and a
// link may lead anywhere.
TEST(OtherClientVersion, OnlyRegularFilesCount) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("WoW.mfil").c_str(), 0600), 0);
  TempDir elsewhere;
  // These bytes would give "4.3.4" if the link were followed, so the empty result shows that it
  // was not.
  spit(elsewhere.path() / "Wow.exe", "old exe");
  fs::create_symlink(elsewhere.path() / "Wow.exe", dir.path() / "Wow.exe");
  EXPECT_EQ(other_client_version(FolderGate(dir.path().string()), kNew, {&kOld}), "");
}
#endif

}  // namespace
}  // namespace zenthra
