/*
 * Supplies the ways an output folder is disturbed between two runs, each as a name and a function
 * that changes the disk when the test calls it.
 */
#include "support/folder_faults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace zenthra::testing {

namespace fs = std::filesystem;

std::vector<FolderFault> folder_faults_between_runs() {
  return {
      {"a snapshot backup of hard links (cp -al)",
       [](const fs::path& out, const fs::path& backup, const fs::path&) {
         // The copies share their data with the originals, so a later write in place under out
         // would change the backup too.
         const std::string command = "cp -al '" + out.string() + "' '" + backup.string() + "'";
         ASSERT_EQ(std::system(command.c_str()), 0);
       }},
      {"a link at the partial file's name to another program's file beside the folder",
       [](const fs::path&, const fs::path& backup, const fs::path& part) {
         fs::create_directories(backup);
         std::ofstream(backup / "outside.bin", std::ios::binary) << "another program's file";
         // The name must be free first, since create_symlink fails on an existing one.
         fs::remove(part);
         fs::create_symlink(backup / "outside.bin", part);
       }},
      {"a pipe at the partial file's name",
       [](const fs::path&, const fs::path&, const fs::path& part) {
         // mkfifo also refuses a name that exists.
         fs::remove(part);
         ASSERT_EQ(::mkfifo(part.c_str(), 0600), 0);
       },
       false},
  };
}

}  // namespace zenthra::testing
