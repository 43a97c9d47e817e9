/*
 * Generates file contents from one seeded random stream, writes them below a root folder as plain
 * files, a ZIP, MPQ archives with patches, manifests and a torrent, and returns recipes together
 * with the bytes they should yield. One DataSet is made first and shared by both builds and the
 * torrent. Each build then records its expected artifact bytes while it writes the sources for
 * them. The builds draw from the same Bytes object as the data, so the order of calls is part of
 * the result: an added or moved draw changes the random bytes that follow it.
 */
#include "support/synthetic_cdn.h"

#include <fstream>
#include <stdexcept>

#include "formats/md5.h"
#include "support/mpq_writer.h"
#include "support/ptch_encoder.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"
#include "torrent/sha1.h"

namespace zenthra::testing {

namespace fs = std::filesystem;

namespace {

// Used both for hashing and for padding in write_torrent(), which relies on the padded stream
// being a whole number of pieces.
constexpr std::int64_t kPieceLength = 16384;

// A deterministic byte source. next() is a SplitMix64 step, and random() splits each value with
// shifts, so a seed and a sequence of calls give the same bytes whatever the machine's byte order.
class Bytes {
 public:
  explicit Bytes(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

  std::string random(std::size_t n) {
    std::string out(n, '\0');
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      const std::uint64_t v = next();
      for (int k = 0; k < 8; ++k) out[i + k] = static_cast<char>(v >> (8 * k));
    }
    // The tail takes the low bytes of one more value, which is drawn even when nothing is left to
    // fill: random(20) uses two whole values and 4 bytes of a third, and random(16) also advances
    // the state three times.
    for (const std::uint64_t v = next(); i < n; ++i) out[i] = static_cast<char>(v >> (8 * (i % 8)));
    return out;
  }

  // A newer version of `old`: scattered byte changes, an inserted run and a cut.
  std::string edited(const std::string& old) {
    std::string s = old;
    // The added amount is 1 to 7, so a chosen byte never keeps its old value. The positions are
    // 97, 4196, 8295 and so on.
    for (std::size_t i = 97; i < s.size(); i += 4099)
      s[i] = static_cast<char>(s[i] + 1 + next() % 7);
    s.insert(s.size() / 3, random(777));
    // The cut is placed by the length after the insertion. For 150000 bytes, the run goes in at
    // 50000, the text grows to 150777, 1234 bytes go at 100518, and 149543 remain. Old and new
    // thus differ in length as well as content.
    s.erase(2 * s.size() / 3, 1234);
    return s;
  }

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

std::vector<std::uint8_t> vec(const std::string& s) {
  return {s.begin(), s.end()};
}

// Stores the bytes under their own digest, with the first two hex digits as folders, and returns
// the digest for the recipe: one that starts with 3f goes below repair/wow/3/f/.
std::string put_repair(const fs::path& root, const std::string& bytes) {
  const std::string md5 = md5_hex(bytes);
  spit(root / "repair" / "wow" / md5.substr(0, 1) / md5.substr(1, 1) / md5, bytes);
  return md5;
}

// The CRLF line ends and the tab are part of the expected WoW.mfil bytes, so a change here also
// changes the digest that make_434() records.
std::string pointer_text(const std::string& location, const std::string& manifest) {
  return "version=2\r\nserver=akamai\r\n\tlocation=" + location +
         "\r\nmanifest_partial=" + manifest + "\r\n";
}

struct ManifestRecord {
  std::string name;
  std::string extra;  // further lines of the record
  bool onServer = true;
  std::int64_t size = 0;  // for records of files not on the server
};

// The manifest text and the data files of one build (the same in both builds).
struct DataSet {
  std::vector<ManifestRecord> records;
  std::map<std::string, std::string> files;
};

// The order of the calls below is the record order of the manifests and of the torrent. It also
// fixes which random bytes each file gets.
DataSet make_data(Bytes& rng, const SyntheticOptions& options) {
  using namespace synthetic;
  DataSet d;
  auto file = [&](const std::string& name, std::size_t size, std::string extra = "") {
    d.files[name] = rng.random(size);
    d.records.push_back({name, std::move(extra), true, 0});
  };
  // Draws no random bytes, so such a record can be added without changing any file's contents. The
  // extra text must bring its own size line where one is wanted, since manifest_text() adds one
  // just for files on the server.
  auto absent = [&](const std::string& name, std::string extra) {
    d.records.push_back({name, std::move(extra), false, -1});
  };
  file(kNeutral[0], 200000, "path=base\ntag=base\n");
  file(kEnUS, 150000, "path=locale_enUS\nserverpath=locale_enUS\n");
  file(kNeutral[1], 70000, "tag=Win\n");
  file(kDeDE, 90000, "tag=deDE\n");  // locale taken from the name once deDE is known
  file(kZhCN, 80000, "path=locale_zhCN\nserverpath=locale_zhCN\n");
  file(kAlternate, 60000, "tag=ALT\n");
  file(kCineEnUS, 100000, "path=locale_enUS\n");
  absent(kCineDeDE, "size=4096\npath=locale_deDE\n");
  file(kCineNeutral, 40000);
  file(kNeutral[2], 5000, "path=locale_frFR\n");  // below Data/Interface/: neutral all the same
  file(kNeutral[3], 120000);
  absent("Data/empty.dat", "size=0\n");
  absent("Data/nosize.dat", "");
  absent("Data/wow-OSX.MPQ", "size=1000\n");
  // These names climb out of the tree with either kind of slash, start at a root, a drive or a
  // share, or lie outside the Data and Updates folders that the other records use.
  for (const char* unsafe :
       {"Data/../escape.txt", "/escape.txt", "C:/escape.txt", "Data\\..\\..\\escape.txt",
        "//share/escape.txt", "Interface/escape.txt"}) {
    absent(unsafe, "size=1000\n");
  }
  std::int64_t total = 0;
  for (const auto& [name, bytes] : d.files) total += static_cast<std::int64_t>(bytes.size());
  // The fixed files come to 915000 bytes, so a dataBytes up to that adds nothing. With 3000000 and
  // the default bulk size, two files follow, of 1048576 and 1036424 bytes; the last is cut to meet
  // the total exactly. bulkFileBytes must be above 0 here, or the total would not grow.
  for (int i = 0; total < options.dataBytes; ++i) {
    const std::int64_t size = std::min(options.bulkFileBytes, options.dataBytes - total);
    file("Data/bulk-" + std::to_string(i) + ".MPQ", static_cast<std::size_t>(size));
    total += size;
  }
  return d;
}

// Numbers the records from 1 in their given order and takes sizes from the real bytes, so the two
// cannot drift apart. The first record becomes file=1, name=Data/common.MPQ, size=200000,
// path=base and tag=base, one to a line.
std::string manifest_text(const DataSet& d, const std::string& region) {
  std::string text = "version=1\nserverpath=locale_enUS\n";
  if (region == "NA") text += "region=NA\n";  // an ignored key: only the digest differs
  int n = 0;
  for (const ManifestRecord& r : d.records) {
    text += "file=" + std::to_string(++n) + "\nname=" + r.name + "\n";
    if (r.onServer) text += "size=" + std::to_string(d.files.at(r.name).size()) + "\n";
    text += r.extra;
  }
  return text;
}

// Writes both regional trees of one build: manifests and data files. Returns the
// manifest names by region.
std::map<std::string, std::string> write_tree(const fs::path& root, const std::string& tree,
                                              const std::string& build, const DataSet& d) {
  std::map<std::string, std::string> names;
  for (const std::string region : {"EU", "NA"}) {
    const fs::path dir = root / "wow-pod-retail" / region / tree;
    const std::string text = manifest_text(d, region);
    // The digest in the name is that of the manifest text itself, so the regions get different
    // names. make_548() cuts the digest out of this name by position, so the two must change
    // together.
    names[region] = "wow-" + build + "-" + md5_hex(text) + ".mfil";
    spit(dir / names[region], text);
    for (const auto& [name, bytes] : d.files) spit(dir / name, bytes);
  }
  return names;
}

// Bencoded strings carry their byte count in front: Data becomes 4:Data.
std::string bencode_string(const std::string& s) {
  return std::to_string(s.size()) + ":" + s;
}

// A multi-file torrent over the data files in manifest order, each padded to a piece
// boundary with an "alignment" entry, as the publisher's torrents are.
void write_torrent(const fs::path& file, const DataSet& d) {
  std::string stream, files;
  for (const ManifestRecord& r : d.records) {
    // Files missing on the server have no bytes to hash, so they are left out of the torrent.
    if (!r.onServer) continue;
    const std::string& bytes = d.files.at(r.name);
    files += "d6:lengthi" + std::to_string(bytes.size()) + "e4:pathl";
    // A path is a list with one string for each folder and the file name:
    // Data/enUS/locale-enUS.MPQ gives 4:Data4:enUS15:locale-enUS.MPQ. At the last part slash is
    // npos, and the huge count makes substr() take the rest.
    for (std::size_t start = 0;;) {
      const std::size_t slash = r.name.find('/', start);
      files += bencode_string(r.name.substr(start, slash - start));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    files += "ee";
    stream += bytes;
    // The first file has 200000 bytes, 3392 past a piece boundary, so 12992 zero bytes follow it.
    // The outer remainder turns a full piece of padding into none when the stream already ends on
    // a boundary.
    const std::size_t pad = (kPieceLength - stream.size() % kPieceLength) % kPieceLength;
    if (pad) {
      files += "d6:lengthi" + std::to_string(pad) + "e4:pathl9:alignmentee";
      stream.append(pad, '\0');
    }
  }
  std::string pieces;
  // Padding has made the stream a multiple of the piece length, so each span is full and never
  // reads past the end. The raw 20-byte digests are joined without separators.
  for (std::size_t at = 0; at < stream.size(); at += kPieceLength) {
    const auto digest = sha1_digest(
        std::span(reinterpret_cast<const std::uint8_t*>(stream.data()) + at, kPieceLength));
    pieces.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  }
  // Bencoded dictionaries need their keys in sorted order, which holds at both levels here:
  // announce, direct download, info, and inside info files, name, piece length, pieces. The last
  // two letters close info and the outer dictionary.
  const std::string torrent = "d8:announce" + bencode_string("http://tracker.invalid/") +
                              "15:direct download" + bencode_string("http://example.invalid/") +
                              "4:infod5:filesl" + files + "e4:name6:client12:piece lengthi" +
                              std::to_string(kPieceLength) + "e6:pieces" + bencode_string(pieces) +
                              "ee";
  spit(file, torrent);
}

// Takes artifacts from three sources: single repair files found by digest, members of one ZIP, and
// the generated pointer text. Their digests are known when each is added, so no later pass is
// needed as in make_548().
SyntheticBuild make_434(const fs::path& root, const std::string& baseUrl, Bytes& rng,
                        const DataSet& d) {
  SyntheticBuild b;
  Recipe& r = b.recipe;
  r.version = "4.3.4";
  r.build = "15595";
  r.repairBase = baseUrl + "/repair/wow";
  const std::string zipPath = "/downloads/wow-installers/live/WoWLive-64-Win-15595.zip";
  r.zips = {{"live64", baseUrl + zipPath}};

  for (const char* name : {"Wow.exe", "WowError.exe", "Battle.net.dll", "Blizzard Updater.exe"}) {
    // The length is drawn before the contents and lies between 30000 and 99999 bytes.
    b.artifactBytes[name] = rng.random(30000 + rng.next() % 70000);
    r.artifacts.push_back(make_repair_artifact(name, put_repair(root, b.artifactBytes[name])));
  }
  std::vector<ZipMember> members;
  for (const char* name : {"Wow-64.exe", "Battle.net-64.dll", "MovieProxy.exe"}) {
    b.artifactBytes[name] = rng.random(40000 + rng.next() % 90000);
    members.push_back({name, vec(b.artifactBytes[name]), true, ""});
    r.artifacts.push_back(make_zip_artifact(name, md5_hex(b.artifactBytes[name]), "live64"));
  }
  // No artifact refers to this member; a rebuild has to pass over it.
  members.push_back({"Data/readme.txt", vec("not part of the client"), false, ""});
  // The leading slash suits the URL but must go here, because joining an absolute path to root
  // would discard root.
  write_zip_file((root / zipPath.substr(1)).string(), members);

  const auto manifests = write_tree(root, "15050.direct", "15595", d);
  const std::string pointer =
      pointer_text(baseUrl + "/wow-pod-retail/EU/15050.direct/", manifests.at("EU"));
  b.artifactBytes["WoW.mfil"] = pointer;
  b.pointerNA = pointer;  // one manifest serves both regions
  r.artifacts.push_back(make_generated_artifact("WoW.mfil", md5_hex(pointer), pointer));
  return b;
}

// Puts most artifacts into two MPQ archives, base and final, and collects the entries of both in
// memory before writing, since a patched file needs one in each.
SyntheticBuild make_548(const fs::path& root, const std::string& baseUrl, Bytes& rng,
                        const DataSet& d) {
  SyntheticBuild b;
  Recipe& r = b.recipe;
  r.version = "5.4.8";
  r.build = "18414";
  r.repairBase = baseUrl + "/repair/wow";
  const std::string tree = "15890.direct";

  std::vector<MpqEntry> base, final;
  // The stored entry is the finished file. The archive is a parameter because base and final both
  // hold such entries, and in final the entry name differs from the artifact's path.
  auto plain = [&](const std::string& path, std::vector<MpqEntry>& archive,
                   const std::string& entry) {
    b.artifactBytes[path] = rng.random(20000 + rng.next() % 80000);
    archive.push_back({entry, vec(b.artifactBytes[path]), true});
  };
  // The old version goes into base and only the difference into final, under a prefixed name. The
  // expected bytes are the edited ones, so a rebuild that skips the patch yields a wrong file.
  auto patched = [&](const std::string& path) {
    const std::string old = rng.random(150000 + rng.next() % 100000);
    b.artifactBytes[path] = rng.edited(old);
    base.push_back({path, vec(old), true});
    final.push_back(
        {"pc-game-hdfiles\\" + path, encode_ptch(vec(old), vec(b.artifactBytes[path])), false});
  };

  patched("Wow.exe");
  r.artifacts.push_back(make_mpq_patched_artifact("Wow.exe", "", "base", "Wow.exe", "final",
                                                  "pc-game-hdfiles\\Wow.exe"));
  patched("Wow-64.exe");
  r.artifacts.push_back(make_mpq_patched_artifact("Wow-64.exe", "", "base", "Wow-64.exe", "final",
                                                  "pc-game-hdfiles\\Wow-64.exe"));
  for (const char* name : {"BackgroundDownloader.exe", "Repair.exe"}) {
    b.artifactBytes[name] = rng.random(10000 + rng.next() % 30000);
    r.artifacts.push_back(make_repair_artifact(name, put_repair(root, b.artifactBytes[name])));
  }
  for (const char* name : {"Battle.net-64.dll", "WowError.exe"}) {
    plain(name, base, name);
    r.artifacts.push_back(make_mpq_artifact(name, "", "base", name));
  }
  // The entries are of the same kind as those of Wow.exe, but the recipe names them through
  // make_mpq_artifact() with a second archive and entry, so this form is covered too.
  patched("MovieProxy.exe");
  r.artifacts.push_back(make_mpq_artifact("MovieProxy.exe", "", "base", "MovieProxy.exe", "final",
                                          "pc-game-hdfiles\\MovieProxy.exe"));
  for (const char* name : {"BlizzardError.exe", "Utils\\libcef.dll", "Utils\\icudt.dll"}) {
    const std::string entry = std::string("pc-game-hdfiles\\") + name;
    plain(name, final, entry);
    r.artifacts.push_back(make_mpq_artifact(name, "", "final", entry));
  }
  // Fills in the digests passed as empty text above; repair artifacts already have theirs. at()
  // throws if an artifact was added without recorded bytes under its path.
  for (Artifact& a : r.artifacts) {
    if (a.md5.empty()) a.md5 = md5_hex(b.artifactBytes.at(a.path));
  }

  const fs::path eu = root / "wow-pod-retail" / "EU" / tree;
  const fs::path na = root / "wow-pod-retail" / "NA" / tree;
  for (const fs::path& dir : {eu / "Data", eu / "Updates", na / "Data", na / "Updates"}) {
    fs::create_directories(dir);
  }
  write_mpq((eu / "Data/base-Win.MPQ").string(), base);
  write_mpq((na / "Data/base-Win.MPQ").string(), base);
  write_mpq((eu / "Updates/wow-0-18414-Win-final.MPQ").string(), final);
  std::vector<MpqEntry> finalNA = final;
  // One more entry makes the NA archive differ from the EU one. No artifact uses it, so both
  // regions still rebuild the same client.
  finalNA.push_back({"pc-game-hdfiles\\na-notes.txt", vec(rng.random(3000)), false});
  write_mpq((na / "Updates/wow-0-18414-Win-final.MPQ").string(), finalNA);

  const std::int64_t baseSize = static_cast<std::int64_t>(fs::file_size(eu / "Data/base-Win.MPQ"));
  const std::int64_t finalEU =
      static_cast<std::int64_t>(fs::file_size(eu / "Updates/wow-0-18414-Win-final.MPQ"));
  const std::int64_t finalNASize =
      static_cast<std::int64_t>(fs::file_size(na / "Updates/wow-0-18414-Win-final.MPQ"));
  // The recipe lists a size for each region, and equal sizes would leave tests unable to tell the
  // archives apart by size.
  if (finalEU == finalNASize) throw std::runtime_error("synthetic cdn: final archives alike");
  const std::string euTree = baseUrl + "/wow-pod-retail/EU/" + tree + "/";
  // The addresses name the EU tree. Only final lists sizes by region, as base is written from the
  // same entries for both.
  r.mpqs = {{"base", euTree + "Data/base-Win.MPQ", baseSize, {}},
            {"final",
             euTree + "Updates/wow-0-18414-Win-final.MPQ",
             finalEU,
             {{"EU", finalEU}, {"NA", finalNASize}}}};

  const auto manifests = write_tree(root, tree, "18414", d);
  // Skips the 10 characters of wow-18414- and takes the 32 hex digits of the MD5; a build number
  // of another length would shift the offset.
  const std::string hashEU = manifests.at("EU").substr(10, 32);
  const std::string hashNA = manifests.at("NA").substr(10, 32);
  r.manifestHashes = {{"EU", hashEU}, {"NA", hashNA}};
  const std::string pointer = pointer_text(euTree, manifests.at("EU"));
  b.artifactBytes["WoW.mfil"] = pointer;
  b.pointerNA = pointer_text(baseUrl + "/wow-pod-retail/NA/" + tree + "/", manifests.at("NA"));
  // Added after the digest loop with an empty digest: the text depends on the region, so no single
  // digest would fit both.
  r.artifacts.push_back(make_generated_artifact("WoW.mfil", "", pointer));
  return b;
}

}  // namespace

SyntheticCdn make_synthetic_cdn(const fs::path& root, const std::string& baseUrl,
                                const SyntheticOptions& options) {
  Bytes rng(options.seed);
  // Drawn before either build, so the data files depend on the options alone.
  const DataSet data = make_data(rng, options);
  SyntheticCdn cdn;
  cdn.v434 = make_434(root, baseUrl, rng, data);
  cdn.v548 = make_548(root, baseUrl, rng, data);
  cdn.dataFiles = data.files;
  cdn.torrent = root / "client.tfil";
  write_torrent(cdn.torrent, data);
  return cdn;
}

}  // namespace zenthra::testing
