// ZIP archives written by Info-ZIP zip and by 7-Zip, read with zip_extract_member:
// zip at levels 0, 6 and 9, with data descriptors (-fd) and zip64 records (-fz);
// 7z's Deflate and stored (Copy). 7z's Deflate64, BZip2 and LZMA members, which the
// reader does not support, end in its one extract error (the program prints it as one
// ERROR line).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/zip.h"
#include "support/real_tools.h"
#include "support/temp_dir.h"

namespace zenthra {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::read_bytes;
using testing::run_tool_ok;
using testing::TempDir;
using testing::write_bytes;

// Each test gets its own folder holding a binary, a repetitive text and an empty file, with their
// contents also kept in members. The archivers run inside that folder with relative names, so the
// names they store are the same strings that expect_members later looks up.
class RealZip : public ::testing::Test {
 protected:
  void SetUp() override {
    Bytes bin = read_bytes("/bin/sh");
    if (bin.size() > 150000) bin.resize(150000);
    // The loop stops at the first length of 120000 or more: 2791 lines of 43 bytes give 120013
    // bytes, text that Deflate shrinks well beside the binary.
    std::string text;
    while (text.size() < 120000) text += "Interface\\AddOns\\Blizzard_Example\\file.lua\n";
    members = {
        {"Wow.exe", bin}, {"Data/readme.txt", Bytes(text.begin(), text.end())}, {"empty.txt", {}}};
    fs::create_directories(dir.file("Data"));
    for (const auto& [name, bytes] : members) write_bytes(dir.file(name), bytes);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> v;
    for (const auto& m : members) v.push_back(m.first);
    return v;
  }
  // Reads the archive once and compares each member's whole content. A runtime_error is caught per
  // member and recorded as a failure, so one unreadable member does not hide the result of those
  // after it.
  void expect_members(const std::string& archive) {
    const Bytes bytes = read_bytes(archive);
    for (const auto& [name, content] : members) {
      try {
        EXPECT_EQ(zip_extract_member(bytes, name), content) << name;
      } catch (const std::runtime_error& e) {
        ADD_FAILURE() << name << ": " << e.what();
      }
    }
  }
  TempDir dir;
  std::vector<std::pair<std::string, Bytes>> members;
};

TEST_F(RealZip, InfoZipLevelsDataDescriptorsAndZip64) {
  if (testing::find_tool("zip").empty()) GTEST_SKIP() << "zip is not installed";
  const std::vector<std::vector<std::string>> optionSets = {
      {"-0"}, {"-6"}, {"-9"}, {"-0", "-fd"}, {"-6", "-fd"}, {"-9", "-fz"}, {"-0", "-fz"}};
  // (-fd with -fz together gives an archive that unzip itself rejects.)
  for (const auto& options : optionSets) {
    std::string label;
    for (const auto& o : options) label += o + " ";
    SCOPED_TRACE(label);
    const std::string archive = dir.file("out.zip");
    // zip updates an archive that already exists, so without this the next option set would work
    // on the last round's file instead of writing a new one.
    fs::remove(archive);
    std::vector<std::string> args = {"-q", "-X"};
    args.insert(args.end(), options.begin(), options.end());
    // zip takes the first argument that is not an option as the archive and the rest as members,
    // so the order here matters.
    args.push_back(archive);
    for (const auto& n : names()) args.push_back(n);
    run_tool_ok("zip", args, dir.path().string());
    expect_members(archive);
  }
}

TEST_F(RealZip, SevenZipDeflateAndStored) {
  if (testing::find_tool("7z").empty()) GTEST_SKIP() << "7z is not installed (p7zip-full)";
  // The last switch sets only the level and leaves the method at 7z's default for ZIP, which is
  // Deflate.
  for (const char* method : {"-mm=Deflate", "-mm=Copy", "-mx=9"}) {
    SCOPED_TRACE(method);
    const std::string archive = dir.file("out.zip");
    fs::remove(archive);
    std::vector<std::string> args = {"a", "-tzip", method, archive};
    for (const auto& n : names()) args.push_back(n);
    run_tool_ok("7z", args, dir.path().string());
    expect_members(archive);
  }
}

TEST_F(RealZip, UnsupportedMethodsEndInTheExtractError) {
  if (testing::find_tool("7z").empty()) GTEST_SKIP() << "7z is not installed (p7zip-full)";
  for (const char* method : {"-mm=Deflate64", "-mm=BZip2", "-mm=LZMA"}) {
    SCOPED_TRACE(method);
    const std::string archive = dir.file("out.zip");
    fs::remove(archive);
    // Only the binary is packed, since empty.txt would give the method nothing to compress.
    run_tool_ok("7z", {"a", "-tzip", method, archive, "Wow.exe"}, dir.path().string());
    const Bytes bytes = read_bytes(archive);
    try {
      zip_extract_member(bytes, "Wow.exe");
      ADD_FAILURE() << "extracted";
    } catch (const std::runtime_error& e) {
      // The text names the member but not the method, so it is the same for all three.
      EXPECT_STREQ(e.what(), "zip: extract failed: Wow.exe");
    }
  }
}

}  // namespace
}  // namespace zenthra
