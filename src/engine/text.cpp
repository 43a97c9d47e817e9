/*
 * Byte-wise helpers that keep no state and ignore the locale; trim_view returns a view into the
 * caller's text, while folder_of and name_of return owned copies.
 */
#include "engine/text.h"

namespace zenthra {

namespace {

char fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string_view trim_view(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlank);
  // Empty or all-blank text ends here, so last is at least first below.
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlank);
  return text.substr(first, last - first + 1);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::string folder_of(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  // A cut at 0 also gives "", so "/x" and "x" have the same folder text.
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

std::string name_of(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace zenthra
