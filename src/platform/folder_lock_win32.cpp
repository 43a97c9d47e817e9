#include <stdexcept>
#include <string>

#include "platform/file_link.h"
#include "platform/folder_lock.h"
#include "platform/native_path.h"
#include "platform/windows_api.h"

namespace zenthra {

namespace {

// Rounds of opening and locking. A round fails when the run that held the lock was
// removing its file at that moment; it is about to end, so a short wait settles it.
constexpr int kAttempts = 50;
constexpr DWORD kPauseMs = 20;

HANDLE to_handle(std::intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

void release(HANDLE file) {
  OVERLAPPED at = {};
  ::UnlockFileEx(file, 0, 1, 0, &at);
  ::CloseHandle(file);
}

// Whether the locked file is still the one named by the path: not marked for removal
// and not already unlinked by the run that held it before.
bool still_named(HANDLE file) {
  FILE_STANDARD_INFO info = {};
  if (!::GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info)) return false;
  return !info.DeletePending && info.NumberOfLinks > 0;
}

// The system's text for a Win32 error code, in UTF-8, without its final period and
// line end.
std::string system_text(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring wide(buffer != nullptr ? buffer : L"", length);
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' ||
                           wide.back() == L'.')) {
    wide.pop_back();
  }
  if (wide.empty()) return "error " + std::to_string(error);
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
  return text;
}

// Why the lock file could not be opened or locked (error: the failed call's code), in
// words that tell the user what to remove or change: what stands in its place, or the
// system's own text (a read-only medium, a folder that does not exist, ...).
std::string cause(const std::wstring& native, DWORD error) {
  const std::string name = kFolderLockName;
  if (error == kErrorStoppedOnLink) return name + " is a link (remove it)";
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return name + " is a link (remove it)";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return name + " is a folder (remove it)";
  }
  return system_text(error);
}

}  // namespace

FolderLock::FolderLock(const std::string& folder) : path_(folder + "/" + kFolderLockName) {
  const std::wstring native = to_native_path(path_).wstring();
  const auto in_use = [&] {
    return std::runtime_error("output folder " + folder + " is in use by another run");
  };
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Every run opens the file with full sharing, so that the others can try the lock;
    // DELETE access lets the holder remove it through its own handle at the end.
    // A link planted under the lock's name is refused, never followed (file_link.h).
    const HANDLE file = open_no_link(native, GENERIC_READ | GENERIC_WRITE | DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
      error = ::GetLastError();
      // A file marked for removal cannot be opened until its holder closes it.
      if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
      ::Sleep(kPauseMs);
      continue;
    }
    OVERLAPPED at = {};
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      error = ::GetLastError();
      ::CloseHandle(file);
      if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) throw in_use();
      break;
    }
    if (still_named(file)) {
      handle_ = reinterpret_cast<std::intptr_t>(file);
      return;
    }
    error = ERROR_SHARING_VIOLATION;  // the file went while we locked it, every time
    release(file);
  }
  throw std::runtime_error("cannot lock output folder " + folder + ": " + cause(native, error));
}

FolderLock::~FolderLock() {
  const HANDLE file = to_handle(handle_);
  // Marked for removal while still locked; the name goes when the handle closes.
  FILE_DISPOSITION_INFO dispose = {TRUE};
  ::SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
  release(file);
}

}  // namespace zenthra
