// A fresh, empty folder below the system's temporary folder, removed with everything
// in it when the object goes away. For tests and benchmarks.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace zenthra::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() + "/" + relative, as a path text.
  std::string file(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

// Whole-file helpers that do not go through the code under test.
std::string slurp(const std::filesystem::path& file);
void spit(const std::filesystem::path& file, const std::string& bytes);

// Every regular file below dir (none when dir is missing), by its path relative to dir
// with "/" separators; with folders, every folder too, as "<folder>".
using Tree = std::map<std::string, std::string>;
Tree read_tree(const std::filesystem::path& dir, bool folders = false);

}  // namespace zenthra::testing
