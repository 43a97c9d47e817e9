// download_file against the curl command-line tool, both fetching the same 1 GiB file
// from the same loopback server (the fake CDN, sendfile) in the same run.
//
//   build/download_bench [--benchmark_filter=...]
//
// Each benchmark downloads the file once per iteration into a fresh file (removed
// afterwards); download_file draws its progress line (label set), curl runs as
// `curl -s -o <file> <url>`. At the end the ratio of the best throughputs is printed;
// the goal is at least 0.95 of curl's.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/download.h"
#include "support/fake_cdn.h"
#include "support/temp_dir.h"

namespace {

constexpr std::int64_t kSize = std::int64_t{1} << 30;

struct Fixture {
  zenthra::testing::TempDir served;
  zenthra::testing::TempDir out;
  std::unique_ptr<zenthra::testing::FakeCdn> cdn;
  double bestOurs = 0;  // bytes per second
  double bestCurl = 0;

  Fixture() {
    // Pseudo-random content, written once; the server streams it from the page cache.
    std::vector<std::uint64_t> block(1 << 17);
    std::uint64_t x = 88172645463325252ull;
    std::FILE* f = std::fopen((served.path() / "big.bin").c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot create big.bin");
    for (std::int64_t written = 0; written < kSize;
         written += static_cast<std::int64_t>(block.size() * 8)) {
      for (auto& v : block) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        v = x;
      }
      std::fwrite(block.data(), 8, block.size(), f);
    }
    std::fclose(f);
    cdn = std::make_unique<zenthra::testing::FakeCdn>(served.path());
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

template <typename F>
void timed(benchmark::State& state, double& best, F&& download) {
  Fixture& fx = fixture();
  const std::string dest = fx.out.file("big.bin");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    download(fx, dest);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (std::filesystem::file_size(dest) != static_cast<std::uintmax_t>(kSize)) {
      state.SkipWithError("wrong size");
    }
    best = std::max(best, static_cast<double>(kSize) / seconds);
    std::filesystem::remove(dest);
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_DownloadFile(benchmark::State& state) {
  Fixture& fx = fixture();
  timed(state, fx.bestOurs, [](Fixture& f, const std::string& dest) {
    zenthra::DownloadRequest r;
    r.expectedSize = kSize;
    r.resume = false;
    r.connectTimeout = 15;
    r.label = "big.bin";
    zenthra::download_file(f.cdn->url("/big.bin"), dest, r);
  });
}

void BM_CurlCli(benchmark::State& state) {
  Fixture& fx = fixture();
  timed(state, fx.bestCurl, [](Fixture& f, const std::string& dest) {
    const std::string cmd = "curl -s -o '" + dest + "' '" + f.cdn->url("/big.bin") + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("curl failed");
  });
}

// Interleaved so that both see the same machine load.
BENCHMARK(BM_CurlCli)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadFile)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_ALL);
  benchmark::Initialize(&argc, argv);
  fixture();
  benchmark::RunSpecifiedBenchmarks();
  const Fixture& fx = fixture();
  if (fx.bestOurs > 0 && fx.bestCurl > 0) {
    std::printf("\nbest download_file %.0f MB/s, best curl %.0f MB/s, ratio %.3f (goal >= 0.95)\n",
                fx.bestOurs / 1048576.0, fx.bestCurl / 1048576.0, fx.bestOurs / fx.bestCurl);
  }
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
