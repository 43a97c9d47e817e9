// apply_ptch throughput on a 256 MiB file with a realistic patch (scattered byte
// changes, inserts, deletions and a moved block), compared with copying the same
// number of bytes in the same run.
//
// Counters: apply_GBps (output bytes per second), memcpy_GBps (memcpy into a fresh
// allocation, as apply_ptch must also fill a new buffer), ratio = apply / memcpy, and
// warm_ratio against memcpy into an already touched buffer.
//   build/ptch_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "formats/ptch.h"
#include "support/ptch_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zenthra::testing::PtchForm;
constexpr std::size_t kSize = 256u << 20;

struct Fixture {
  Bytes base, target, zeroRun, stored;
};

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture x;
    std::mt19937_64 rng(42);
    x.base.resize(kSize);
    for (std::size_t i = 0; i < kSize; i += 8) {
      const std::uint64_t v = rng();
      std::memcpy(x.base.data() + i, &v, 8);
    }
    // Walk the base and copy it to the target with an edit every 4-132 KiB.
    x.target.reserve(kSize + (1u << 20));
    std::size_t at = 0;
    while (at < kSize) {
      const std::size_t run = std::min<std::size_t>(kSize - at, 4096 + rng() % (128 * 1024));
      x.target.insert(x.target.end(), x.base.begin() + at, x.base.begin() + at + run);
      at += run;
      switch (rng() % 4) {
        case 0:  // a few changed bytes
          for (int k = 0; k < 8; ++k) x.target[x.target.size() - 1 - rng() % 512] ^= 0x5A;
          break;
        case 1:  // inserted bytes
          for (std::size_t k = 1 + rng() % 200; k > 0; --k) x.target.push_back(rng() & 0xFF);
          break;
        case 2:  // deleted bytes
          at += 1 + rng() % 200;
          break;
        default:
          break;
      }
    }
    // Move one 1 MiB block from the end to the middle (backward and forward seeks).
    const std::size_t n = 1u << 20;
    Bytes moved(x.target.end() - n, x.target.end());
    x.target.resize(x.target.size() - n);
    x.target.insert(x.target.begin() + x.target.size() / 2, moved.begin(), moved.end());

    const Bytes block =
        zenthra::testing::bsdiff40_block(zenthra::testing::bsdiff_diff(x.base, x.target));
    zenthra::testing::PtchHeader h;
    h.sizeBeforePatch = static_cast<std::uint32_t>(x.base.size());
    h.sizeAfterPatch = static_cast<std::uint32_t>(x.target.size());
    x.zeroRun = zenthra::testing::wrap_ptch(block, PtchForm::ZeroRun, h);
    x.stored = zenthra::testing::wrap_ptch(block, PtchForm::Stored, h);
    if (zenthra::apply_ptch(x.base, x.zeroRun) != x.target) std::abort();
    return x;
  }();
  return f;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ApplyPtch(benchmark::State& state) {
  const Fixture& f = fixture();
  const Bytes& patch = state.range(0) == 0 ? f.zeroRun : f.stored;
  const std::size_t n = f.target.size();
  auto warm = std::make_unique<std::uint8_t[]>(n);  // value-initialised: touched
  double applyTime = 0, copyTime = 0, warmTime = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    Bytes out = zenthra::apply_ptch(f.base, patch);
    benchmark::DoNotOptimize(out.data());
    const double a = seconds_since(t0);
    out = Bytes();

    t0 = std::chrono::steady_clock::now();
    std::unique_ptr<std::uint8_t[]> fresh(new std::uint8_t[n]);
    std::memcpy(fresh.get(), f.target.data(), n);
    benchmark::DoNotOptimize(fresh.get());
    benchmark::ClobberMemory();
    copyTime += seconds_since(t0);
    fresh.reset();

    t0 = std::chrono::steady_clock::now();
    std::memcpy(warm.get(), f.target.data(), n);
    benchmark::DoNotOptimize(warm.get());
    benchmark::ClobberMemory();
    warmTime += seconds_since(t0);

    applyTime += a;
    state.SetIterationTime(a);
  }
  const double it = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(n * state.iterations()));
  state.counters["patch_KiB"] = static_cast<double>(patch.size()) / 1024;
  state.counters["apply_GBps"] = n * it / applyTime / 1e9;
  state.counters["memcpy_GBps"] = n * it / copyTime / 1e9;
  state.counters["ratio"] = copyTime / applyTime;
  state.counters["warm_ratio"] = warmTime / applyTime;
}
BENCHMARK(BM_ApplyPtch)
    ->ArgName("stored")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
