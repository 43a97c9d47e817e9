/*
 * Gives tests a private folder and whole-file access to what lies in it. Files are read and
 * written in binary mode, so the strings hold the exact bytes. read_tree() uses slurp() to turn a
 * folder into a map, which lets two folders be compared with a plain ==.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace zenthra::testing {

TempDir::TempDir() {
  std::random_device rd;
  std::mt19937_64 rng(rd());
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("zenthra-test-" + std::to_string(rng()));
    // Returns false when the folder already exists, so a name in use leads to another attempt;
    // other failures throw at once.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("TempDir: cannot create a temporary folder");
}

TempDir::~TempDir() {
  // Errors are collected here and dropped, since a destructor must not throw.
  std::error_code ec;
  // Give back write permission a test may have taken away, then remove everything.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& relative) const {
  return path_.string() + "/" + relative;
}

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("slurp: cannot open " + file.string());
  std::ostringstream s;
  // For an empty file this sets the fail bit on s, as nothing was inserted, but str() still
  // returns the empty text.
  s << in.rdbuf();
  return s.str();
}

void spit(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("spit: cannot write " + file.string());
}

Tree read_tree(const std::filesystem::path& dir, bool folders) {
  namespace fs = std::filesystem;
  Tree tree;
  // Without this check the iterator would throw for a missing folder.
  if (!fs::exists(dir)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).generic_string();
    if (entry.is_regular_file()) {
      tree[name] = slurp(entry.path());
    } else if (folders && entry.is_directory()) {
      tree[name] = "<folder>";
    }
  }
  return tree;
}

}  // namespace zenthra::testing
