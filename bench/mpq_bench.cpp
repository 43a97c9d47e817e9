// mpq_read_file throughput on a 128 MiB file (zlib-compressed sectors, stored, and
// bzip2-compressed sectors), compared in the same run with reading the same file through
// StormLib directly into one buffer of the file's size (SFileReadFile with the whole
// length). The compressed entries measure the zlib and bzip2 that StormLib is built
// with too: run two builds one after the other to compare libraries.
//
// Counters: read_MBps (mpq_read_file), direct_MBps, ratio = read / direct.
//   build/mpq_bench
#include <StormLib.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "formats/mpq.h"
#include "support/mpq_writer.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSize = 128u << 20;

struct Fixture {
  zenthra::testing::TempDir dir;
  std::string path;
};

// Built on first use; the temporary folder goes away at exit.
const Fixture& fixture() {
  static const std::unique_ptr<Fixture> f = [] {
    auto x = std::make_unique<Fixture>();
    x->path = x->dir.file("bench.MPQ");
    // Roughly 2:1 compressible, like game data.
    Bytes data(kSize);
    std::mt19937_64 rng(7);
    for (std::size_t i = 0; i < kSize; i += 8) {
      std::uint64_t v = rng() & 0x0F0F0F0F0F0F0F0Full;
      std::memcpy(data.data() + i, &v, 8);
    }
    zenthra::testing::write_mpq(
        x->path, {{"Data\\packed.bin", data, true},
                  {"Data\\stored.bin", data, false},
                  {"Data\\bzip2.bin", data, true, 0, zenthra::testing::MpqCompression::Bzip2}});
    return x;
  }();
  return *f;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::size_t read_direct(HANDLE mpq, const char* name) {
  HANDLE file = nullptr;
  if (!SFileOpenFileEx(mpq, name, 0, &file)) std::abort();
  const DWORD size = SFileGetFileSize(file, nullptr);
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
  DWORD got = 0;
  SFileReadFile(file, buffer.get(), size, &got, nullptr);
  benchmark::DoNotOptimize(buffer.get());
  SFileCloseFile(file);
  return got;
}

void BM_MpqRead(benchmark::State& state) {
  const Fixture& f = fixture();
  static const char* const kNames[] = {"Data\\packed.bin", "Data\\stored.bin", "Data\\bzip2.bin"};
  const char* name = kNames[state.range(0)];
  zenthra::MpqArchive archive = zenthra::mpq_open(f.path);
  double readTime = 0, directTime = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    Bytes out = zenthra::mpq_read_file(archive, name);
    benchmark::DoNotOptimize(out.data());
    const double r = seconds_since(t0);
    if (out.size() != kSize) std::abort();
    out = Bytes();

    t0 = std::chrono::steady_clock::now();
    if (read_direct(archive.handle(), name) != kSize) std::abort();
    directTime += seconds_since(t0);

    readTime += r;
    state.SetIterationTime(r);
  }
  const double bytes = static_cast<double>(kSize) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["read_MBps"] = bytes / readTime / 1e6;
  state.counters["direct_MBps"] = bytes / directTime / 1e6;
  state.counters["ratio"] = directTime / readTime;
}
BENCHMARK(BM_MpqRead)
    ->ArgName("entry")  // 0: zlib, 1: stored, 2: bzip2
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
