// Flushing to stable storage: what makes a finished file survive a power cut.
//
// A file's bytes reach the disk some time after they were written, and a rename or a
// journal line may reach it first (ext4 with data=writeback, NTFS): after a power cut a
// file could stand under its final name, or be listed as finished, with wrong bytes, and
// a partial download could be longer than the bytes that really reached the disk. So a
// finished file is flushed before it is renamed into place and before the journal lists
// it, the folder is flushed after the rename, and a partial download is flushed before
// the journal records how much of it a later run may trust.
//
// flush_c_file(file, path) writes the C library's buffer of an open file and asks the
// system to put the file's data on stable storage (fdatasync; FlushFileBuffers on
// Windows). It returns the system's
// reason when it refuses (an I/O error, a full disk: a thin-provisioned volume may find
// it has no room only now) and an empty error code when the data is on stable storage;
// a file system that cannot flush at all (EINVAL) counts as flushed. After a refusal the
// file's unflushed bytes may be lost even if a later flush succeeds (Linux reports a
// failed write-back once), so the caller must no longer trust them.
// flush_folder(path) puts a folder's entries (a rename, a new file) on stable storage:
// fsync of the folder on POSIX; on Windows, where NTFS journals its entries itself and a
// folder cannot be flushed that way, it does nothing. It returns false when the system
// refuses.
// start_write_back(file, offset, length) asks the system to start writing those bytes of
// an open file to the disk now, without waiting (Linux: sync_file_range), so that a
// later flush has little left to do; elsewhere, and on any refusal, it does nothing.
//
// For tests, an observer set with set_flush_observer sees, in order, every flush (data,
// with the file's path text; folder, with the folder's) and every rename into place
// (rename, with the destination), which engine/disk.cpp reports through note_rename. The
// observer runs on the caller's thread; null (the default) means none.
//
// Sources: file_sync.cpp (the observer), file_sync_posix.cpp, file_sync_win32.cpp.
// Test: tests/engine/pipeline_test.cpp (the order of flushes, renames and journal lines).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <system_error>

namespace zenthra {

std::error_code flush_c_file(std::FILE* file, const std::string& path);
bool flush_folder(const std::string& path);
void start_write_back(std::FILE* file, std::int64_t offset, std::int64_t length);

enum class FlushEvent : std::int32_t { data = 0, folder = 1, rename = 2 };
using FlushObserver = std::function<void(FlushEvent, const std::string& path)>;

void set_flush_observer(FlushObserver observer);
// Reports a finished rename to the observer (from engine/disk.cpp).
void note_rename(const std::string& to);
// Reports one event to the observer, if one is set (from the platform units).
void report_flush(FlushEvent event, const std::string& path);

}  // namespace zenthra
