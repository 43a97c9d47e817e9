// A resume journal's record as it stands in the file (state/journal.h): "~", the CRC-32
// of the record in 8 upper-case hexadecimal digits, " ", the record, a line feed. For
// tests that plant records the program did not write.
#pragma once

#include <string>
#include <string_view>

namespace zenthra::testing {

std::string journal_record_line(std::string_view record);

}  // namespace zenthra::testing
