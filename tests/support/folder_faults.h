// What a user's machine does to an output folder between two runs, after a run cut
// half-way through a partial file: one table of cases for the tests of the Linux program
// (tests/app/rebuild_test.cpp) and of the Windows one under Wine
// (tests/wine/program_under_wine_test.cpp). Each case acts on the folder `out` (and may
// fill `backup`, a folder beside it); the next run must finish the same tree and leave
// `backup` as the case left it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zenthra::testing {

struct FolderFault {
  std::string name;
  // out, backup, the partial file's path below out
  std::function<void(const std::filesystem::path&, const std::filesystem::path&,
                     const std::filesystem::path&)>
      between;
  bool windowsToo = true;  // false: a thing Windows has no equivalent of
};

std::vector<FolderFault> folder_faults_between_runs();

}  // namespace zenthra::testing
