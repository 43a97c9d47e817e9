/*
 * Frames a record as one journal line; the checksum covers the record alone, so "123456789" gives
 * "~CBF43926 123456789" and a line feed.
 */
#include "support/journal_record.h"

#include <zlib.h>

#include <cstdio>

namespace zenthra::testing {

std::string journal_record_line(std::string_view record) {
  char head[16];
  std::snprintf(head, sizeof head, "~%08X ",
                static_cast<unsigned>(::crc32(0, reinterpret_cast<const Bytef*>(record.data()),
                                              static_cast<uInt>(record.size()))));
  return head + std::string(record) + "\n";
}

}  // namespace zenthra::testing
