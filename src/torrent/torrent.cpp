#include "torrent/torrent.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/native_path.h"
#include "torrent/bencode.h"
#include "torrent/sha1.h"
#include "torrent/sha1_detail.h"

namespace zenthra {
namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Calls each(reader) for every entry of the list or dictionary body the reader stands
// in, then consumes the closing 'e'.
template <typename Each>
void until_end(BencodeReader& r, Each each) {
  while (r.peek() != 'e') each();
  r.take_char();
}

TorrentFile parse_file_entry(BencodeReader& r) {
  TorrentFile file;
  bool anyComponent = false;
  r.expect_char('d');
  until_end(r, [&] {
    const std::string key = r.read_string();
    if (key == "length") {
      file.length = r.read_integer();
    } else if (key == "path") {
      r.expect_char('l');
      until_end(r, [&] {
        if (anyComponent) file.path += '/';
        file.path += r.read_string();
        anyComponent = true;
      });
    } else {
      r.skip_value();
    }
  });
  return file;
}

void parse_info(BencodeReader& r, Torrent& t) {
  r.expect_char('d');
  until_end(r, [&] {
    const std::string key = r.read_string();
    if (key == "piece length") {
      t.pieceLength = r.read_integer();
    } else if (key == "pieces") {
      const std::string pieces = r.read_string();
      t.pieces.assign(pieces.begin(), pieces.end());
    } else if (key == "files") {
      r.expect_char('l');
      until_end(r, [&] { t.files.push_back(parse_file_entry(r)); });
    } else {
      r.skip_value();
    }
  });
}

// a + b, or false when the sum leaves the signed 64-bit range.
bool checked_add(std::int64_t a, std::int64_t b, std::int64_t& sum) {
  if ((b > 0 && a > kInt64Max - b) || (b < 0 && a < std::numeric_limits<std::int64_t>::min() - b)) {
    return false;
  }
  sum = a + b;
  return true;
}

// The length of the torrent's whole stream (negative entries ignored), capped at 2^63 - 1.
std::int64_t total_length(const Torrent& t) {
  std::int64_t total = 0;
  for (const TorrentFile& f : t.files) {
    if (f.length > 0 && !checked_add(total, f.length, total)) return kInt64Max;
  }
  return total;
}

// Hands a file's bytes out in parts of any size, read with ordinary reads in blocks of
// kBlockBytes through one buffer, small enough to stay in the processor's cache between
// being read and being hashed (measured on a 1 GiB file: bench/sha1_bench.cpp). A file
// that is cut short while it is read simply ends early, and a block the system cannot
// read (an I/O error) is reported as such: neither can fault, as a mapping of the file
// would.
class FileBlocks {
 public:
  FileBlocks(std::ifstream& in, const std::string& diskPath) : in_(in), diskPath_(diskPath) {}

  // The next at most `most` bytes of the file; empty at its end. Throws
  // "cannot read " + diskPath when the system fails a read.
  std::span<const std::uint8_t> next(std::uint64_t most) {
    if (at_ == end_) refill();
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(most, end_ - at_));
    const std::span<const std::uint8_t> part(buffer_.data() + at_, take);
    at_ += take;
    return part;
  }

 private:
  static constexpr std::size_t kBlockBytes = std::size_t{256} << 10;

  void refill() {
    if (buffer_.empty()) buffer_.resize(kBlockBytes);
    in_.read(reinterpret_cast<char*>(buffer_.data()), static_cast<std::streamsize>(kBlockBytes));
    // The stream marks a failed read of the system (not the file's end) as bad.
    if (in_.bad()) throw std::runtime_error("cannot read " + diskPath_);
    at_ = 0;
    end_ = static_cast<std::size_t>(in_.gcount());
  }

  std::ifstream& in_;
  const std::string& diskPath_;
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

Torrent parse_torrent(std::span<const std::uint8_t> bytes) {
  BencodeReader r(bytes);
  Torrent t;
  bool sawInfo = false;
  r.expect_char('d');
  for (;;) {
    if (r.peek() == 'e') {
      r.take_char();
      if (!sawInfo) throw std::runtime_error("parse_torrent: no \"info\" dictionary");
      return t;
    }
    const std::string key = r.read_string();
    if (key == "info") {
      parse_info(r, t);
      sawInfo = true;
    } else if (key == "direct download") {
      r.read_string();
    } else {
      r.skip_value();
    }
  }
}

void verify_file_pieces(const Torrent& torrent, const std::string& relPath,
                        const std::string& diskPath) {
  const std::int64_t n = torrent.pieceLength;
  if (n < 1) throw std::runtime_error("verify_file_pieces: invalid pieceLength for " + relPath);

  // The file's offset in the stream. A sum that leaves the 64-bit range cannot be a real
  // offset, like a negative one.
  const TorrentFile* entry = nullptr;
  std::int64_t offset = 0;
  bool offsetValid = true;
  for (const TorrentFile& f : torrent.files) {
    if (f.path == relPath) {
      entry = &f;
      break;
    }
    if (offsetValid && !checked_add(offset, f.length, offset)) offsetValid = false;
  }
  if (entry == nullptr || !offsetValid || offset < 0) {
    throw std::runtime_error("verify_file_pieces: file not in torrent: " + relPath);
  }
  if (offset % n != 0) {
    throw std::runtime_error("verify_file_pieces: file not piece-aligned: " + relPath);
  }

  // Opened as the disk reads a whole file (engine/disk.h), with its message.
  std::ifstream in;
  std::error_code ec;
  const std::filesystem::path native = to_native_path(diskPath);
  if (!std::filesystem::is_directory(native, ec)) in.open(native, std::ios::binary);
  if (!in.is_open()) throw std::runtime_error("cannot open " + diskPath);
  const auto sizeMismatch = [&] {
    return std::runtime_error("verify_file_pieces: on-disk size mismatch for " + relPath);
  };
  // The size is known before any piece is hashed, so that a file of the wrong size
  // reports that rather than a piece. A file whose size cannot be asked (a pipe) is
  // measured by reading it, below.
  in.seekg(0, std::ios::end);
  const std::streamoff diskSize = in.tellg();
  if (diskSize >= 0) {
    in.seekg(0, std::ios::beg);
  } else {
    in.clear();
  }
  if (entry->length < 0 || (diskSize >= 0 && diskSize != entry->length)) throw sizeMismatch();

  const std::uint64_t pieceLength = static_cast<std::uint64_t>(n);
  const std::uint64_t size = static_cast<std::uint64_t>(entry->length);
  const std::uint64_t count = size / pieceLength + (size % pieceLength != 0 ? 1 : 0);
  const std::uint64_t first = static_cast<std::uint64_t>(offset) / pieceLength;
  const std::uint64_t available = torrent.pieces.size() / 20;
  FileBlocks blocks(in, diskPath);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t k = first + i;
    if (k >= available) {
      throw std::runtime_error("verify_file_pieces: piece index out of range for " + relPath);
    }
    const std::uint64_t have = std::min(pieceLength, size - i * pieceLength);
    // A partial last piece is the tail followed by zeros up to a full piece. One far
    // longer than anything the torrent describes is refused rather than spending
    // minutes on its zeros.
    if (have != pieceLength && n > kMaxPaddedPieceLength &&
        (n > kMaxPieceLength || n > total_length(torrent))) {
      throw std::runtime_error("verify_file_pieces: invalid pieceLength for " + relPath);
    }
    sha1_detail::Sha1Stream stream;
    for (std::uint64_t left = have; left > 0;) {
      const std::span<const std::uint8_t> part = blocks.next(left);
      if (part.empty()) throw sizeMismatch();  // the file ended early
      stream.update(part);
      left -= part.size();
    }
    stream.update_zeros(pieceLength - have);
    const sha1_detail::Digest digest = stream.finish();
    if (std::memcmp(digest.data(), torrent.pieces.data() + 20 * k, 20) != 0) {
      throw std::runtime_error("verify_file_pieces: piece " + std::to_string(k) + " mismatch in " +
                               relPath);
    }
  }
  if (!blocks.next(1).empty()) throw sizeMismatch();  // the file goes on
}

}  // namespace zenthra
