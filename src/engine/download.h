// The HTTP downloader: copies one URL into one local file with libcurl's easy
// interface, and the human-readable byte counts of its progress line.
//
// download_file(url, dest, request) makes one transfer, and a second one only when the
// server does not continue a partial file (below):
//   - With request.resume and a non-empty dest of n bytes, dest is opened for
//     appending and the body is asked for from offset n (a range request). But when
//     request.expectedSize >= 0 and n is larger, appending can never give the right
//     file: the line "  <dest's file name>: partial file is longer than expected;
//     downloading again from the start\n" is printed and dest is truncated. In every
//     other case dest is created or truncated.
//   - A server that does not continue the file (it answers the range with 200 and the
//     whole file, or with another range; or with 416 while expectedSize >= 0 and n is
//     not expectedSize): the line "  <name>: the server did not continue the partial
//     file; downloading again from the start\n" is printed, dest is truncated and the
//     file is downloaded once more from the start, without a range.
//   - Redirects are followed, at most 10 for one file (more fail with libcurl's text
//     for too many redirects); an HTTP status of 400 or more is a failure; the
//     connection time-out is request.connectTimeout seconds; a transfer slower than
//     request.lowSpeedLimit bytes per second for request.lowSpeedTime seconds (a
//     server that stops sending) fails; libcurl's receive buffer is 512 KiB
//     (CURLOPT_BUFFERSIZE) rather than its 16 KiB default, since each read of the socket
//     is a system call and those are dear on Windows (under Wine above all); libcurl's
//     defaults apply to everything else.
//     libcurl is not asked to decode content encodings.
//   - The body is gathered in memory and written to dest in blocks of up to 1 MiB, and
//     at least every 150 ms while data arrives, so that an interrupted run leaves nearly
//     all it received. The first write that fails (a full disk) ends the transfer with
//     libcurl's write error; nothing is written after it, and dest is cut back to the
//     bytes known to be written (removed if it cannot be cut).
//   - With a non-empty request.label a progress line ("\r  label  45%  1.20 GB /
//     2.66 GB  10.50 MB/s") is drawn on standard output at most every 150 ms and
//     erased before returning; with an empty label no progress is shown, not even a
//     carriage return.
//   - A resume request that the server answers with 416 while n is expectedSize, or
//     expectedSize is -1 (the range starts at the end: the file is already complete),
//     leaves dest exactly as it was. The body of an answer other than 2xx never
//     reaches dest.
//   - Bytes that can never be the file are refused, and dest is removed (emptied if it
//     cannot be removed), so that no later call resumes them: a body with a
//     Content-Encoding other than identity ends the transfer at its first byte; a
//     body that would make dest longer than expectedSize (or, without one, than
//     request.maxSize when that is >= 0) ends it at the first byte past that; and a
//     transfer that the server completed leaving dest at another size than
//     expectedSize >= 0. With request.resume the line "  <name>: discarded the
//     partial file (<reason>)\n" is printed.
// Failures throw std::runtime_error: "cannot open dest: " + dest (dest untouched),
// "curl_easy_init failed", "download failed: " + libcurl's text for its result code
// (a failed write or close of dest is libcurl's write error), "size mismatch for " +
// dest (the body is shorter or longer than expectedSize), "download failed: the server
// sent an encoded body (Content-Encoding: <value>)", "download failed: the file is
// larger than the limit of <format_size(maxSize)>". After any other failed transfer
// (a dropped connection, a stall, a failed write, a killed process) dest holds what it
// held when the transfer started followed by the body bytes that reached it, in order
// and without a gap, so a later call with resume continues it; removing it is
// otherwise the caller's decision. libcurl's global initialisation is the caller's.
//
// Source: download.cpp. Test: tests/engine/download_test.cpp.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zenthra {

struct DownloadRequest {
  std::int64_t expectedSize = -1;  // -1: no size check
  bool resume = false;
  std::int32_t connectTimeout = 15;  // seconds
  std::string label;                 // empty: no progress line
  // A transfer slower than lowSpeedLimit bytes per second for lowSpeedTime seconds in a
  // row is ended (a server that stops sending); lowSpeedTime 0 turns the check off.
  std::int32_t lowSpeedLimit = 1;
  std::int32_t lowSpeedTime = 60;
  // Without a known size, the most bytes the file may hold (-1: no bound).
  std::int64_t maxSize = -1;
};

// The progress line of one download_file call (libcurl's progress callback data).
struct ProgressState {
  std::string label;
  std::int64_t lastTick = 0;   // steady clock of the last display, nanoseconds
  std::int64_t lastBytes = 0;  // bytes received at the last display
  std::int64_t rate = -1;      // bytes per second at the last display; -1 before the first
  std::int32_t lastWidth = 0;  // characters of the last progress text; 0 before the first
};

// Why a transfer's body was refused (its bytes can never be the file).
enum class Refusal : std::int32_t { None = 0, Encoded = 1, TooLong = 2 };

// The destination of one download_file call (libcurl's body and header callback data):
// received bytes wait in `pending` (whose capacity is the block size) and are written
// through the unbuffered `file` in one request per block.
struct BodySink {
  std::FILE* file = nullptr;
  std::vector<std::uint8_t> pending;
  std::int64_t written = 0;    // size of the file known to be on disk
  std::int64_t lastWrite = 0;  // steady clock of the last write, nanoseconds
  bool failed = false;         // a write failed; nothing more is written
  std::int64_t limit = -1;     // the most bytes the file may hold; -1: no bound
  long status = 0;             // HTTP status of the answer being received
  std::string encoding;        // its Content-Encoding, when not identity
  Refusal refusal = Refusal::None;
};

void download_file(const std::string& url, const std::string& dest, const DownloadRequest& request);

// libcurl body callback; userdata is a BodySink. Drops the body of an answer whose
// status is not 2xx. Otherwise takes size * count bytes, writing out the pending block
// when it is full or 150 ms old, and returns size * count; returns 0 (which ends the
// transfer with libcurl's write error) once a write has failed, and, setting
// `refusal`, for a body with an encoding or one that would take the file past `limit`.
std::size_t on_data(char* data, std::size_t size, std::size_t count, void* userdata);

// libcurl header callback; userdata is a BodySink. A status line ("HTTP/...") starts a
// new answer: it sets `status` and clears `encoding`; a Content-Encoding header other
// than identity is added to `encoding`. Returns size * count.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* userdata);

// libcurl transfer-information callback; userdata is a ProgressState. Redraws the
// progress line when 150 ms have passed since the last one. Always returns 0.
int on_progress(void* userdata, curl_off_t total, curl_off_t now, curl_off_t uploadTotal,
                curl_off_t uploadNow);

// "  label  " then "P%  now / total" when total > 0 (else "now"), then "  rate/s" when
// rate >= 0; the amounts in format_size form.
std::string progress_text(const ProgressState& state, std::int64_t now, std::int64_t total,
                          std::int64_t rate);

// Base-1024 byte count: "?" below 0, "%lld B" below 1024, else "%.2f KB", "MB", "GB",
// "TB" (from 2^40 on).
std::string format_size(std::int64_t n);

}  // namespace zenthra
