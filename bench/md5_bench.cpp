// md5_hex against OpenSSL's MD5 on the same 64 MiB buffer, in the same run.
// The ratio (ours / OpenSSL's throughput) is printed at the end.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <random>
#include <vector>

#include "formats/md5.h"

namespace {

// Both benchmarks hash one shared buffer, built on first call from a fixed seed so that its bytes
// repeat between runs. While they run, the reporter turns each result's time per iteration into a
// throughput and leaves it in two globals. main reads those globals only after the run has
// finished.
const std::vector<std::uint8_t>& buffer() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b(64u << 20);
    std::mt19937 rng(42);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
  }();
  return bytes;
}

double g_ours = 0, g_openssl = 0;

void BM_Md5Zenthra(benchmark::State& state) {
  const auto& b = buffer();
  for (auto _ : state) benchmark::DoNotOptimize(zenthra::md5_hex(b));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

void BM_Md5OpenSsl(benchmark::State& state) {
  const auto& b = buffer();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  for (auto _ : state) {
    EVP_Digest(b.data(), b.size(), digest, &len, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

BENCHMARK(BM_Md5Zenthra)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Md5OpenSsl)->Unit(benchmark::kMillisecond)->MinTime(2.0);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // The adjusted time is per iteration in the run's own unit, so the multiplier brings it to
      // seconds: 100 ms / 1000 = 0.1 s, and 67108864 bytes / 0.1 / 1e6 = 671 MB/s.
      const double secs = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      const double mbps = double(buffer().size()) / secs / 1e6;
      // Matches on part of the benchmark's name, so renaming a benchmark drops its figure; a later
      // matching run overwrites an earlier one.
      if (r.benchmark_name().find("Zenthra") != std::string::npos) g_ours = mbps;
      if (r.benchmark_name().find("OpenSsl") != std::string::npos) g_openssl = mbps;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Fills the buffer up front, outside any timed loop.
  buffer();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark left out by a filter keeps its zero, and no ratio is printed.
  if (g_ours > 0 && g_openssl > 0) {
    std::printf("md5_hex: %.0f MB/s, OpenSSL MD5: %.0f MB/s, ratio %.3f\n", g_ours, g_openssl,
                g_ours / g_openssl);
  }
  benchmark::Shutdown();
  return 0;
}
