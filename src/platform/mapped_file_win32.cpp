/*
 * Reads a disk file through a Windows section object, one read-only view at a time. open() stores
 * the file and section handles only once both exist, so a failed open leaves the object closed.
 * view() replaces the previous window, and close() releases the view, then the section, then the
 * file.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/mapped_file.h"

namespace zenthra {

namespace {

HANDLE as_handle(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}

}  // namespace

MappedFile::~MappedFile() {
  close();
}

bool MappedFile::open(const std::filesystem::path& path) {
  close();
  // Others may go on reading and writing the file; Windows refuses to cut it short
  // while a view of it is mapped.
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size) ||
      size.QuadPart <= 0) {
    ::CloseHandle(file);
    return false;
  }
  // Size 0, 0 makes the section as long as the file is now; an empty file would fail here, hence
  // the check above.
  const HANDLE section = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (section == nullptr) {
    ::CloseHandle(file);
    return false;
  }
  file_ = reinterpret_cast<std::intptr_t>(file);
  section_ = reinterpret_cast<std::intptr_t>(section);
  size_ = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

std::span<const std::uint8_t> MappedFile::view(std::uint64_t offset, std::size_t length) {
  unmap();
  if (section_ == 0 || length == 0 || offset > size_ || length > size_ - offset) return {};
  SYSTEM_INFO info{};
  ::GetSystemInfo(&info);
  // A view must start on a multiple of the allocation granularity, not of the page size: with
  // 65536, offset 70000 gives lead 4464 and start 65536.
  const std::uint64_t lead = offset % info.dwAllocationGranularity;
  const std::uint64_t start = offset - lead;
  const std::size_t total = length + static_cast<std::size_t>(lead);
  void* base = ::MapViewOfFile(as_handle(section_), FILE_MAP_READ, static_cast<DWORD>(start >> 32),
                               static_cast<DWORD>(start & 0xFFFFFFFFu), total);
  if (base == nullptr) return {};
  base_ = base;
  mapped_ = total;
  return {static_cast<const std::uint8_t*>(base) + lead, length};
}

void MappedFile::unmap() {
  // Takes the exact address MapViewOfFile returned, which is why base_ keeps the aligned start and
  // not the span's.
  if (base_ != nullptr) ::UnmapViewOfFile(base_);
  base_ = nullptr;
  mapped_ = 0;
}

void MappedFile::close() {
  unmap();
  // The empty values differ because CreateFileMappingW reports failure as null and CreateFileW as
  // -1.
  if (section_ != 0) ::CloseHandle(as_handle(section_));
  if (file_ != -1) ::CloseHandle(as_handle(file_));
  section_ = 0;
  file_ = -1;
  size_ = 0;
}

}  // namespace zenthra
