#include "platform/native_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/folder_gate.h"
#include "support/temp_dir.h"

namespace zenthra {
namespace {

// Path texts are UTF-8 on every system, whatever the locale or code page, and "\\" and
// "/" both separate folders.
TEST(NativePath, Utf8NamesAndBothSeparators) {
  testing::TempDir dir;
  const std::string base = from_native_path(dir.path());
  system_gate().make_folders(base + "/J\xC3\xB6rg\\sub");
  system_gate().write_whole(base + "/J\xC3\xB6rg\\sub/f\xE2\x82\xAC.txt", "x");

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(to_native_path(base))) {
    names.push_back(from_native_path(std::filesystem::relative(entry.path(), dir.path())));
  }
  std::sort(names.begin(), names.end());
  std::string sub = "J\xC3\xB6rg/sub";
  std::string file = sub + "/f\xE2\x82\xAC.txt";
#ifdef _WIN32
  // The system spells its paths with "\\".
  std::replace(sub.begin(), sub.end(), '/', '\\');
  std::replace(file.begin(), file.end(), '/', '\\');
  EXPECT_EQ(to_native_path("J\xC3\xB6rg\xE2\x82\xAC").native(), L"J\u00F6rg\u20AC");
#endif
  EXPECT_EQ(names, (std::vector<std::string>{"J\xC3\xB6rg", sub, file}));
  EXPECT_EQ(system_gate().read(base + "\\J\xC3\xB6rg/sub\\f\xE2\x82\xAC.txt"),
            (std::vector<std::uint8_t>{'x'}));
}

}  // namespace
}  // namespace zenthra
