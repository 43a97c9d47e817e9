// libFuzzer target for the resume journal, as properties rather than a second reading
// of its format:
//   - any bytes as the journal file of an output folder load without failing, and a
//     completed entry never holds a line feed;
//   - records written through the journal's own calls (an identity, then entries, part
//     lengths and temporary names taken from the input) load back as written;
//   - the last of them torn at any point (a power cut), then one more record appended,
//     loads back as all before it plus the new one: the torn record is skipped whole,
//     never glued to the next;
//   - the same records after any bytes of the input in front of them (a foreign file)
//     never crash the reading either.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "state/journal.h"

namespace {

// One folder below the system's temporary folder, made once per process and removed
// when it ends.
struct Folder {
  Folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zth-journal-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

void check(bool ok) {
  if (!ok) std::abort();
}

std::string read_whole(const std::string& file) {
  std::string text;
  std::FILE* f = std::fopen(file.c_str(), "rb");
  check(f != nullptr);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return text;
}

void write_whole(const std::string& file, std::string_view bytes) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  check(f != nullptr);
  check(bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  check(std::fclose(f) == 0);
}

// The input cut into printable words (no line feed, no CR, no NUL), one per byte 0x01.
std::vector<std::string> words_of(std::string_view input) {
  std::vector<std::string> words(1);
  for (const char c : input) {
    if (c == '\x01') {
      words.emplace_back();
    } else if (c != '\n' && c != '\r' && c != '\0') {
      words.back() += c;
    }
  }
  return words;
}

// What the journal's calls keep, for a name that can be recorded: not empty, no line
// end, not starting with a space, "#zth " or the frame's mark.
bool recordable(const std::string& name) {
  return !name.empty() && name.front() != ' ' && name.front() != '~' && name.rfind("#zth ", 0) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Folder folder;
  const std::string file = folder.path + "/.zth-journal";
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  write_whole(file, input);
  for (const std::string& entry :
       zenthra::load_journal(zenthra::FolderGate(folder.path)).completed) {
    check(!entry.empty() && entry.find('\n') == std::string::npos);
  }

  // Written through the journal's calls.
  const std::vector<std::string> words = words_of(input);
  zenthra::ResumeJournal j;
  j.path = file;
  j.identity = {words[0], words.size() > 1 ? words[1] : "", "R", ""};
  zenthra::write_journal_header(zenthra::system_gate(), j);
  const std::size_t count = std::min<std::size_t>(words.size(), 8);
  for (std::size_t i = 2; i < count; ++i) {
    const std::string& word = words[i];
    if (!recordable(word)) continue;
    switch (static_cast<unsigned char>(word.front()) % 3) {
      case 0:
        zenthra::journal_record(zenthra::system_gate(), j, word);
        break;
      case 1:
        check(zenthra::journal_record_partial(zenthra::system_gate(), j, word,
                                              static_cast<std::int64_t>(word.size())));
        break;
      default:
        zenthra::journal_note_temporary(zenthra::system_gate(), j, word);
        break;
    }
  }
  check(zenthra::load_journal(zenthra::FolderGate(folder.path)) == j);

  // The last record torn where the input says, then one more appended.
  const std::string written = read_whole(file);
  const zenthra::ResumeJournal before = j;
  zenthra::ResumeJournal torn = j;
  zenthra::journal_record(zenthra::system_gate(), torn, "Data/torn.MPQ");
  const std::string withTorn = read_whole(file);
  if (withTorn.size() > written.size()) {
    const std::size_t cut =
        written.size() + (size == 0 ? 0 : data[0]) % (withTorn.size() - written.size());
    write_whole(file, std::string_view(withTorn).substr(0, cut));
    // Whole but for its line feed, the record holds; any less, and it is skipped.
    zenthra::ResumeJournal after = cut + 1 == withTorn.size() ? torn : before;
    zenthra::journal_record(zenthra::system_gate(), after, "Data/after.MPQ");
    check(zenthra::load_journal(zenthra::FolderGate(folder.path)) == after);
  }

  // Foreign bytes in front of the records.
  write_whole(file, std::string(input) + written);
  (void)zenthra::load_journal(zenthra::FolderGate(folder.path));
  return 0;
}
