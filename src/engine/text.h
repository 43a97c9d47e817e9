// Text helpers shared by the program's file formats and path texts.
//
// trim_view drops space, tab, CR and LF at both ends. equals_ignoring_case compares two
// texts with the ASCII letters A-Z folded to a-z and every other byte exact.
// for_each_line cuts a text at every LF, removes one CR at the end of each line, and
// calls f(line) in order; the text after the last LF is a line too, possibly empty.
// folder_of and name_of split a path text at its last "/" or "\\" (folder_of gives ""
// and name_of the whole text when there is none).
//
// Source: text.cpp. Test: tests/engine/text_test.cpp.
#pragma once

#include <string>
#include <string_view>

namespace zenthra {

std::string_view trim_view(std::string_view text);

bool equals_ignoring_case(std::string_view a, std::string_view b);

template <typename F>
void for_each_line(std::string_view text, F&& f) {
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = text.find('\n', begin);
    std::string_view line =
        text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
}

std::string folder_of(std::string_view path);
std::string name_of(std::string_view path);

}  // namespace zenthra
