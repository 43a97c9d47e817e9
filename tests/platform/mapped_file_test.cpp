#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/native_path.h"
#include "support/payload.h"
#include "support/temp_dir.h"

namespace zenthra {
namespace {

using testing::spit;
using testing::TempDir;

std::string text(std::span<const std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Windows at offsets on and off the system's alignment (4 KiB pages, Windows' 64 KiB),
// ending on the file's last byte, each replacing the one before.
TEST(MappedFile, ViewsAtAnyOffsetShowTheFilesBytes) {
  TempDir dir;
  const std::string content = testing::payload((std::size_t{1} << 17) + 4099);
  spit(dir.file("f"), content);
  MappedFile file;
  ASSERT_TRUE(file.open(to_native_path(dir.file("f"))));
  EXPECT_EQ(file.size(), content.size());
  const std::size_t k64 = std::size_t{1} << 16;
  for (const auto& [offset, length] : {std::pair<std::size_t, std::size_t>{0, 1},
                                       {1, 4096},
                                       {4095, 2},
                                       {k64 - 1, 3},
                                       {k64 + 4096, k64},
                                       {5, content.size() - 5},
                                       {content.size() - 1, 1},
                                       {0, content.size()}}) {
    EXPECT_EQ(text(file.view(offset, length)), content.substr(offset, length))
        << offset << " + " << length;
  }
  EXPECT_TRUE(file.view(content.size(), 1).empty());
  EXPECT_TRUE(file.view(content.size() - 1, 2).empty());
  EXPECT_TRUE(file.view(0, 0).empty());
}

// An empty file cannot be mapped; neither can a folder or a missing file.
TEST(MappedFile, EmptyFileFolderOrMissingFileIsNotOpened) {
  TempDir dir;
  spit(dir.file("empty"), "");
  MappedFile file;
  EXPECT_FALSE(file.open(to_native_path(dir.file("empty"))));
  EXPECT_FALSE(file.open(dir.path()));
  EXPECT_FALSE(file.open(to_native_path(dir.file("missing"))));
  EXPECT_TRUE(file.view(0, 1).empty());
}

}  // namespace
}  // namespace zenthra
