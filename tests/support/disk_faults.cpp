/*
 * Builds the table of disk faults by splicing the downloaded file's name into the fault scripts.
 */
#include "support/disk_faults.h"

namespace zenthra::testing {

// The scripts for "stay" and ".zth-journal" do not depend on `name`. An errorStart stops where the
// text begins to vary, and 137 is 128 + 9, as after SIGKILL.
std::vector<DiskFaultCase> disk_faults_during_a_run(const std::string& name) {
  return {
      {"a disk full for a moment while the file arrives", "append:1:" + name, 1,
       "ERROR: download failed: Failed writing received data to disk/application"},
      {"a flush the disk refuses before the file is put in place", "flush:1:" + name, 1,
       "ERROR: filesystem error: flush: "},
      {"a disk full from the start (the journal's header)", "append:1:stay", 1,
       "ERROR: cannot write resume journal "},
      {"a rename the disk refuses", "rename:1:" + name, 1, "ERROR: filesystem error: rename: "},
      {"the power lost while the file is flushed", "flush:1:" + name + ":power", 137, ""},
      {"the power lost while the journal records a finished file", "flush:2:.zth-journal:power",
       137, ""},
  };
}

}  // namespace zenthra::testing
