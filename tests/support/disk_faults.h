// What a user's disk does during a run, through the test build's fault disk
// (ZENTHRA_TEST_DISK, support/fault_disk.h): one table of cases for the tests of the
// Linux program (tests/app/rebuild_test.cpp) and of the Windows one under Wine
// (tests/wine/program_under_wine_test.cpp). Each case names the fault for a run that
// downloads the file `name` (a file name without folders) from the start; that run ends
// with exit code 1 and an error line that starts with errorStart, or, at a power cut,
// with 137 and no error line. The next run, on a healthy disk, must end "Done." with
// the same tree as an undisturbed run.
//
// Source: disk_faults.cpp.
#pragma once

#include <string>
#include <vector>

namespace zenthra::testing {

struct DiskFaultCase {
  std::string name;
  std::string script;      // ZENTHRA_TEST_DISK for the first run
  int exitCode = 1;        // of the first run
  std::string errorStart;  // of its error line; "" after a power cut
};

inline constexpr char kFaultDiskVariable[] = "ZENTHRA_TEST_DISK";

std::vector<DiskFaultCase> disk_faults_during_a_run(const std::string& name);

}  // namespace zenthra::testing
