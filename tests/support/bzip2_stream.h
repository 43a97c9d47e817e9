// bzip2 streams written bit by bit for tests of the bzip2 decompressor that StormLib
// links, with block fields that a compressor would never choose.
//
// bzip2_stream(content, selectors): a whole stream ("BZh1", one block, the end-of-stream
// marker and the combined CRC) that decodes to `content`. The block is made as a
// compressor makes it (runs of equal bytes shortened, the Burrows-Wheeler transform,
// move-to-front with runs of zeros, Huffman codes), but simply: the transform sorts the
// rotations naively, so `content` should shorten to a few kilobytes at most by its runs,
// and both Huffman tables give every symbol a code of the same length. The block
// declares `selectors` Huffman selectors (all choosing table 0). It needs one per 50
// symbols; more are valid, and a decoder reads the surplus and ignores it. Up to 32767
// can be declared (the field has 15 bits): bzip2 before 1.0.8 stores every one of them
// in its table of 18002 (CVE-2019-12900), past its end. Throws std::invalid_argument
// for an empty `content`, fewer selectors than the block needs, or more than 32767.
//
// Source: bzip2_stream.cpp. Test: tests/formats/mpq_test.cpp (read back through StormLib).
#pragma once

#include <cstdint>
#include <vector>

namespace zenthra::testing {

std::vector<std::uint8_t> bzip2_stream(const std::vector<std::uint8_t>& content,
                                       std::uint32_t selectors);

}  // namespace zenthra::testing
