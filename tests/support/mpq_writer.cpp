/*
 * Writes test archives through StormLib and alters finished ones byte by byte. write_mpq creates
 * an archive, adds the entries one after another and checks the close as well. The two functions
 * for compressed and damaged sectors work in memory only, the second on the result of the first.
 * replace_mpq_last_sector needs an archive that is already closed: it asks StormLib where the
 * entry lies, closes the archive again, then edits the sector and its end offset in a copy of the
 * file's bytes and writes them back.
 */
#include "support/mpq_writer.h"

#include <StormLib.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/native_path.h"
#include "support/keep_stdin.h"
#include "support/temp_dir.h"

namespace zenthra::testing {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("write_mpq: " + what + " failed (error " +
                           std::to_string(SErrGetLastError()) + ")");
}

// Owns an archive handle, so that a throw between opening and closing still closes it.
class Archive {
 public:
  explicit Archive(HANDLE h) : h_(h) {}
  ~Archive() {
    if (h_ != nullptr) SFileCloseArchive(h_);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  HANDLE get() const { return h_; }
  // Clears the handle before the result is known, so the destructor does not close it a second
  // time, even after a failed close.
  bool close() { return SFileCloseArchive(std::exchange(h_, nullptr)); }

 private:
  HANDLE h_;
};

}  // namespace

void write_mpq(const std::string& path, const std::vector<MpqEntry>& entries,
               const MpqOptions& options) {
  // Checked before the subtraction below, where 0 would wrap round to a huge unsigned version.
  if (options.formatVersion < 1 || options.formatVersion > 4) {
    throw std::invalid_argument("write_mpq: no MPQ format version " +
                                std::to_string(options.formatVersion));
  }
  // A missing file is the usual case and no error; an old archive has to go because StormLib does
  // not create one over it.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  KeepStdin keepStdin;  // declared first: restores standard input after the archive is closed
  HANDLE raw = nullptr;
  const DWORD version = static_cast<DWORD>(options.formatVersion - 1);  // MPQ_FORMAT_VERSION_n
  SFILE_CREATE_MPQ create{};
  create.cbSize = sizeof(create);
  create.dwMpqVersion = version;
  create.dwStreamFlags = STREAM_PROVIDER_FLAT | BASE_PROVIDER_FILE;
  create.dwFileFlags1 = MPQ_FILE_DEFAULT_INTERNAL;  // (listfile)
  create.dwFileFlags2 = MPQ_FILE_DEFAULT_INTERNAL;  // (attributes)
  create.dwAttrFlags = MPQ_ATTRIBUTE_CRC32 | MPQ_ATTRIBUTE_FILETIME | MPQ_ATTRIBUTE_MD5 |
                       (version >= MPQ_FORMAT_VERSION_3 ? MPQ_ATTRIBUTE_PATCH_BIT : 0);
  // With no size given, versions 3 and 4 get sectors of 16384 bytes, 1 and 2 get 4096.
  create.dwSectorSize = options.sectorSize != 0           ? options.sectorSize
                        : version >= MPQ_FORMAT_VERSION_3 ? 0x4000
                                                          : 0x1000;
  create.dwRawChunkSize = version >= MPQ_FORMAT_VERSION_4 ? 0x4000 : 0;
  // The spare places leave room for the (listfile) and (attributes) files: 4 entries ask for 20.
  create.dwMaxFileCount = static_cast<DWORD>(entries.size() + 16);
  if (!SFileCreateArchive2(zenthra::to_native_path(path).c_str(), &create, &raw))
    fail("SFileCreateArchive2 " + path);
  Archive archive(raw);
  for (const MpqEntry& e : entries) {
    if (e.bytes.size() > std::numeric_limits<DWORD>::max()) fail("size of " + e.name);
    const DWORD size = static_cast<DWORD>(e.bytes.size());
    // With the replace flag, a name that occurs twice in entries ends up with the later bytes
    // instead of failing.
    const DWORD flags = (e.compress ? MPQ_FILE_COMPRESS : 0) | e.flags | MPQ_FILE_REPLACEEXISTING;
    HANDLE file = nullptr;
    if (!SFileCreateFile(archive.get(), e.name.c_str(), 0, size, 0, flags, &file)) {
      fail("SFileCreateFile " + e.name);
    }
    // One write call: StormLib looks at the first bytes written to recognise a patch.
    const bool written =
        size == 0 || SFileWriteFile(file, e.bytes.data(), size, static_cast<DWORD>(e.compression));
    // Runs even after a failed write, because finishing is what releases the file handle; both
    // results are looked at afterwards.
    const bool finished = SFileFinishFile(file);
    if (!written) fail("SFileWriteFile " + e.name);
    if (!finished) fail("SFileFinishFile " + e.name);
  }
  // Closed by hand because the destructor drops the result, and closing still writes the archive's
  // tables.
  if (!archive.close()) fail("SFileCloseArchive " + path);
}

std::vector<std::uint8_t> compressed_mpq_sector(const std::vector<std::uint8_t>& content,
                                                MpqCompression compression) {
  // StormLib takes lengths as int, and a single byte cannot shrink once the mask byte is added.
  if (content.size() < 2 || content.size() > std::numeric_limits<int>::max()) {
    throw std::runtime_error("compressed_mpq_sector: " + std::to_string(content.size()) + " bytes");
  }
  std::vector<std::uint8_t> in = content;  // SCompCompress takes a writable input
  std::vector<std::uint8_t> out(content.size());
  // On the way in this is the room in out, on the way out the bytes used.
  int length = static_cast<int>(out.size());
  const unsigned mask = static_cast<std::uint8_t>(compression);
  // Success alone is not enough: StormLib may hand back the input uncompressed, which shows as a
  // length that did not drop or a first byte other than the mask.
  if (!SCompCompress(out.data(), &length, in.data(), static_cast<int>(in.size()), mask, 0, 0) ||
      length >= static_cast<int>(content.size()) || out[0] != mask) {
    throw std::runtime_error("compressed_mpq_sector: the content does not shrink");
  }
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::vector<std::uint8_t> damaged_mpq_sector(const std::vector<std::uint8_t>& content,
                                             SectorDamage damage) {
  if (damage == SectorDamage::CutBzip2) {
    std::vector<std::uint8_t> sector = compressed_mpq_sector(content, MpqCompression::Bzip2);
    // The mask byte stays in front, so the sector is still taken for bzip2: 301 bytes become 150.
    sector.resize(sector.size() / 2);
    return sector;
  }
  std::vector<std::uint8_t> sector = compressed_mpq_sector(content, MpqCompression::Zlib);
  sector[1] = 0;  // after the mask byte, the two header bytes: method 0, window 0,
  sector[2] = 0;  // no dictionary, and 0x0000 is a multiple of 31 as the check asks
  return sector;
}

void replace_mpq_last_sector(const std::string& path, const std::string& name,
                             const std::vector<std::uint8_t>& sector) {
  const auto refuse = [&](const std::string& why) {
    throw std::runtime_error("replace_mpq_last_sector: " + name + ": " + why);
  };
  // Where StormLib finds the entry (relative to the header, which write_mpq puts at the
  // start of the file), its size, flags and the archive's sector size.
  ULONGLONG offset = 0;
  DWORD size = 0, flags = 0, sectorSize = 0;
  {
    // The scope ends before the file is read and rewritten below, so StormLib no longer has it
    // open by then.
    KeepStdin keepStdin;
    HANDLE raw = nullptr;
    if (!SFileOpenArchive(zenthra::to_native_path(path).c_str(), 0, MPQ_OPEN_READ_ONLY, &raw)) {
      fail("SFileOpenArchive " + path);
    }
    Archive archive(raw);
    HANDLE file = nullptr;
    if (!SFileOpenFileEx(archive.get(), name.c_str(), 0, &file)) fail("SFileOpenFileEx " + name);
    const bool known =
        SFileGetFileInfo(file, SFileInfoByteOffset, &offset, sizeof(offset), nullptr) &&
        SFileGetFileInfo(file, SFileInfoFileSize, &size, sizeof(size), nullptr) &&
        SFileGetFileInfo(file, SFileInfoFlags, &flags, sizeof(flags), nullptr) &&
        SFileGetFileInfo(archive.get(), SFileMpqSectorSize, &sectorSize, sizeof(sectorSize),
                         nullptr);
    // Closed before the result is checked, so that a failed query does not leave the file open.
    SFileCloseFile(file);
    if (!known) fail("SFileGetFileInfo " + name);
  }
  // The edit below relies on a plain offset table: a single unit has none, encryption scrambles
  // it, and sector checksums add an offset to it.
  if ((flags & MPQ_FILE_COMPRESS) == 0 || size == 0 ||
      (flags & (MPQ_FILE_SINGLE_UNIT | MPQ_FILE_ENCRYPTED | MPQ_FILE_SECTOR_CRC)) != 0) {
    refuse("not compressed in plain sectors");
  }

  // The sector offset table: one offset per sector and the end, from the entry's start.
  std::string bytes = slurp(path);
  // Rounded up: 2500 bytes in sectors of 1024 make 3 sectors, so the table has 4 offsets, and the
  // last sector holds 2500 - 2048 = 452 bytes of content.
  const std::size_t sectors = (size + sectorSize - 1) / sectorSize;
  const auto at = [&](std::size_t i) { return static_cast<std::size_t>(offset) + 4 * i; };
  // Covers every offset read below, as the one at index sectors is the last.
  if (at(sectors) + 4 > bytes.size()) refuse("the sector offset table is past the end");
  const auto get = [&](std::size_t i) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at(i), 4);  // little-endian, as the hosts here are
    return v;
  };
  const std::uint32_t start = get(sectors - 1), end = get(sectors);
  const std::size_t content = size - (sectors - 1) * std::size_t{sectorSize};
  // The first sector starts right after the table, so with 3 sectors the first offset must be 4 *
  // 4 = 16; another value means the layout is not the one assumed here.
  if (get(0) != 4 * (sectors + 1) || end < start || offset + end > bytes.size()) {
    refuse("unexpected sector offset table");
  }
  if (sector.size() >= content) refuse("the bytes would read as a stored sector");
  if (sector.size() > end - start) refuse("the bytes do not fit the stored sector");

  // Old bytes past the new ones stay in the file, so nothing after them moves and no other offset
  // needs a change.
  std::memcpy(bytes.data() + offset + start, sector.data(), sector.size());
  // The reader takes a sector's stored length from two neighbouring offsets: a start of 8 and 100
  // new bytes give an end of 108.
  const auto newEnd = static_cast<std::uint32_t>(start + sector.size());
  std::memcpy(bytes.data() + at(sectors), &newEnd, 4);
  spit(path, bytes);
}

}  // namespace zenthra::testing
