#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_link.h"
#include "platform/native_path.h"
#include "platform/windows_api.h"

namespace zenthra {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What the program's removal leaves for a moment in place of a link it cannot delete
// by name (see remove_name).
constexpr wchar_t kUnlinkSuffix[] = L".zth-unlink";

// One open handle, closed with the object.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The name itself, opened with the given access: a reparse point is opened, not
// followed, and a folder can be opened too.
HANDLE open_name(const std::filesystem::path& native, DWORD access) {
  return ::CreateFileW(native.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The reparse tag of the file open at handle, or 0 when it is no reparse point.
DWORD reparse_tag(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO info = {};
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) return 0;
  return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? info.ReparseTag : 0;
}

bool is_name_surrogate(DWORD tag) {
  return tag != 0 && IsReparseTagNameSurrogate(tag) != 0;
}

// The final path of the file open at handle ("\\?\C:\..."), or empty when the system
// cannot tell.
std::wstring final_path(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);  // too small: length counts the terminating null
  }
}

// Whether the file open at handle lives under another final path than the folder's
// final path (links among the folders followed) with native's own name: the name is
// then a link that the system followed without showing a reparse point. False when the
// system cannot tell.
bool opened_elsewhere(HANDLE handle, const std::filesystem::path& native) {
  std::wstring name = native.filename().native();
  // Win32 drops trailing dots and spaces from the last part of a path.
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
  if (name.empty()) return false;
  std::filesystem::path folder = native.parent_path();
  if (folder.empty()) folder = L".";
  const Handle folderHandle(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folderHandle.valid()) return false;
  std::wstring expected = final_path(folderHandle.get());
  const std::wstring actual = final_path(handle);
  if (expected.empty() || actual.empty()) return false;
  if (expected.back() != L'\\') expected += L'\\';
  expected += name;
  return ::CompareStringOrdinal(expected.data(), static_cast<int>(expected.size()), actual.data(),
                                static_cast<int>(actual.size()), TRUE) != CSTR_EQUAL;
}

// Marks the file open at handle (with DELETE access) for deletion when it closes.
bool delete_on_close(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Removes a link that the system follows when it is named (Wine's view of a Unix
// symbolic link): a new empty file is renamed over it, which replaces the link itself,
// and goes when its handle closes.
std::error_code replace_and_delete(const std::filesystem::path& native) {
  const std::wstring target = native.native();
  const Handle temp(::CreateFileW((target + kUnlinkSuffix).c_str(), DELETE | GENERIC_WRITE, 0,
                                  nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!temp.valid()) return {static_cast<int>(::GetLastError()), std::system_category()};
  std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
  if (!::SetFileInformationByHandle(temp.get(), FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size()))) {
    return {static_cast<int>(::GetLastError()), std::system_category()};
  }
  return {};
}

// CreateFileW with the reparse point at the name opened itself. A reparse point that is
// no link (a cloud provider's placeholder, a deduplicated file, ...) is opened again the
// usual way, so that its owner can process it.
HANDLE open_itself(const std::filesystem::path& native, DWORD access, DWORD share,
                   DWORD disposition, DWORD flags) {
  HANDLE file = ::CreateFileW(native.c_str(), access, share, nullptr, disposition,
                              flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  const DWORD tag = reparse_tag(file);
  if (tag == 0 || is_name_surrogate(tag)) return file;
  ::CloseHandle(file);
  return ::CreateFileW(native.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
}

// Whether the file open at handle (opened with FILE_FLAG_OPEN_REPARSE_POINT) is a link
// at native's own name.
bool link_at_handle(HANDLE handle, const std::filesystem::path& native) {
  return is_name_surrogate(reparse_tag(handle)) || opened_elsewhere(handle, native);
}

}  // namespace

void* open_no_link(const std::filesystem::path& native, unsigned long access, unsigned long share,
                   unsigned long disposition, unsigned long flags) {
  // OPEN_ALWAYS is an open of what exists, else the creation of a new file: a creation
  // that follows a link whose target is missing would make a file where it points (Wine
  // does, and even reports the name as existing), while an exclusive creation never
  // follows one. A name that is neither there to open nor free to create is such a
  // link, or another run's file coming and going: a few rounds settle the latter.
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    HANDLE file = open_itself(native, access, share,
                              disposition == CREATE_NEW ? CREATE_NEW : OPEN_EXISTING, flags);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (disposition != OPEN_ALWAYS) return file;
      if (error == ERROR_FILE_NOT_FOUND) {
        file = open_itself(native, access, share, CREATE_NEW, flags);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) continue;
      }
      if (file == INVALID_HANDLE_VALUE) return file;
    }
    if (!link_at_handle(file, native)) return file;
    ::CloseHandle(file);
    break;
  }
  ::SetLastError(kErrorStoppedOnLink);
  return INVALID_HANDLE_VALUE;
}

bool is_link(const std::string& path) {
  const std::filesystem::path native = to_native_path(path);
  const Handle name(open_name(native, FILE_READ_ATTRIBUTES));
  if (name.valid()) return link_at_handle(name.get(), native);
  // Not even its attributes can be opened: the folder's entry tells.
  WIN32_FIND_DATAW entry = {};
  const HANDLE find = ::FindFirstFileW(native.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  ::FindClose(find);
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         is_name_surrogate(entry.dwReserved0);
}

std::error_code remove_name(const std::string& path) {
  const std::filesystem::path native = to_native_path(path);
  bool hiddenLink = false;
  {
    const Handle name(open_name(native, DELETE | FILE_READ_ATTRIBUTES));
    if (!name.valid()) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
      return {static_cast<int>(error), std::system_category()};
    }
    // A reparse point (a link among them) was opened itself: deleting through the
    // handle deletes it, never its target, as DeleteFileW and RemoveDirectoryW do.
    hiddenLink = reparse_tag(name.get()) == 0 && opened_elsewhere(name.get(), native);
    if (!hiddenLink && !delete_on_close(name.get())) {
      return {static_cast<int>(::GetLastError()), std::system_category()};
    }
  }
  // The handle is the link's target here, and a file open under the name cannot be
  // replaced: it is closed first.
  return hiddenLink ? replace_and_delete(native) : std::error_code{};
}

}  // namespace zenthra
