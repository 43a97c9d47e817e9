// A test program around the file helpers that meet links, so that tests on one system
// can drive those of a build for another (the Windows build under Wine, where the links
// are Unix symbolic links that the Linux side made):
//
//   file_probe <operation> <path> [<operation> <path> ...]
//
// Operations, done in order: is_link, regular (the gate's kind is a plain file), append
// (the gate's open_to_append, then "written" into the file), remove (the gate's), write
// (the gate's write_whole with the text "produced"), open:<mode> (open_c_file, then
// "written" into the file), flush (the disk's open and flush), lock (a FolderLock on the folder,
// released at once), verify:<torrent> (verify_file_pieces of the file against the
// .tfil torrent at that path, under the file's own name). Each prints one line "<operation> <path>:
// <outcome>": yes or no, ok, refused (open and flush), or "ERROR: " and the message. Exits with 0
// (3 for a wrong command line). Never installed or shipped.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/folder_gate.h"
#include "platform/c_file.h"
#include "platform/file_link.h"
#include "platform/folder_lock.h"
#include "platform/standard_streams.h"
#include "torrent/torrent.h"

namespace {

std::string outcome(const std::string& operation, const std::string& path) {
  using namespace zenthra;
  if (operation == "is_link") return is_link(path) ? "yes" : "no";
  const FolderGate& gate = system_gate();
  if (operation == "regular") return gate.kind(path) == EntryKind::file ? "yes" : "no";
  if (operation == "flush") {
    const std::unique_ptr<DiskFile> file = gate.disk().open(path, OpenMode::append);
    return file == nullptr || file->flush() ? "refused" : "ok";
  }
  if (operation == "append") {
    const std::unique_ptr<DiskFile> file = gate.open_to_append(path);
    if (file == nullptr) return "refused";
    const std::string text = "written";
    const bool written = file->append({reinterpret_cast<const std::uint8_t*>(text.data()), 7});
    return file->close() && written ? "ok" : "write failed";
  }
  if (operation.rfind("open:", 0) == 0) {
    std::FILE* file = open_c_file(path, operation.substr(5).c_str());
    if (file == nullptr) return "refused";
    const bool written = std::fputs("written", file) >= 0;
    return std::fclose(file) == 0 && written ? "ok" : "write failed";
  }
  try {
    if (operation == "remove") {
      gate.remove(path);
    } else if (operation == "write") {
      gate.write_whole(path, std::string("produced"));
    } else if (operation == "lock") {
      const FolderLock lock(path);
    } else if (operation.rfind("verify:", 0) == 0) {
      const Torrent torrent = parse_torrent(gate.read(operation.substr(7)));
      verify_file_pieces(torrent, path.substr(path.find_last_of("/\\") + 1), path);
    } else {
      return "unknown operation";
    }
  } catch (const std::exception& e) {
    return std::string("ERROR: ") + e.what();
  }
  return "ok";
}

}  // namespace

int main(int argc, char** argv) {
  zenthra::ensure_standard_streams();
  if (argc < 3 || argc % 2 != 1) {
    std::fprintf(stderr, "usage: file_probe <operation> <path> [<operation> <path> ...]\n");
    return 3;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    std::printf("%s %s: %s\n", argv[i], argv[i + 1], outcome(argv[i], argv[i + 1]).c_str());
  }
  return 0;
}
