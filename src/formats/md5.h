// MD5 (RFC 1321) of a whole byte sequence, as 32 upper-case hexadecimal digits.
//
// There is no incremental interface: callers hash a complete file or text held in
// memory. Full 64-byte blocks are compressed straight from the caller's buffer; only
// the tail goes through a scratch area on the stack. Never fails.
//
// Source: md5.cpp. Test: tests/formats/md5_test.cpp. Benchmark: bench/md5_bench.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zenthra {

// "D41D8CD98F00B204E9800998ECF8427E" for the empty input.
std::string md5_hex(std::span<const std::uint8_t> bytes);

// Convenience for texts (the plan fingerprint, the pointer files).
std::string md5_hex(std::string_view text);

}  // namespace zenthra
