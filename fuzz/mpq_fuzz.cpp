// libFuzzer target for the MPQ reader as the program uses it. Input: the archive's
// bytes. They are written to a file of this process (StormLib reads archives from
// files only), opened with mpq_open, and up to 16 of the archive's files, found with
// StormLib's "*" search, are read whole with mpq_read_file.
//
// Every failure must come back as the reader's exception; a crash, a hang or an
// allocation beyond the fuzzer's limits is a finding.
#include <StormLib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/mpq.h"

namespace {

// /dev/shm when present: a file in memory, so each run costs no disk write.
const std::string& archive_path() {
  static const std::string path = [] {
    const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return dir + "/zenthra-mpq-fuzz-" + std::to_string(getpid()) + ".MPQ";
  }();
  return path;
}

void remove_archive() {
  std::remove(archive_path().c_str());
}

bool write_input(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit(remove_archive);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = archive_path();
  if (!write_input(path, data, size)) return 0;
  try {
    zenthra::MpqArchive archive = zenthra::mpq_open(path);
    std::vector<std::string> names;
    SFILE_FIND_DATA found;
    HANDLE find = SFileFindFirstFile(archive.handle(), "*", &found, nullptr);
    if (find != nullptr) {
      do {
        names.emplace_back(found.cFileName);
      } while (names.size() < 16 && SFileFindNextFile(find, &found));
      SFileFindClose(find);
    }
    for (const std::string& name : names) {
      try {
        (void)zenthra::mpq_read_file(archive, name);
      } catch (const std::runtime_error&) {
      }
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
