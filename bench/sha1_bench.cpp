// SHA-1 throughput against OpenSSL's, and piece verification of a 1 GiB file.
//
//   sha1_bench [--benchmark_filter=...]
//
// Prints, after the table, each routine's throughput as a ratio of its peer measured in
// the same run: sha1_digest (and its portable path) over OpenSSL's SHA-1 on one 64 MiB
// buffer, and verify_file_pieces over sha1_digest on the same 1 GiB of bytes (the file
// is written once and read once before timing, so it comes from the page cache).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/folder_gate.h"
#include "support/temp_dir.h"
#include "torrent/sha1.h"
#include "torrent/sha1_detail.h"
#include "torrent/torrent.h"

namespace zenthra {
namespace {

constexpr std::size_t kBufferSize = std::size_t{64} << 20;
constexpr std::size_t kFileSize = std::size_t{1} << 30;
constexpr std::int64_t kPieceLength = std::int64_t{1} << 20;

std::vector<std::uint8_t> make_bytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    v[i] = static_cast<std::uint8_t>(x);
  }
  return v;
}

const std::vector<std::uint8_t>& buffer() {
  static const std::vector<std::uint8_t> b = make_bytes(kBufferSize);
  return b;
}

// The 1 GiB file, its bytes in memory, and a torrent describing it.
struct BigFile {
  testing::TempDir dir;
  std::string path = dir.file("big.bin");
  std::vector<std::uint8_t> bytes = make_bytes(kFileSize);
  Torrent torrent;

  BigFile() {
    system_gate().write_whole(path, bytes);
    torrent.pieceLength = kPieceLength;
    torrent.files.push_back({"Data/big.bin", static_cast<std::int64_t>(kFileSize)});
    for (std::size_t at = 0; at < kFileSize; at += kPieceLength) {
      const auto d = sha1_digest(std::span<const std::uint8_t>(bytes).subspan(at, kPieceLength));
      torrent.pieces.insert(torrent.pieces.end(), d.begin(), d.end());
    }
    // One read before timing, so that every timed run reads from the page cache.
    verify_file_pieces(torrent, "Data/big.bin", path);
  }
};

BigFile& big_file() {
  static BigFile f;
  return f;
}

void BM_Sha1Digest(benchmark::State& state) {
  const auto& b = buffer();
  for (auto _ : state) benchmark::DoNotOptimize(sha1_digest(b));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.size()));
}

void BM_Sha1Portable(benchmark::State& state) {
  const auto& b = buffer();
  for (auto _ : state) {
    benchmark::DoNotOptimize(sha1_detail::sha1_digest_on(sha1_detail::Sha1Path::Portable, b));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.size()));
}

void run_path(benchmark::State& state, sha1_detail::Sha1Path path) {
  const auto& b = buffer();
  for (auto _ : state) benchmark::DoNotOptimize(sha1_detail::sha1_digest_on(path, b));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.size()));
}

void BM_OpenSslSha1(benchmark::State& state) {
  const auto& b = buffer();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLength = 0;
  for (auto _ : state) {
    if (EVP_Digest(b.data(), b.size(), md, &mdLength, EVP_sha1(), nullptr) != 1) {
      state.SkipWithError("EVP_Digest failed");
      break;
    }
    benchmark::DoNotOptimize(md);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.size()));
}

void BM_Sha1Digest1GiB(benchmark::State& state) {
  const auto& bytes = big_file().bytes;
  for (auto _ : state) benchmark::DoNotOptimize(sha1_digest(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_VerifyFilePieces1GiB(benchmark::State& state) {
  BigFile& f = big_file();
  for (auto _ : state) verify_file_pieces(f.torrent, "Data/big.bin", f.path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

BENCHMARK(BM_Sha1Digest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1Portable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslSha1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1Digest1GiB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VerifyFilePieces1GiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps each benchmark's throughput for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the median stands for the benchmark; without, its single run.
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (it == run.counters.end() || run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || run.run_type == Run::RT_Iteration) rates[run.run_name.str()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

void print_ratio(const RatioReporter& r, const char* what, const char* of, const char* over) {
  const auto a = r.rates.find(of), b = r.rates.find(over);
  if (a == r.rates.end() || b == r.rates.end() || b->second <= 0) return;
  std::printf("%-44s %7.1f MB/s / %7.1f MB/s = %.3fx\n", what, a->second / 1e6, b->second / 1e6,
              a->second / b->second);
}

}  // namespace
}  // namespace zenthra

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Each vector path this processor supports, alone.
  for (const auto path : zenthra::sha1_detail::sha1_supported_paths()) {
    if (path == zenthra::sha1_detail::Sha1Path::Portable) continue;
    benchmark::RegisterBenchmark(
        (std::string("BM_Sha1Path/") + zenthra::sha1_detail::sha1_path_name(path)).c_str(),
        [path](benchmark::State& state) { zenthra::run_path(state, path); })
        ->Unit(benchmark::kMillisecond);
  }
  zenthra::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nSHA-1 path used: %s\n",
              zenthra::sha1_detail::sha1_path_name(zenthra::sha1_detail::sha1_best_path()));
  zenthra::print_ratio(reporter, "sha1_digest / OpenSSL SHA-1 (64 MiB)", "BM_Sha1Digest",
                       "BM_OpenSslSha1");
  zenthra::print_ratio(reporter, "portable path / OpenSSL SHA-1 (64 MiB)", "BM_Sha1Portable",
                       "BM_OpenSslSha1");
  zenthra::print_ratio(reporter, "verify_file_pieces / sha1_digest (1 GiB)",
                       "BM_VerifyFilePieces1GiB/iterations:3", "BM_Sha1Digest1GiB/iterations:3");
  benchmark::Shutdown();
  return 0;
}
