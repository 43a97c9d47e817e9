#include "engine/resume.h"

#include <gtest/gtest.h>

namespace zenthra {
namespace {

TEST(TrustedPrefix, Table) {
  const struct {
    const char* what;
    std::int64_t onDisk, recorded, knownSize;
    TrustedPrefix expected;
  } cases[] = {
      {"nothing there, nothing recorded", -1, 0, 100, {0, false}},
      {"bytes with no record", 60, 0, 100, {0, false}},
      {"the recorded bytes, as recorded", 60, 60, 100, {60, false}},
      {"more than recorded (a power cut)", 80, 60, 100, {60, false}},
      {"all of a file of unknown size", 80, 60, -1, {60, false}},
      {"the whole file, recorded", 100, 100, 100, {100, false}},
      {"cut by something else", 40, 60, 100, {0, true}},
      {"removed by something else", -1, 60, 100, {0, true}},
      {"a record past the known size", 120, 120, 100, {0, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trusted_prefix(c.onDisk, c.recorded, c.knownSize), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace zenthra
