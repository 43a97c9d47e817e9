/*
 * Wraps a real Disk and makes chosen calls fail, puts unexpected entries in their way or plays a
 * power cut. Files opened through it are FaultFile objects that ask check() before an append or
 * flush and report flushes and cuts back, so that flushed_ knows how much of each path would
 * survive. At a power cut the files are shortened to those lengths, and later calls that would
 * change the disk fail. A FaultFile refers to its FaultDisk, which must therefore outlive it. The
 * shared counters and maps have no lock here.
 */
#include "support/fault_disk.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <utility>

#include "platform/native_path.h"

namespace zenthra::testing {

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  // getline gives no part after a final separator, so "append:1," reads like "append:1". An empty
  // item in the middle gives an empty list of fields, which parse_fault_script refuses.
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

// A file of the fault disk: each call asks the disk first, then goes to the real file.
class FaultFile final : public DiskFile {
 public:
  FaultFile(FaultDisk& disk, std::unique_ptr<DiskFile> real, std::string path, std::int64_t size)
      : disk_(disk), real_(std::move(real)), path_(std::move(path)), size_(size) {}

  bool append(std::span<const std::uint8_t> bytes) override {
    // An injected failure returns before the real file is touched. size_ grows only after a real
    // append, since flush() later reports it as the durable length.
    if (disk_.check(DiskOp::append, path_) || !real_->append(bytes)) return false;
    size_ += static_cast<std::int64_t>(bytes.size());
    return true;
  }
  int last_byte() override { return real_->last_byte(); }
  std::error_code flush() override {
    // A failed flush leaves the recorded length alone, so the bytes appended since the last good
    // flush are still lost at a power cut.
    if (const std::error_code ec = disk_.check(DiskOp::flush, path_)) return ec;
    const std::error_code ec = real_->flush();
    if (!ec) disk_.note_flushed(path_, size_);
    return ec;
  }
  bool cut(std::int64_t size) override {
    // Cutting is not a DiskOp: it is not counted, no scripted fault can hit it, and only a power
    // cut stops it.
    if (!disk_.powered() || !real_->cut(size)) return false;
    size_ = size;
    disk_.note_cut(path_, size);
    return true;
  }
  void start_write_back(std::int64_t offset, std::int64_t length) override {
    // Does not count as a flush; bytes that were only handed over for writing still disappear at a
    // power cut.
    real_->start_write_back(offset, length);
  }
  bool close() override { return real_->close(); }

 private:
  FaultDisk& disk_;
  std::unique_ptr<DiskFile> real_;
  std::string path_;
  std::int64_t size_;
};

}  // namespace

// Reads items of the form op:nth with an optional name part, "stay" and "power".
// "append:3:data:stay" fails the third append to a path containing "data" and each matching one
// after it. One bad item rejects the whole script. Planted entries and the error code cannot be
// given here and keep the defaults of DiskFault.
std::optional<std::vector<DiskFault>> parse_fault_script(const std::string& script) {
  static const std::map<std::string, DiskOp> kOps = {{"append", DiskOp::append},
                                                     {"flush", DiskOp::flush},
                                                     {"open", DiskOp::open},
                                                     {"rename", DiskOp::rename},
                                                     {"remove", DiskOp::remove}};
  if (script.empty()) return std::nullopt;
  std::vector<DiskFault> faults;
  for (const std::string& item : split(script, ',')) {
    const std::vector<std::string> f = split(item, ':');
    if (f.size() < 2 || f.size() > 4 || kOps.count(f[0]) == 0) return std::nullopt;
    DiskFault fault;
    fault.op = kOps.at(f[0]);
    try {
      fault.nth = std::stoi(f[1]);
    } catch (const std::exception&) {
      return std::nullopt;
    }
    if (fault.nth < 1) return std::nullopt;
    for (std::size_t i = 2; i < f.size(); ++i) {
      if (f[i] == "stay") {
        fault.stays = true;
      } else if (f[i] == "power") {
        fault.powerCut = true;
      } else if (i == 2) {
        fault.namePart = f[i];
      } else {
        return std::nullopt;
      }
    }
    faults.push_back(fault);
  }
  return faults;
}

// counts_ is sized from the member faults_, because the parameter is empty after the move. This
// needs faults_ to be declared before counts_.
FaultDisk::FaultDisk(std::vector<DiskFault> faults, Disk& real)
    : faults_(std::move(faults)), real_(real), counts_(faults_.size(), 0) {}

// Includes calls that were made to fail, but not those refused after a power cut.
std::int32_t FaultDisk::calls(DiskOp op) const {
  const auto it = calls_.find(op);
  return it == calls_.end() ? 0 : it->second;
}

// Decides the fate of one call; an empty error code means go ahead. Callers must ask exactly once
// per operation, because asking is what counts it.
std::error_code FaultDisk::check(DiskOp op, const std::string& path) {
  if (!powered_) return std::make_error_code(std::errc::io_error);
  ++calls_[op];
  for (std::size_t i = 0; i < faults_.size(); ++i) {
    const DiskFault& fault = faults_[i];
    if (fault.op != op || path.find(fault.namePart) == std::string::npos) continue;
    // Each fault counts only matching calls that get as far as it, and a fault that fires ends the
    // loop. With "append:1,append:2" the first append fails on the first fault, so the second
    // fault sees calls two and three and fires on the third.
    const std::int32_t count = ++counts_[i];
    // Planting does not fail the call. It goes on to the real disk and meets the new entry there.
    if (fault.plant != Plant::none) {
      if (count == fault.nth) plant(fault, path);
      continue;
    }
    if (count == fault.nth && fault.powerCut) {
      power_cut();
      return std::make_error_code(std::errc::io_error);
    }
    if (count == fault.nth || (fault.stays && count > fault.nth)) {
      return std::make_error_code(fault.error);
    }
  }
  return {};
}

void FaultDisk::note_flushed(const std::string& path, std::int64_t length) {
  flushed_[path] = length;
}

void FaultDisk::note_cut(const std::string& path, std::int64_t length) {
  const auto it = flushed_.find(path);
  // Only ever lowers the length: with 100 bytes flushed, a cut to 40 records 40, while a cut to
  // 150 leaves 100.
  if (it != flushed_.end()) it->second = std::min(it->second, length);
}

void FaultDisk::plant(const DiskFault& fault, const std::string& path) {
  const std::filesystem::path native = to_native_path(path);
  std::error_code ec;
  switch (fault.plant) {
    case Plant::link:
      // The old entry has to go first, since a symbolic link cannot be created over an existing
      // name. Errors are ignored throughout, so a plant that fails leaves no trace in the result.
      std::filesystem::remove(native, ec);
      std::filesystem::create_symlink(to_native_path(fault.target), native, ec);
      break;
    case Plant::hard_link:
      // Works the other way round from the link above: `target` is the new name, and the file at
      // `path` stays and gains a second one.
      std::filesystem::create_hard_link(native, to_native_path(fault.target), ec);
      break;
    case Plant::pipe:
      std::filesystem::remove(native, ec);
#ifndef _WIN32
      ::mkfifo(native.c_str(), 0600);
#endif
      break;
    case Plant::none:
      break;
  }
}

void FaultDisk::power_cut() {
  // Makes a second cut do nothing, so the callback runs at most once.
  if (!powered_) return;
  powered_ = false;
  for (const auto& [path, length] : flushed_) {
    // Uses the real disk directly, as check() would now refuse. A file with 300 bytes of which 200
    // were flushed is cut to 200; one that is gone or already short enough is left alone.
    if (real_.kind(path) != EntryKind::file || real_.size(path) <= length) continue;
    if (std::unique_ptr<DiskFile> file = real_.open(path, OpenMode::append)) {
      file->cut(length);
      file->close();
    }
  }
  // Called last, so that it sees the files as the power cut left them.
  if (onPowerCut_) onPowerCut_();
}

std::unique_ptr<DiskFile> FaultDisk::open(const std::string& path, OpenMode mode) {
  if (check(DiskOp::open, path)) return nullptr;
  std::unique_ptr<DiskFile> real = real_.open(path, mode);
  if (real == nullptr) return nullptr;
  // A negative size counts as 0. A path already known keeps its flushed length: reopening a file
  // with 200 of 300 bytes flushed starts the FaultFile at 300 but leaves 200 as what survives.
  const std::int64_t size = std::max<std::int64_t>(real_.size(path), 0);
  // What a file held before this disk first wrote it counts as on stable storage.
  flushed_.try_emplace(path, size);
  return std::make_unique<FaultFile>(*this, std::move(real), path, size);
}

// Reading, like size() and kind(), bypasses the faults and still works after a power cut, so a
// test can look at what is left.
std::vector<std::uint8_t> FaultDisk::read(const std::string& path) {
  return real_.read(path);
}

std::int64_t FaultDisk::size(const std::string& path) {
  return real_.size(path);
}

EntryKind FaultDisk::kind(const std::string& path) {
  return real_.kind(path);
}

std::error_code FaultDisk::remove(const std::string& path) {
  if (const std::error_code ec = check(DiskOp::remove, path)) return ec;
  // Forgotten so that a later file of the same name does not inherit this length.
  flushed_.erase(path);
  return real_.remove(path);
}

std::error_code FaultDisk::rename(const std::string& from, const std::string& to) {
  // Faults are matched against the old name only.
  if (const std::error_code ec = check(DiskOp::rename, from)) return ec;
  const std::error_code ec = real_.rename(from, to);
  if (!ec) {
    // The flushed length moves with the file and replaces the one recorded for the name it took
    // over.
    const auto it = flushed_.find(from);
    if (it != flushed_.end()) {
      flushed_[to] = it->second;
      flushed_.erase(from);
    }
  }
  return ec;
}

std::error_code FaultDisk::make_folders(const std::string& path) {
  // Folder calls have no DiskOp, so they fail only once the power is off.
  if (!powered_) return std::make_error_code(std::errc::io_error);
  return real_.make_folders(path);
}

std::error_code FaultDisk::flush_folder(const std::string& path) {
  if (!powered_) return std::make_error_code(std::errc::io_error);
  return real_.flush_folder(path);
}

}  // namespace zenthra::testing
