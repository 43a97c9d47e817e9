#include "engine/download.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "engine/folder_gate.h"
#include "engine/resume.h"
#include "engine/text.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/native_path.h"

namespace zenthra {

namespace {

constexpr std::int64_t kThrottleNs = 150'000'000;

// More redirects than this for one file are a loop, not a moved file.
constexpr long kMaxRedirects = 10;

std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// libcurl hands over blocks of 16 KiB; writing them out 1 MiB at a time keeps the
// system calls few.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// The disk is asked to write back every this many bytes while the body arrives, so that
// the flush of the finished file waits for little.
constexpr std::int64_t kWriteBackBytes = std::int64_t{8} << 20;

// With durability asked for, the file is flushed (and its length reported) after this
// many bytes or this much time, whichever comes first: at most this much is fetched again
// after a power cut or a killed process.
constexpr std::int64_t kDurableBytes = std::int64_t{64} << 20;
constexpr std::int64_t kDurableNs = 2'000'000'000;

// Puts what the file holds on stable storage and reports its length. On a refusal the
// sink fails: nothing more is written, and the bytes past `durable` are not trusted.
bool settle(BodySink& sink) {
  if (sink.failed) return false;
  // An answer that did not declare its length may be a login page or a cut body: none
  // of its bytes is trusted before the transfer has ended at the known size.
  if (sink.onDurableLength == nullptr || sink.written == sink.durable || !sink.lengthDeclared) {
    return true;
  }
  if (const std::error_code ec = sink.file->flush()) {
    sink.failed = true;
    sink.flushError = ec;
    return false;
  }
  sink.durable = sink.written;
  sink.lastDurable = monotonic_ns();
  (*sink.onDurableLength)(sink.durable);
  return true;
}

// Writes n bytes at the end of the sink's file; on a short write the sink fails and
// `written` stays at what was known before.
bool write_bytes(BodySink& sink, const std::uint8_t* data, std::size_t n) {
  if (sink.failed) return false;
  if (!sink.file->append({data, n})) {
    sink.failed = true;
    return false;
  }
  sink.written += static_cast<std::int64_t>(n);
  if (sink.written - sink.writeBackFrom >= kWriteBackBytes) {
    sink.file->start_write_back(sink.writeBackFrom, sink.written - sink.writeBackFrom);
    sink.writeBackFrom = sink.written;
  }
  return true;
}

bool write_pending(BodySink& sink) {
  sink.lastWrite = monotonic_ns();
  const bool ok = write_bytes(sink, sink.pending.data(), sink.pending.size());
  sink.pending.clear();
  if (!ok || sink.onDurableLength == nullptr) return ok;
  const bool due = sink.written - sink.durable >= kDurableBytes ||
                   (sink.written > sink.durable && sink.lastWrite - sink.lastDurable >= kDurableNs);
  return !due || settle(sink);
}

// The answer was accepted: the file is cut to the offset asked for (never longer than
// what it holds), after the trust in its old bytes is withdrawn. A withdrawal that cannot
// be recorded leaves the file as it is and ends the transfer: a later run would trust
// the old length over new bytes.
bool begin_body(BodySink& sink) {
  sink.lengthDeclared = declares_length(sink.head);
  const std::int64_t offset = sink.wanted.offset;
  if (sink.size <= offset) return true;
  if (sink.onDurableLength != nullptr && sink.durable > offset &&
      !(*sink.onDurableLength)(offset)) {
    sink.failed = true;
    sink.withdrawalFailed = true;
    return false;
  }
  sink.durable = std::min(sink.durable, offset);
  if (!sink.file->cut(offset)) {
    sink.failed = true;
    return false;
  }
  sink.size = sink.written = sink.writeBackFrom = offset;
  return true;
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

// What one transfer into dest left behind.
struct TransferResult {
  CURLcode result = CURLE_OK;
  long status = 0;      // the last answer's HTTP status
  bool written = true;  // every received byte that was kept reached the file
  AnswerVerdict verdict = AnswerVerdict::NotTheBody;  // of the last answer
  bool refused = false;                               // that verdict ended the transfer
  AnswerHead head;                                    // of the last answer
  std::error_code flushError;                         // a flush that failed
  bool withdrawalFailed = false;  // the trust in dest could not be withdrawn; nothing was cut
};

// One transfer of url into dest from offset (0: the whole file; dest then holds offset
// bytes already): the body goes through on_data, the answers' heads through on_header.
TransferResult transfer(const FolderGate& gate, const std::string& url, const std::string& dest,
                        std::int64_t offset, std::int64_t limit, const DownloadRequest& request) {
  const std::int64_t before = gate.size(dest);
  // Appending, so that dest stays as it is until an answer is accepted (begin_body).
  const std::unique_ptr<DiskFile> file = gate.open_to_append(dest);
  if (file == nullptr) throw std::runtime_error("cannot open dest: " + dest);
  BodySink sink;
  sink.file = file.get();
  sink.pending.reserve(kBlockBytes);
  sink.size = sink.written = std::max<std::int64_t>(before, 0);
  sink.lastWrite = monotonic_ns();
  sink.limit = limit;
  sink.wanted = {.offset = offset, .expectedSize = request.expectedSize, .maxSize = limit};
  if (request.onDurableLength) sink.onDurableLength = &request.onDurableLength;
  // What dest held when the call began is the caller's to trust; only what this call
  // adds is flushed and reported.
  sink.durable = sink.writeBackFrom = sink.size;
  sink.lastDurable = monotonic_ns();

  ProgressState progress;
  TransferResult out;
  {
    EasyHandle easy;
    if (easy.get() == nullptr) {
      file->close();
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
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connectTimeout));
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    if (request.lowSpeedTime > 0) {
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.lowSpeedLimit));
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.lowSpeedTime));
    }
    if (offset > 0) {
      curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
    }
    // The progress callback runs with every block and at least once a second, drawn or
    // not: it is where an interrupted run ends its transfer.
    progress.label = request.label;
    progress.lastTick = monotonic_ns() - 151'000'000;  // the first call already draws
    if (!progress.label.empty()) progress.columns = console_columns();
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
    out.result = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &out.status);
  }
  out.verdict = sink.verdict;
  out.refused = sink.refused;
  out.head = sink.head;
  // What is still pending goes out now, whatever the outcome, for a later call to
  // resume from; a transfer that ended early is put on stable storage too, so that the
  // next call may trust it.
  out.written = write_pending(sink);
  if (out.written && out.result != CURLE_OK && !sink.refused) out.written = settle(sink);
  // After a failed write the file may hold part of the failed block, or less than the
  // writes reported (an error that only closing reveals): cut it back to the bytes known
  // to be written, so that it never has a gap or a wrong byte. After a failed flush,
  // to the bytes known to be on stable storage.
  const std::int64_t keep = sink.flushError ? sink.durable : sink.written;
  out.written = file->close() && out.written;
  out.flushError = sink.flushError;
  out.withdrawalFailed = sink.withdrawalFailed;
  if (!out.written && !gate.cut(dest, keep)) gate.remove_file(dest);
  // A refusal before the first byte leaves dest as it was; one this call created, empty,
  // goes again.
  if (sink.refused && before < 0 && gate.size(dest) == 0) gate.remove_file(dest);

  if (progress.lastWidth > 0) {
    std::string erase(static_cast<std::size_t>(progress.lastWidth) + 2, ' ');
    erase.front() = '\r';
    erase.back() = '\r';
    std::fwrite(erase.data(), 1, erase.size(), stdout);
    std::fflush(stdout);
  }
  // A 416 answer to a resume request means the range starts at or past the end of the
  // file. libcurl lets such an answer through when it carries no Content-Range, but
  // fails it as an HTTP error when it carries the usual "bytes */size". Either way the
  // error page is no part of the file (on_data drops it); the caller judges the answer.
  if (offset > 0 && out.status == 416 &&
      (out.result == CURLE_OK || out.result == CURLE_HTTP_RETURNED_ERROR)) {
    out.result = CURLE_OK;
  }
  return out;
}

void print_line(const std::string& dest, const std::string& what) {
  const std::string name = dest.substr(dest.find_last_of("/\\") + 1);
  std::printf("  %s: %s\n", name.c_str(), what.c_str());
  std::fflush(stdout);
}

std::string withdrawal_error(const std::string& dest) {
  return "cannot write resume journal (disk full?); " + dest + " was not cut";
}

// Removes a file whose bytes can never be part of the right one (or, failing that,
// empties it), so that no later call resumes them; not before the trust in them is
// withdrawn.
void discard(const FolderGate& gate, const std::string& dest, const DownloadRequest& request) {
  if (request.onDurableLength && !request.onDurableLength(0)) {
    throw std::runtime_error(withdrawal_error(dest));
  }
  gate.remove_file(dest);
  if (gate.kind(dest) != EntryKind::none) gate.cut(dest, 0);
}

// The error for an answer refused from its head.
std::string refusal_error(const TransferResult& t, const DownloadRequest& request,
                          std::int64_t limit) {
  switch (t.verdict) {
    case AnswerVerdict::Encoded:
      return "download failed: the server sent an encoded body (Content-Encoding: " +
             t.head.encoding + ")";
    case AnswerVerdict::TooLong:
      return "download failed: the file is larger than the limit of " + format_size(limit);
    default: {
      std::string error = "download failed: the server sent " + answer_text(t.head);
      if (request.expectedSize >= 0) {
        error += " for a file of " + std::to_string(request.expectedSize) + " bytes";
      }
      return error;
    }
  }
}

}  // namespace

void download_file(const std::string& url, const std::string& dest, const DownloadRequest& request,
                   const FolderGate& gate) {
  const TransferStart start = transfer_start(request.resume, gate.size(dest), request.expectedSize);
  if (start.tooLong) {
    print_line(dest, "partial file is longer than expected; downloading again from the start");
  }
  // The most bytes the file may ever hold: its known size, else the caller's bound.
  std::int64_t limit = request.maxSize;
  if (request.expectedSize >= 0 && (limit < 0 || request.expectedSize < limit)) {
    limit = request.expectedSize;
  }
  const auto end_of = [&](const TransferResult& t, std::int64_t offset) {
    return TransferEnd{.offset = offset,
                       .expectedSize = request.expectedSize,
                       .finished = t.result == CURLE_OK,
                       .rangeError = t.result == CURLE_RANGE_ERROR,
                       .status = t.status,
                       .refused = t.refused,
                       .verdict = t.verdict,
                       .written = t.written,
                       .size = gate.size(dest)};
  };

  TransferResult t = transfer(gate, url, dest, start.offset, limit, request);
  TransferEnd end = end_of(t, start.offset);
  AfterTransfer next = after_transfer(end);
  if (next == AfterTransfer::StartOver) {
    print_line(dest,
               "the server did not continue the partial file; downloading again from the "
               "start");
    t = transfer(gate, url, dest, 0, limit, request);
    end = end_of(t, 0);
    next = after_transfer(end);
  }

  if (t.flushError) {
    throw std::filesystem::filesystem_error("flush", to_native_path(dest), t.flushError);
  }
  if (t.withdrawalFailed) throw std::runtime_error(withdrawal_error(dest));
  // Ctrl-C: what arrived is kept, and recorded, as after any transfer that ended early.
  if (t.result == CURLE_ABORTED_BY_CALLBACK && interrupt_requested()) throw RunInterrupted();
  switch (next) {
    case AfterTransfer::Done:
    case AfterTransfer::StartOver:  // not after the second transfer, which asks from 0
      return;
    case AfterTransfer::Refuse:
      throw std::runtime_error(refusal_error(t, request, limit));
    case AfterTransfer::Discard: {
      // Bytes that can never be a prefix of the file are not kept for a later call.
      const std::string why = t.refused
                                  ? "the server sent more than " + std::to_string(limit) + " bytes"
                                  : "the finished transfer left " + std::to_string(end.size) +
                                        " bytes, not " + std::to_string(request.expectedSize);
      discard(gate, dest, request);
      if (request.resume) print_line(dest, "discarded the partial file (" + why + ")");
      throw std::runtime_error(t.refused && limit != request.expectedSize
                                   ? refusal_error(t, request, limit)
                                   : "size mismatch for " + dest);
    }
    case AfterTransfer::Keep:
      throw std::runtime_error(
          std::string("download failed: ") +
          curl_easy_strerror(t.result != CURLE_OK ? t.result : CURLE_WRITE_ERROR));
  }
}

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* userdata) {
  auto& sink = *static_cast<BodySink*>(userdata);
  const std::size_t n = size * count;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  if (sink.failed || sink.refused) return 0;
  // The body of an answer that is not the file (an error page, a 416) is no part of it.
  if (sink.verdict != AnswerVerdict::Accept) return n;
  const auto held = static_cast<std::int64_t>(sink.pending.size() + n);
  if (sink.limit >= 0 && sink.written + held > sink.limit) {
    sink.verdict = AnswerVerdict::TooLong;
    sink.refused = true;
    return 0;
  }
  if (sink.pending.size() + n > sink.pending.capacity() && !write_pending(sink)) return 0;
  if (n >= sink.pending.capacity()) {
    if (!write_bytes(sink, bytes, n)) return 0;
  } else {
    sink.pending.insert(sink.pending.end(), bytes, bytes + n);
  }
  if (monotonic_ns() - sink.lastWrite >= kThrottleNs && !write_pending(sink)) return 0;
  return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* userdata) {
  auto& sink = *static_cast<BodySink*>(userdata);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (!trim_view(line).empty()) {
    parse_answer_head_line(line, sink.head);
    return n;
  }
  // The blank line that ends a head: the answer is judged before its body.
  sink.verdict = judge_answer(sink.head, sink.wanted);
  if (sink.verdict == AnswerVerdict::Accept) return begin_body(sink) ? n : 0;
  if (sink.verdict == AnswerVerdict::NotTheBody) return n;
  sink.refused = true;
  return 0;
}

int on_progress(void* userdata, curl_off_t total, curl_off_t now, curl_off_t /*uploadTotal*/,
                curl_off_t /*uploadNow*/) {
  auto& state = *static_cast<ProgressState*>(userdata);
  if (interrupt_requested()) return 1;
  if (state.label.empty()) return 0;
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
  std::string numbers;
  if (total > 0) {
    char percent[32];
    std::snprintf(percent, sizeof percent, "%lld%%", static_cast<long long>(now * 100 / total));
    numbers += percent;
    numbers += "  " + format_size(now) + " / " + format_size(total);
  } else {
    numbers += format_size(now);
  }
  if (rate >= 0) numbers += "  " + format_size(rate) + "/s";
  if (state.columns <= 0) return "  " + state.label + "  " + numbers;
  // A line that reaches the console's last column wraps, and each redraw then leaves a
  // line behind: the label gives way first, the numbers only on a very narrow console.
  // Three columns stay free: the last, and two for the "^C" a terminal echoes after the
  // line when Ctrl-C is pressed, so that erasing the line erases that too.
  const auto room = static_cast<std::size_t>(std::max(state.columns - 3, 0));
  const std::size_t fixed = 4 + numbers.size();
  std::string text =
      "  " + shorten_in_middle(state.label, room > fixed ? room - fixed : 0) + "  " + numbers;
  if (text.size() > room) text.resize(room);
  return text;
}

std::string shorten_in_middle(const std::string& text, std::size_t width) {
  if (text.size() <= width) return text;
  constexpr std::string_view kEllipsis = "...";
  if (width <= kEllipsis.size()) return std::string(kEllipsis.substr(0, width));
  // Cut between characters, never inside a UTF-8 sequence (whose later bytes are
  // 10xxxxxx); the end, which holds the file's name, gets the larger half.
  const auto continuation = [&text](std::size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  std::size_t head = (width - kEllipsis.size()) / 2;
  std::size_t tail = text.size() - (width - kEllipsis.size() - head);
  while (head > 0 && continuation(head)) --head;
  while (continuation(tail)) ++tail;
  return text.substr(0, head) + std::string(kEllipsis) + text.substr(tail);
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
