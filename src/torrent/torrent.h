// The .tfil torrent model, its parser and the per-file SHA-1 piece check.
//
// parse_torrent walks the bencoded bytes directly (BencodeReader, bencode.h) and keeps
// only "info" -> "piece length", "pieces" and "files" (each entry's "length" and its
// "path" components joined with "/"); every other key is skipped, and bytes after the
// top-level dictionary's closing 'e' are never looked at. Only multi-file torrents are
// understood: a torrent without "files" has an empty file list. Failures throw
// std::runtime_error with a "bencode: " message or
// "parse_torrent: no \"info\" dictionary". Hostile input ends in one of these errors;
// nothing is allocated beyond the input's own size.
//
// verify_file_pieces checks one file of the torrent's continuous byte stream (entries in
// list order, "alignment" padding entries counted like any other) against the piece
// digests. The file is read with ordinary reads in blocks of 256 KiB through one buffer,
// and each piece is hashed from them as they come. A partial last piece (also one that
// the torrent continues into the next entry) is hashed as the file's tail followed by
// zero bytes up to a full piece, without materialising the zeros. Memory therefore stays
// one block whatever the file's size and the piece length. The file's size is asked
// before any piece is hashed; a file that ends early or goes on past its length while it
// is read (one that changes under the check, also one cut short by another program)
// fails with the size message then, and a block the system cannot read (a failing disk)
// fails with the read message: each is one error, never a fault. Checks,
// in this order, each throwing std::runtime_error:
//   "verify_file_pieces: invalid pieceLength for " + relPath     pieceLength < 1
//   "verify_file_pieces: file not in torrent: " + relPath        no entry with exactly
//        that path, or its offset negative or beyond 2^63 - 1
//   "verify_file_pieces: file not piece-aligned: " + relPath     offset % pieceLength != 0
//   "cannot open " + diskPath (as the disk's read: missing, unreadable, a folder)
//   "verify_file_pieces: on-disk size mismatch for " + relPath   size != entry's length
//   per piece k (index within the whole torrent), in order:
//   "verify_file_pieces: piece index out of range for " + relPath  no digest k in pieces
//   "verify_file_pieces: invalid pieceLength for " + relPath     a partial last piece
//        would be hashed with a piece length beyond kMaxPaddedPieceLength that is
//        either longer than the torrent's whole stream or beyond kMaxPieceLength: no
//        real torrent has such a piece, and hashing its run of zeros would take minutes
//        (or years). Full pieces are never refused: their cost is the file's own size.
//   "verify_file_pieces: piece " + k + " mismatch in " + relPath
//   "cannot read " + diskPath                                    the system fails a read
//        (an I/O error), wherever in the file it happens
// An empty file passes without reading any digest.
//
// Source: torrent.cpp. Tests: tests/torrent/torrent_test.cpp, tests/torrent/torrent_posix_test.cpp
// (a file cut short while it is read, an unreadable block), under Wine
// tests/wine/files_under_wine_test.cpp. Fuzz: fuzz/torrent_fuzz.cpp.
// Benchmark: bench/sha1_bench.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zenthra {

struct TorrentFile {
  std::string path;         // the "path" components joined with "/"
  std::int64_t length = 0;  // 0 when absent
};

struct Torrent {
  std::int64_t pieceLength = 0;      // 0 when absent
  std::vector<std::uint8_t> pieces;  // 20-byte SHA-1 digests back to back
  std::vector<TorrentFile> files;    // in the torrent's order
};

// A partial last piece longer than kMaxPaddedPieceLength (1 GiB, four times the largest
// piece length common torrent tools offer) is hashed only when the torrent's entries add
// up to at least the piece length and the piece length fits in 31 bits, as mainstream
// BitTorrent clients require: a torrent could claim any total length, so the second
// bound is what keeps a hostile one from demanding 2^62 zero bytes.
inline constexpr std::int64_t kMaxPaddedPieceLength = std::int64_t{1} << 30;
inline constexpr std::int64_t kMaxPieceLength = (std::int64_t{1} << 31) - 1;

Torrent parse_torrent(std::span<const std::uint8_t> bytes);

void verify_file_pieces(const Torrent& torrent, const std::string& relPath,
                        const std::string& diskPath);

}  // namespace zenthra
