#include "platform/native_path.h"
#include "platform/windows_api.h"

namespace zenthra {

namespace {

// libstdc++ converts a narrow path with the C runtime's multibyte functions, which in
// the "C" locale take each byte for one character; the program's path texts are UTF-8
// (the code page its manifest sets), so both directions are converted explicitly. A byte
// that is not part of valid UTF-8 becomes U+FFFD, as everywhere in Windows.
std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace

// Windows takes both "\\" and "/" as separators, so the text keeps its spelling.
std::filesystem::path to_native_path(std::string_view text) {
  return std::filesystem::path(widen(text));
}

std::string from_native_path(const std::filesystem::path& path) {
  return narrow(path.native());
}

}  // namespace zenthra
