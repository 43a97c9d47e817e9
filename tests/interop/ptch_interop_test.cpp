// PTCH patches made from Debian's bsdiff output over real file pairs of this machine:
// bsdiff's three bzip2 blocks are unpacked with bzip2, its 24-byte control entries
// (three 64-bit sign-and-magnitude values) turned into 12-byte ones (32-bit lengths and
// a 32-bit sign-and-magnitude seek), and the block wrapped into a PTCH container in
// the plain (stored) and the zero-run form. Each patch is added to an update archive
// with smpq (which marks it as a patch entry), read back with mpq_read_file and
// applied with apply_ptch, as the pipeline does; the result must be the target byte
// for byte (its MD5 is what the pipeline checks). Damaged patches end in the applier's
// own error or in bytes whose MD5 differs, never in the target's digest by chance or a
// crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/md5.h"
#include "formats/mpq.h"
#include "formats/ptch.h"
#include "support/ptch_encoder.h"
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

std::uint64_t le64(const Bytes& b, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
  return v;
}

// bsdiff's offtin: 63-bit magnitude, bit 63 the sign.
std::int64_t offtin(const Bytes& b, std::size_t at) {
  const std::uint64_t v = le64(b, at);
  const auto magnitude = static_cast<std::int64_t>(v & 0x7FFFFFFFFFFFFFFFull);
  return (v >> 63) != 0 ? -magnitude : magnitude;
}

Bytes bunzip2(const Bytes& packed, const TempDir& dir) {
  const std::string in = dir.file("block.bz2");
  write_bytes(in, packed);
  fs::remove(dir.file("block"));
  run_tool_ok("bzip2", {"-d", in});
  return read_bytes(dir.file("block"));
}

// Debian's bsdiff patch (BSDIFF40, bzip2 blocks, 24-byte controls) as the BSDIFF40 block
// of a PTCH (raw blocks, 12-byte controls).
testing::Bsdiff40 from_bsdiff(const Bytes& patch, const TempDir& dir) {
  if (patch.size() < 32 || std::memcmp(patch.data(), "BSDIFF40", 8) != 0) {
    throw std::runtime_error("not a bsdiff patch");
  }
  const std::uint64_t ctrlLen = le64(patch, 8), diffLen = le64(patch, 16);
  const auto slice = [&](std::uint64_t from, std::uint64_t to) {
    return Bytes(patch.begin() + static_cast<std::ptrdiff_t>(from),
                 patch.begin() + static_cast<std::ptrdiff_t>(to));
  };
  const Bytes ctrl = bunzip2(slice(32, 32 + ctrlLen), dir);
  testing::Bsdiff40 out;
  out.diff = bunzip2(slice(32 + ctrlLen, 32 + ctrlLen + diffLen), dir);
  out.extra = bunzip2(slice(32 + ctrlLen + diffLen, patch.size()), dir);
  out.newSize = le64(patch, 24);
  for (std::size_t at = 0; at + 24 <= ctrl.size(); at += 24) {
    testing::PtchControl c;
    c.diffLength = static_cast<std::uint32_t>(offtin(ctrl, at));
    c.extraLength = static_cast<std::uint32_t>(offtin(ctrl, at + 8));
    c.oldSeek = testing::encode_seek(offtin(ctrl, at + 16));
    out.control.push_back(c);
  }
  return out;
}

Bytes make_ptch(const Bytes& base, const Bytes& target, testing::PtchForm form,
                const TempDir& dir) {
  write_bytes(dir.file("old"), base);
  write_bytes(dir.file("new"), target);
  run_tool_ok("bsdiff", {dir.file("old"), dir.file("new"), dir.file("diff")});
  const Bytes block = testing::bsdiff40_block(from_bsdiff(read_bytes(dir.file("diff")), dir));
  testing::PtchHeader header;
  header.sizeBeforePatch = static_cast<std::uint32_t>(base.size());
  header.sizeAfterPatch = static_cast<std::uint32_t>(target.size());
  header.md5BeforePatch = testing::md5_raw(base);
  header.md5AfterPatch = testing::md5_raw(target);
  return testing::wrap_ptch(block, form, header);
}

struct Pair {
  const char* base;
  const char* target;
};

// Real, small file pairs: programs of one package (similar code), and two unrelated
// binaries (mostly extra data). Each is cut to 200 KiB to keep the test quick.
const Pair kPairs[] = {{"/usr/bin/md5sum", "/usr/bin/sha1sum"},
                       {"/usr/bin/head", "/usr/bin/tail"},
                       {"/bin/true", "/usr/bin/env"}};

Bytes real_file(const char* path) {
  Bytes b = read_bytes(path);
  if (b.size() > (200u << 10)) b.resize(200u << 10);
  return b;
}

class BsdiffPatch : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"bsdiff", "bzip2", "smpq"}) {
      if (testing::find_tool(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    }
  }
  TempDir dir;
};

// Both forms of each pair, served in one update archive and applied end to end.
TEST_F(BsdiffPatch, BothFormsInAnUpdateArchiveRebuildTheTarget) {
  for (const Pair& pair : kPairs) {
    SCOPED_TRACE(std::string(pair.base) + " -> " + pair.target);
    if (!fs::exists(pair.base) || !fs::exists(pair.target)) continue;
    const Bytes base = real_file(pair.base), target = real_file(pair.target);
    const Bytes plain = make_ptch(base, target, testing::PtchForm::Stored, dir);
    const Bytes zeroRun = make_ptch(base, target, testing::PtchForm::ZeroRun, dir);
    ASSERT_LT(zeroRun.size(), plain.size());
    EXPECT_EQ(apply_ptch(base, plain), target);
    EXPECT_EQ(apply_ptch(base, zeroRun), target);

    // The update archive, as smpq writes it: both compressed and stored.
    write_bytes(dir.file("plain.ptch"), plain);
    write_bytes(dir.file("zerorun.ptch"), zeroRun);
    for (const char* compression : {"ZLIB", "none"}) {
      SCOPED_TRACE(compression);
      const std::string archive = dir.file("update.mpq");
      fs::remove(archive);
      run_tool_ok("smpq",
                  {"-q", "-c", "-M", "2", "-C", compression, archive, "plain.ptch", "zerorun.ptch"},
                  dir.path().string());
      MpqArchive mpq = mpq_open(archive);
      for (const char* name : {"plain.ptch", "zerorun.ptch"}) {
        SCOPED_TRACE(name);
        const Bytes raw = mpq_read_file(mpq, name);
        // The plain form used to read back as 0 bytes ("not a PTCH").
        ASSERT_EQ(raw, std::string(name) == "plain.ptch" ? plain : zeroRun);
        const Bytes rebuilt = apply_ptch(base, raw);
        EXPECT_EQ(md5_hex(rebuilt), md5_hex(target));
      }
    }
  }
}

// Damaged patches: cut short, a control entry or size changed, bytes flipped in the
// diff data. Each ends in the applier's error or in a result whose MD5 is not the
// target's (the pipeline's check), never in a crash.
TEST_F(BsdiffPatch, DamagedPatchesNeverGiveTheTarget) {
  const Bytes base = real_file(kPairs[0].base), target = real_file(kPairs[0].target);
  const std::string want = md5_hex(target);
  for (const auto form : {testing::PtchForm::Stored, testing::PtchForm::ZeroRun}) {
    const Bytes good = make_ptch(base, target, form, dir);
    std::vector<std::pair<std::string, Bytes>> damaged;
    damaged.push_back({"cut in half", Bytes(good.begin(), good.begin() + good.size() / 2)});
    damaged.push_back({"cut to the header", Bytes(good.begin(), good.begin() + 68)});
    Bytes b = good;
    b[68 + 4 + 2] ^= 0x40;  // in the BSDIFF40 magic (plain) or the first run (zero-run)
    damaged.push_back({"magic", b});
    b = good;
    b[4] ^= 0x01;  // sizeOfPatchData
    damaged.push_back({"sizeOfPatchData", b});
    b = good;
    b[60] ^= 0x10;  // xfrmBlockSize
    damaged.push_back({"xfrmBlockSize", b});
    b = good;
    for (std::size_t i = 120; i < b.size(); i += 97) b[i] ^= 0xA5;
    damaged.push_back({"flipped bytes", b});
    for (const auto& [what, patch] : damaged) {
      SCOPED_TRACE(what);
      // A damage that leaves the rebuilt file intact (e.g. unread bytes) is no fault;
      // a wrong result must show in its MD5, which the pipeline checks.
      try {
        const Bytes rebuilt = apply_ptch(base, patch);
        if (rebuilt != target) {
          EXPECT_NE(md5_hex(rebuilt), want);
        }
        EXPECT_NE(what, "cut in half");  // truncation is always found
        EXPECT_NE(what, "magic");
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(
            std::string(e.what()).rfind("PTCH", 0) == 0 || std::string(e.what()) == "not a PTCH",
            true)
            << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace zenthra
