#include "torrent/torrent.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/payload.h"
#include "support/temp_dir.h"
#include "torrent/sha1.h"

namespace zenthra {
namespace {

using testing::TempDir;

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

std::string bstr(const std::string& s) {
  return std::to_string(s.size()) + ":" + s;
}
std::string bint(std::int64_t v) {
  return "i" + std::to_string(v) + "e";
}

// The digest of `data` padded with zeros to `pieceLength`, built the plain way.
std::string piece_digest(const std::string& data, std::size_t pieceLength) {
  std::string piece = data;
  piece.resize(pieceLength, '\0');
  const auto d = sha1_digest(bytes_of(piece));
  return std::string(d.begin(), d.end());
}

struct Entry {
  std::string path;
  std::int64_t length;
};

std::string torrent_text(std::int64_t pieceLength, const std::string& pieces,
                         const std::vector<Entry>& files) {
  std::string list = "l";
  for (const Entry& f : files)
    list += "d" + bstr("length") + bint(f.length) + bstr("path") + "l" + bstr(f.path) + "ee";
  list += "e";
  return "d" + bstr("info") + "d" + bstr("files") + list + bstr("piece length") +
         bint(pieceLength) + bstr("pieces") + bstr(pieces) + "ee";
}

Torrent parse(const std::string& text) {
  return parse_torrent(bytes_of(text));
}

TEST(ParseTorrent, KeepsWhatItUnderstandsAndSkipsTheRest) {
  const std::string text = "d" + bstr("announce") + bstr("http://tracker") +                      //
                           bstr("direct download") + bstr("http://cdn/x") +                       //
                           bstr("nested") + "ld1:ali1ei2eeee" +                                   //
                           bstr("info") + "d" +                                                   //
                           bstr("name") + bstr("World of Warcraft") + bstr("length") + bint(3) +  //
                           bstr("piece length") + bint(262144) +                                  //
                           bstr("pieces") + bstr(std::string("0123456789abcdefghij\0", 21)) +     //
                           bstr("files") + "l" +                                                  //
                           "d" + bstr("length") + bint(10) + bstr("path") + "l" + bstr("Data") +
                           bstr("art.MPQ") + "e" + bstr("md5sum") + bstr("x") + "e" +  //
                           "d" + bstr("path") + "le" + "e" +                           //
                           "d" + bstr("path") + "l" + bstr("") + bstr("x") + "e" + bstr("length") +
                           bint(-4) + "e" + "e" + "e" + bstr("zz") + bint(1) + "e" +
                           "trailing garbage ][";
  const Torrent t = parse(text);
  EXPECT_EQ(t.pieceLength, 262144);
  EXPECT_EQ(t.pieces.size(), 21u);
  EXPECT_EQ(t.pieces[20], 0);
  ASSERT_EQ(t.files.size(), 3u);
  EXPECT_EQ(t.files[0].path, "Data/art.MPQ");
  EXPECT_EQ(t.files[0].length, 10);
  EXPECT_EQ(t.files[1].path, "");
  EXPECT_EQ(t.files[1].length, 0);
  EXPECT_EQ(t.files[2].path, "/x");
  EXPECT_EQ(t.files[2].length, -4);

  const Torrent bare = parse("d4:infodee");
  EXPECT_EQ(bare.pieceLength, 0);
  EXPECT_TRUE(bare.pieces.empty());
  EXPECT_TRUE(bare.files.empty());
}

TEST(ParseTorrent, Faults) {
  const struct {
    std::string input;
    std::string error;
  } cases[] = {
      {"", "bencode: unexpected end of input"},
      {"le", "bencode: expected 'd'"},
      {"de", "parse_torrent: no \"info\" dictionary"},
      {"d3:foo3:bare", "parse_torrent: no \"info\" dictionary"},
      {"d4:info", "bencode: unexpected end of input"},
      {"d4:infode", "bencode: unexpected end of input"},
      {"d4:infoi1ee", "bencode: expected 'd'"},
      {"d4:infod5:filesd", "bencode: expected 'l'"},
      {"d4:infod5:filesld4:pathd", "bencode: expected 'l'"},
      {"d4:infod5:filesli1e", "bencode: expected 'd'"},
      {"d4:infod12:piece length3:abce", "bencode: expected 'i'"},
      {"d4:infod6:piecesi1ee", "bencode: bad string length"},
      {"d15:direct downloadli1ee4:infodee", "bencode: bad string length"},
      {"d4:infod6:pieces99:abcee", "bencode: string longer than input"},
      {"d4:infodei1e", "bencode: bad string length"},
      {"d3:fool" + std::string(1000000, 'l'), "bencode: unexpected end of input"},
      {"d4:infod3:fool" + std::string(1000000, 'l'), "bencode: unexpected end of input"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { parse(c.input); }), c.error) << c.input.substr(0, 40);
  }
}

// Piece length 16; the stream is a (5 bytes), alignment (11), b (20): b starts at
// offset 16 and covers pieces 1 and 2, its second piece being 4 bytes and 12 zeros.
class SixteenBytePieces : public ::testing::Test {
 protected:
  const std::string a = "hello";
  const std::string b = "0123456789ABCDEFWXYZ";
  TempDir dir;
  Torrent torrent;

  void SetUp() override {
    const std::string pieces =
        piece_digest(a, 16) + piece_digest(b.substr(0, 16), 16) + piece_digest(b.substr(16), 16);
    torrent = parse(torrent_text(16, pieces, {{"a", 5}, {"alignment", 11}, {"b", 20}}));
  }

  std::string error_for(const std::string& relPath, const std::string& content) {
    testing::spit(dir.file("f"), content);
    return error_of([&] { verify_file_pieces(torrent, relPath, dir.file("f")); });
  }
};

TEST_F(SixteenBytePieces, OutcomesOfOneFile) {
  const struct {
    std::string relPath;
    std::string content;
    std::string error;
  } cases[] = {
      {"a", a, "(no error)"},
      {"b", b, "(no error)"},
      {"b", "X" + b.substr(1), "verify_file_pieces: piece 1 mismatch in b"},
      {"b", b.substr(0, 19) + "x", "verify_file_pieces: piece 2 mismatch in b"},
      {"a", "hellp", "verify_file_pieces: piece 0 mismatch in a"},
      {"b", b + std::string(1, '\0'), "verify_file_pieces: on-disk size mismatch for b"},
      {"b", b.substr(0, 16), "verify_file_pieces: on-disk size mismatch for b"},
      {"B", b, "verify_file_pieces: file not in torrent: B"},
      {"c", b, "verify_file_pieces: file not in torrent: c"},
      // Misaligned and of the wrong size: the alignment is checked first.
      {"alignment", "x", "verify_file_pieces: file not piece-aligned: alignment"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_for(c.relPath, c.content), c.error) << c.relPath << " " << c.content;
  }
}

TEST(VerifyFilePieces, PathsMatchByteForByte) {
  TempDir dir;
  testing::spit(dir.file("f"), "abc");
  const Torrent t = parse(
      "d4:infod5:filesld6:lengthi3e4:pathl4:Data5:a.MPQeee12:piece lengthi4e"
      "6:pieces" +
      bstr(piece_digest("abc", 4)) + "ee");
  EXPECT_NO_THROW(verify_file_pieces(t, "Data/a.MPQ", dir.file("f")));
  for (const char* name : {"data/a.MPQ", "Data/a.mpq", "Data\\a.MPQ", "/Data/a.MPQ", "a.MPQ"}) {
    EXPECT_EQ(error_of([&] { verify_file_pieces(t, name, dir.file("f")); }),
              std::string("verify_file_pieces: file not in torrent: ") + name);
  }
}

TEST(VerifyFilePieces, FortyOneBytePiecesOfferTwoDigests) {
  TempDir dir;
  const std::string content(40, 'q');
  testing::spit(dir.file("f"), content);
  const std::string pieces =
      piece_digest(content.substr(0, 16), 16) + piece_digest(content.substr(16, 16), 16) + "!";
  const Torrent t = parse(torrent_text(16, pieces, {{"f", 40}}));
  EXPECT_EQ(error_of([&] { verify_file_pieces(t, "f", dir.file("f")); }),
            "verify_file_pieces: piece index out of range for f");
}

TEST(VerifyFilePieces, EmptyFileNeedsNoDigest) {
  TempDir dir;
  testing::spit(dir.file("e"), "");
  const std::string sixteen(16, 's');
  testing::spit(dir.file("s"), sixteen);
  const Torrent t = parse(torrent_text(16, piece_digest(sixteen, 16), {{"s", 16}, {"e", 0}}));
  EXPECT_NO_THROW(verify_file_pieces(t, "e", dir.file("e")));
  EXPECT_NO_THROW(verify_file_pieces(t, "s", dir.file("s")));
}

TEST(VerifyFilePieces, BadPieceLengthOrOffset) {
  TempDir dir;
  testing::spit(dir.file("f"), "x");
  const std::string digest = piece_digest("x", 16);
  const struct {
    std::string torrent;
    std::string error;
  } cases[] = {
      {"d4:infod5:filesld6:lengthi1e4:pathl1:feeeee",
       "verify_file_pieces: invalid pieceLength for f"},
      {torrent_text(0, digest, {{"f", 1}}), "verify_file_pieces: invalid pieceLength for f"},
      {torrent_text(-16, digest, {{"f", 1}}), "verify_file_pieces: invalid pieceLength for f"},
      {torrent_text(16, digest, {{"pad", -16}, {"f", 1}}),
       "verify_file_pieces: file not in torrent: f"},
      // Offsets that do not fit in 64 bits are no offsets at all.
      {torrent_text(16, digest, {{"p", 4611686018427387904}, {"q", 4611686018427387904}, {"f", 1}}),
       "verify_file_pieces: file not in torrent: f"},
      {torrent_text(16, digest,
                    {{"p", 9223372036854775807},
                     {"q", 9223372036854775807},
                     {"r", -9223372036854775807},
                     {"s", -9223372036854775807},
                     {"t", 2},
                     {"f", 1}}),
       "verify_file_pieces: file not in torrent: f"},
  };
  for (const auto& c : cases) {
    const Torrent t = parse(c.torrent);
    EXPECT_EQ(error_of([&] { verify_file_pieces(t, "f", dir.file("f")); }), c.error) << c.torrent;
  }
}

TEST(VerifyFilePieces, MissingFileFailsAsReadFileBytesDoes) {
  TempDir dir;
  const Torrent t = parse(torrent_text(16, piece_digest("x", 16), {{"f", 1}}));
  EXPECT_EQ(error_of([&] { verify_file_pieces(t, "f", dir.file("gone")); }),
            "cannot open " + dir.file("gone"));
}

// The last piece's zeros are never materialised: a 1 MiB piece over 5 bytes hashes like
// the padded buffer, and a piece length of 2^40 over a small torrent is refused instead
// of asking for a terabyte (or hashing one).
TEST(VerifyFilePieces, HugePieceLengthOnSmallFile) {
  TempDir dir;
  testing::spit(dir.file("s"), "small");
  const Torrent mib = parse(torrent_text(1 << 20, piece_digest("small", 1 << 20), {{"s", 5}}));
  EXPECT_NO_THROW(verify_file_pieces(mib, "s", dir.file("s")));

  const std::string anyDigest(20, 'x');
  for (std::int64_t n :
       {std::int64_t{1} << 40, kMaxPaddedPieceLength + 1, std::int64_t{9223372036854775807}}) {
    const Torrent huge = parse(torrent_text(n, anyDigest, {{"s", 5}}));
    EXPECT_EQ(error_of([&] { verify_file_pieces(huge, "s", dir.file("s")); }),
              "verify_file_pieces: invalid pieceLength for s")
        << n;
  }
  // A torrent may claim data enough to fill such a piece; beyond 31 bits it is refused
  // all the same.
  for (std::int64_t n : {std::int64_t{1} << 31, std::int64_t{1} << 40}) {
    const Torrent claimed =
        parse(torrent_text(n, anyDigest + anyDigest, {{"s", 5}, {"alignment", n - 5}, {"t", 1}}));
    EXPECT_EQ(error_of([&] { verify_file_pieces(claimed, "s", dir.file("s")); }),
              "verify_file_pieces: invalid pieceLength for s")
        << n;
  }
}

// The file is read in blocks (a power of two between 64 KiB and 1 MiB) while pieces of
// any length are hashed: every piece must see exactly its own bytes whatever the block
// and piece boundaries do. Each layout passes with digests made the plain way, then one
// changed byte at every boundary that matters names the piece it lies in, by its index
// in the whole torrent; a byte too few or too many is the size message.
TEST(VerifyFilePieces, BlockAndPieceBoundaries) {
  const struct {
    std::int64_t pieceLength;
    std::int64_t before;  // bytes of the torrent before the file ("lead"), whole pieces
    std::int64_t length;
  } layouts[] = {
      {100'000, 0, 5 * 100'000 + 12'345},         // pieces do not divide the blocks
      {300'007, 2 * 300'007, 3 * 300'007 - 1},    // a piece spans blocks; piece 2 first
      {std::int64_t{1} << 18, 0, (4 << 18) + 1},  // the last piece is one byte
      {64, 128, (std::int64_t{1} << 19) + 63},    // many pieces per block
      {(std::int64_t{1} << 20) + 7, 0, (std::int64_t{1} << 20) + 6},  // one short piece
  };
  TempDir dir;
  for (const auto& l : layouts) {
    SCOPED_TRACE("piece length " + std::to_string(l.pieceLength) + ", file " +
                 std::to_string(l.length));
    std::string content(static_cast<std::size_t>(l.length), '\0');
    std::uint32_t x = 2463534242u ^ static_cast<std::uint32_t>(l.length);
    for (char& c : content) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    const std::size_t n = static_cast<std::size_t>(l.pieceLength);
    std::string pieces;
    for (std::int64_t at = 0; at < l.before; at += l.pieceLength) pieces += std::string(20, 'L');
    for (std::size_t at = 0; at < content.size(); at += n) {
      pieces += piece_digest(content.substr(at, n), n);
    }
    std::vector<Entry> entries = {{"f", l.length}, {"after", 3}};
    if (l.before > 0) entries.insert(entries.begin(), {"lead", l.before});
    const Torrent t = parse(torrent_text(l.pieceLength, pieces, entries));
    const std::string path = dir.file("f");
    const auto verify = [&](const std::string& bytes) {
      testing::spit(path, bytes);
      return error_of([&] { verify_file_pieces(t, "f", path); });
    };

    EXPECT_EQ(verify(content), "(no error)");
    // The first and last byte of the piece around `at` and of its neighbours, for the
    // file's ends and every 64 KiB boundary (each block boundary is one of them).
    std::set<std::size_t> positions = {content.size() / 2};
    const auto around = [&](std::size_t at) {
      const std::size_t start = at / n * n;
      for (const std::size_t p : {start, start + n - 1, start + n}) positions.insert(p);
      if (start > 0) positions.insert(start - 1);
      if (at > 0) positions.insert(at - 1);
      positions.insert(at);
    };
    around(0);
    around(content.size() - 1);
    for (std::size_t block = std::size_t{1} << 16; block < content.size();
         block += std::size_t{1} << 16) {
      around(block);
    }
    const std::int64_t first = l.before / l.pieceLength;
    for (const std::size_t at : positions) {
      if (at >= content.size()) continue;
      std::string changed = content;
      changed[at] = static_cast<char>(changed[at] ^ 0x01);
      EXPECT_EQ(verify(changed), "verify_file_pieces: piece " +
                                     std::to_string(first + static_cast<std::int64_t>(at / n)) +
                                     " mismatch in f")
          << "byte " << at;
    }
    EXPECT_EQ(verify(content.substr(0, content.size() - 1)),
              "verify_file_pieces: on-disk size mismatch for f");
    EXPECT_EQ(verify(content + "x"), "verify_file_pieces: on-disk size mismatch for f");
  }
}

// A file past 32 MiB whose piece length (3 MiB + 7) divides neither the blocks it is
// read in nor 32 MiB nor the file: the pieces across those edges are hashed whole.
TEST(VerifyFilePieces, LargeFileWithAnOddPieceLength) {
  const std::size_t window = std::size_t{32} << 20;
  const std::size_t n = (std::size_t{3} << 20) + 7;
  const std::string content = testing::payload(window + n + 1000);
  std::string pieces;
  for (std::size_t at = 0; at < content.size(); at += n) {
    pieces += piece_digest(content.substr(at, n), n);
  }
  const Torrent t = parse(torrent_text(static_cast<std::int64_t>(n), pieces,
                                       {{"f", static_cast<std::int64_t>(content.size())}}));
  TempDir dir;
  const std::string path = dir.file("f");
  const auto verify = [&](const std::string& bytes) {
    testing::spit(path, bytes);
    return error_of([&] { verify_file_pieces(t, "f", path); });
  };
  EXPECT_EQ(verify(content), "(no error)");
  for (const std::size_t at : {window - 1, window, content.size() - 1}) {
    std::string changed = content;
    changed[at] = static_cast<char>(changed[at] ^ 0x80);
    EXPECT_EQ(verify(changed),
              "verify_file_pieces: piece " + std::to_string(at / n) + " mismatch in f")
        << "byte " << at;
  }
  EXPECT_EQ(verify(content.substr(0, window)), "verify_file_pieces: on-disk size mismatch for f");
}

}  // namespace
}  // namespace zenthra
