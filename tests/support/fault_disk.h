// A disk (engine/disk.h) for tests that fails on cue, over the system's disk: the n-th
// append, flush, open, rename or removal (counted from 1, for names that contain a
// given text) fails with a given error, once or from then on (a disk that stays full);
// and a power cut, at the n-th call or by hand, drops every byte that was not flushed:
// each file written through this disk is cut back to the length it had when it was last
// flushed (or opened), and from then on every call fails with an I/O error, as a machine
// that lost power no longer writes. The bytes that reached the system's disk before a
// flush stay, as they would on a real disk.
//
// A fault may plant something at the name instead, just before the n-th call goes to
// the system (as another program could between the gate's look at the name and its
// open): a symbolic link to `target`, a hard link that `target` shares (target names a
// new name for the file at the name), or a pipe (POSIX only); the call then goes on.
//
// A script (from the test build's environment) names the faults in one text:
//   "<op>:<n>[:<name part>][:stay|:power]" joined by ",", op one of append, flush, open,
//   rename, remove; "stay" keeps failing after the n-th call, "power" cuts the power at it.
// parse_fault_script returns the faults, and nothing for a malformed text.
//
// Source: fault_disk.cpp. Tests: tests/engine/download_test.cpp,
// tests/engine/folder_gate_test.cpp, tests/support/disk_faults.cpp (through the program).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/disk.h"

namespace zenthra::testing {

enum class DiskOp : std::int32_t { append = 0, flush = 1, open = 2, rename = 3, remove = 4 };
enum class Plant : std::int32_t { none = 0, link = 1, hard_link = 2, pipe = 3 };

struct DiskFault {
  DiskOp op = DiskOp::append;
  std::int32_t nth = 1;   // the n-th call of op on a matching name
  std::string namePart;   // "": every name
  bool stays = false;     // every later matching call fails too
  bool powerCut = false;  // the power goes at that call instead
  std::errc error = std::errc::no_space_on_device;
  Plant plant = Plant::none;  // instead of failing, plant this at the name
  std::string target;         // of a planted link
};

std::optional<std::vector<DiskFault>> parse_fault_script(const std::string& script);

class FaultDisk final : public Disk {
 public:
  explicit FaultDisk(std::vector<DiskFault> faults = {}, Disk& real = system_disk());

  // Called once when the power goes, after the unflushed bytes were dropped (the test
  // build ends the process there).
  void on_power_cut(std::function<void()> then) { onPowerCut_ = std::move(then); }
  void power_cut();
  bool powered() const { return powered_; }
  // Calls of op so far (failed ones included).
  std::int32_t calls(DiskOp op) const;

  std::unique_ptr<DiskFile> open(const std::string& path, OpenMode mode) override;
  std::vector<std::uint8_t> read(const std::string& path) override;
  std::int64_t size(const std::string& path) override;
  EntryKind kind(const std::string& path) override;
  std::error_code remove(const std::string& path) override;
  std::error_code rename(const std::string& from, const std::string& to) override;
  std::error_code make_folders(const std::string& path) override;
  std::error_code flush_folder(const std::string& path) override;

  // For the disk's files: whether the call fails (and how), counting it.
  std::error_code check(DiskOp op, const std::string& path);
  void note_flushed(const std::string& path, std::int64_t length);
  // A cut: never more of the file on stable storage than length bytes.
  void note_cut(const std::string& path, std::int64_t length);

 private:
  void plant(const DiskFault& fault, const std::string& path);

  std::vector<DiskFault> faults_;
  Disk& real_;
  std::vector<std::int32_t> counts_;  // matching calls, per fault
  std::map<DiskOp, std::int32_t> calls_;
  std::map<std::string, std::int64_t> flushed_;  // length on stable storage, by name
  bool powered_ = true;
  std::function<void()> onPowerCut_;
};

}  // namespace zenthra::testing
