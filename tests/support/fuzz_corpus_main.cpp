// Writes the seed corpora of fuzz/ptch_fuzz.cpp and fuzz/zip_fuzz.cpp: a few small
// valid inputs in each target's input layout. Run once when the layouts change:
//   fuzz_corpus <repo>/fuzz/corpus
#include <cstdio>
#include <string>
#include <vector>

#include "support/ptch_encoder.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zenthra::testing::PtchForm;

Bytes bytes_of(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

void save(const std::string& file, const Bytes& bytes) {
  zenthra::testing::spit(file, std::string(bytes.begin(), bytes.end()));
}

Bytes ptch_input(const Bytes& base, const Bytes& target, PtchForm form) {
  Bytes in = {static_cast<std::uint8_t>(base.size()), static_cast<std::uint8_t>(base.size() >> 8)};
  in.insert(in.end(), base.begin(), base.end());
  const Bytes patch = zenthra::testing::encode_ptch(base, target, form);
  in.insert(in.end(), patch.begin(), patch.end());
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_corpus <corpus folder>\n");
    return 2;
  }
  const std::string root = argv[1];
  Bytes text = bytes_of(
      "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs. "
      "How vexingly quick daft zebras jump! Sphinx of black quartz, judge my vow.");
  Bytes edited = text;
  edited[10] = 'X';
  edited.insert(edited.begin() + 60, {'+', '+', '+'});
  edited.erase(edited.begin() + 120, edited.begin() + 130);
  Bytes swapped(text.begin() + 80, text.end());
  swapped.insert(swapped.end(), text.begin(), text.begin() + 80);

  save(root + "/ptch/edits-zero-run", ptch_input(text, edited, PtchForm::ZeroRun));
  save(root + "/ptch/edits-stored", ptch_input(text, edited, PtchForm::Stored));
  save(root + "/ptch/moved-zero-run", ptch_input(text, swapped, PtchForm::ZeroRun));
  save(root + "/ptch/empty-base", ptch_input({}, bytes_of("new file"), PtchForm::Stored));
  save(root + "/ptch/empty-target", ptch_input(text, {}, PtchForm::Stored));

  const auto zip_input = [](const std::string& name, const Bytes& archive) {
    Bytes in = {static_cast<std::uint8_t>(name.size())};
    in.insert(in.end(), name.begin(), name.end());
    in.insert(in.end(), archive.begin(), archive.end());
    return in;
  };
  const Bytes archive = zenthra::testing::write_zip({
      {"Wow.exe", text, true, ""},
      {"Data/readme.txt", bytes_of("stored"), false, ""},
  });
  save(root + "/zip/deflated", zip_input("WOW.EXE", archive));
  save(root + "/zip/stored-in-folder", zip_input("Data/readme.txt", archive));
  return 0;
}
