#include "engine/download.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/c_file.h"
#include "platform/native_path.h"

namespace zenthra {

namespace {

constexpr std::int64_t kThrottleNs = 150'000'000;

std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Owns the destination's FILE*; close() reports whether closing worked.
class CFile {
 public:
  explicit CFile(std::FILE* file) : file_(file) {}
  ~CFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  std::FILE* get() const { return file_; }
  bool close() {
    std::FILE* file = file_;
    file_ = nullptr;
    return file == nullptr || std::fclose(file) == 0;
  }

 private:
  std::FILE* file_;
};

// libcurl hands over blocks of 16 KiB; writing them out 1 MiB at a time keeps the
// system calls few.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// Writes n bytes at the end of the sink's file; on a short write the sink fails and
// `written` stays at what was known before.
bool write_bytes(BodySink& sink, const std::uint8_t* data, std::size_t n) {
  if (sink.failed) return false;
  if (n > 0 && std::fwrite(data, 1, n, sink.file) != n) {
    sink.failed = true;
    return false;
  }
  sink.written += static_cast<std::int64_t>(n);
  return true;
}

bool write_pending(BodySink& sink) {
  sink.lastWrite = monotonic_ns();
  const bool ok = write_bytes(sink, sink.pending.data(), sink.pending.size());
  sink.pending.clear();
  return ok;
}

// Owns one libcurl easy handle.
class EasyHandle {
 public:
  EasyHandle() : handle_(curl_easy_init()) {}
  ~EasyHandle() {
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
  }
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;
  CURL* get() const { return handle_; }

 private:
  CURL* handle_;
};

}  // namespace

void download_file(const std::string& url, const std::string& dest,
                   const DownloadRequest& request) {
  std::int64_t resumeOffset = 0;
  const char* mode = "wb";
  if (request.resume) {
    const std::int64_t existing = c_file_size(dest);
    if (request.expectedSize >= 0 && existing > request.expectedSize) {
      const std::string name = dest.substr(dest.find_last_of("/\\") + 1);
      std::printf("  %s: partial file is longer than expected; downloading again from the start\n",
                  name.c_str());
      std::fflush(stdout);
    } else if (existing > 0) {
      mode = "ab";
      resumeOffset = existing;
    }
  }
  CFile file(open_c_file(dest, mode));
  if (file.get() == nullptr) throw std::runtime_error("cannot open dest: " + dest);
  // The sink does the buffering: every write of the stream goes straight to the file,
  // so that a failed one loses nothing unseen.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  BodySink sink;
  sink.file = file.get();
  sink.pending.reserve(kBlockBytes);
  sink.written = resumeOffset;
  sink.lastWrite = monotonic_ns();

  ProgressState progress;
  CURLcode result = CURLE_OK;
  long status = 0;
  {
    EasyHandle easy;
    if (easy.get() == nullptr) {
      file.close();
      throw std::runtime_error("curl_easy_init failed");
    }
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // libcurl reads the socket into a 16 KiB buffer by default: one system call per 16 KiB,
    // which costs most where calls are dear (Windows, and Wine above all). Size measured.
    constexpr long kReceiveBufferBytes = 512L << 10;
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_data);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connectTimeout));
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    if (request.lowSpeedTime > 0) {
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.lowSpeedLimit));
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.lowSpeedTime));
    }
    if (resumeOffset > 0) {
      curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(resumeOffset));
    }
    if (!request.label.empty()) {
      progress.label = request.label;
      progress.lastTick = monotonic_ns() - 151'000'000;  // the first call already draws
      progress.lastBytes = 0;
      progress.rate = -1;
      progress.lastWidth = 0;
      curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
      curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
    }
    result = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  }
  // What is still pending goes out now, whatever the outcome, for a later call to
  // resume from. After a failed write the file may hold part of the failed block, or
  // less than the writes reported (an error that only closing reveals): cut it back
  // to the bytes known to be written, so that it never has a gap or a wrong byte.
  bool written = write_pending(sink);
  written = file.close() && written;
  if (!written) {
    std::error_code ec;
    const std::filesystem::path path = to_native_path(dest);
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(sink.written), ec);
    if (ec) std::filesystem::remove(path, ec);
  }

  if (progress.lastWidth > 0) {
    std::string erase(static_cast<std::size_t>(progress.lastWidth) + 2, ' ');
    erase.front() = '\r';
    erase.back() = '\r';
    std::fwrite(erase.data(), 1, erase.size(), stdout);
    std::fflush(stdout);
  }
  // A 416 answer to a resume request means the range starts at or past the end of the
  // file: the partial file is already complete (and a known expectedSize still checks
  // it below). libcurl lets such an answer through when it carries no Content-Range,
  // but fails it as an HTTP error when it carries the usual "bytes */size", which
  // would make a finished download impossible to resume. Either way the error page is
  // no part of the file: cut the file back to what it held before the call.
  if (resumeOffset > 0 && status == 416 &&
      (result == CURLE_OK || result == CURLE_HTTP_RETURNED_ERROR)) {
    result = CURLE_OK;
    written = true;
    if (c_file_size(dest) != resumeOffset) {
      std::error_code ec;
      std::filesystem::resize_file(to_native_path(dest), static_cast<std::uintmax_t>(resumeOffset),
                                   ec);
      if (ec) result = CURLE_WRITE_ERROR;
    }
  }
  if (result != CURLE_OK) {
    throw std::runtime_error(std::string("download failed: ") + curl_easy_strerror(result));
  }
  if (!written) {
    throw std::runtime_error(std::string("download failed: ") +
                             curl_easy_strerror(CURLE_WRITE_ERROR));
  }
  if (request.expectedSize >= 0 && c_file_size(dest) != request.expectedSize) {
    throw std::runtime_error("size mismatch for " + dest);
  }
}

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* userdata) {
  auto& sink = *static_cast<BodySink*>(userdata);
  const std::size_t n = size * count;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  if (sink.failed) return 0;
  if (sink.pending.size() + n > sink.pending.capacity() && !write_pending(sink)) return 0;
  if (n >= sink.pending.capacity()) {
    if (!write_bytes(sink, bytes, n)) return 0;
  } else {
    sink.pending.insert(sink.pending.end(), bytes, bytes + n);
  }
  if (monotonic_ns() - sink.lastWrite >= kThrottleNs && !write_pending(sink)) return 0;
  return n;
}

int on_progress(void* userdata, curl_off_t total, curl_off_t now, curl_off_t /*uploadTotal*/,
                curl_off_t /*uploadNow*/) {
  auto& state = *static_cast<ProgressState*>(userdata);
  const std::int64_t tick = monotonic_ns();
  if (tick - state.lastTick < kThrottleNs) return 0;
  const double elapsed = static_cast<double>((tick - state.lastTick) / 1'000'000) / 1000.0;
  const auto rate = static_cast<std::int64_t>(static_cast<double>(now - state.lastBytes) / elapsed);
  state.rate = rate < 0 ? 0 : rate;
  state.lastTick = tick;
  state.lastBytes = now;
  const std::string text = progress_text(state, now, total, state.rate);
  std::string line = "\r" + text;
  if (text.size() < static_cast<std::size_t>(state.lastWidth)) {
    line.append(static_cast<std::size_t>(state.lastWidth) - text.size(), ' ');
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  state.lastWidth = static_cast<std::int32_t>(text.size());
  return 0;
}

std::string progress_text(const ProgressState& state, std::int64_t now, std::int64_t total,
                          std::int64_t rate) {
  std::string text = "  " + state.label + "  ";
  if (total > 0) {
    char percent[32];
    std::snprintf(percent, sizeof percent, "%lld%%", static_cast<long long>(now * 100 / total));
    text += percent;
    text += "  " + format_size(now) + " / " + format_size(total);
  } else {
    text += format_size(now);
  }
  if (rate >= 0) text += "  " + format_size(rate) + "/s";
  return text;
}

std::string format_size(std::int64_t n) {
  char buf[64];
  const auto scaled = [n](double unit) { return static_cast<double>(n) * (1.0 / unit); };
  if (n < 0) return "?";
  if (n >= (std::int64_t{1} << 40)) {
    std::snprintf(buf, sizeof buf, "%.2f TB", scaled(1099511627776.0));
  } else if (n >= (std::int64_t{1} << 30)) {
    std::snprintf(buf, sizeof buf, "%.2f GB", scaled(1073741824.0));
  } else if (n >= (std::int64_t{1} << 20)) {
    std::snprintf(buf, sizeof buf, "%.2f MB", scaled(1048576.0));
  } else if (n >= 1024) {
    std::snprintf(buf, sizeof buf, "%.2f KB", scaled(1024.0));
  } else {
    std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(n));
  }
  return buf;
}

}  // namespace zenthra
