// The HTTP downloader: copies one URL into one local file with libcurl's easy
// interface, and the human-readable byte counts of its progress line.
//
// download_file(url, dest, request) makes one transfer, and a second one only when the
// server does not continue a partial file (below):
//   - With request.resume and a non-empty dest of n bytes, the body is asked for from
//     offset n (a range request) and appended. But when request.expectedSize >= 0 and n
//     is larger, appending can never give the right file: the line "  <dest's file
//     name>: partial file is longer than expected; downloading again from the start\n"
//     is printed and the file starts again from its first byte. In every other case it
//     starts from its first byte. dest is opened (created when missing) before the
//     transfer through the gate's open_to_append (a link or pipe at dest is removed, a
//     hard link gets a file of its own, a folder or device is refused: "cannot open
//     dest"), but left as it is until an answer is accepted: only then is it cut to the
//     offset asked for. A link or pipe at dest counts as no partial file.
//   - Each answer is judged from its status line and headers before any byte of its body
//     reaches dest (engine/answer.h, with the offset asked for, expectedSize and maxSize).
//     The body of an answer that is not 2xx never reaches dest. An answer with a
//     Content-Encoding, a Content-Length or Content-Range that cannot be the file, or a
//     declared length past maxSize, ends the transfer with nothing written: dest keeps
//     what it held (an empty dest this call created is removed) and the call fails with
//     what the server sent.
//   - A server that does not continue the file (it answers the range with 200 and the
//     whole file, or with another range; or with 416 while expectedSize >= 0 and n is
//     not expectedSize): the line "  <name>: the server did not continue the partial
//     file; downloading again from the start\n" is printed and the file is downloaded
//     once more from the start, without a range.
//   - Redirects are followed, at most 10 for one file (more fail with libcurl's text
//     for too many redirects); an HTTP status of 400 or more is a failure; the
//     connection time-out is request.connectTimeout seconds; a transfer slower than
//     request.lowSpeedLimit bytes per second for request.lowSpeedTime seconds (a
//     server that stops sending) fails; libcurl's receive buffer is 512 KiB
//     (CURLOPT_BUFFERSIZE) rather than its 16 KiB default, since each read of the socket
//     is a system call and those are dear on Windows (under Wine above all); libcurl's
//     defaults apply to everything else. libcurl is not asked to decode content
//     encodings.
//   - The body is gathered in memory and written to dest in blocks of up to 1 MiB, and
//     at least every 150 ms while data arrives, so that an interrupted run leaves nearly
//     all it received; the system is asked to start writing each 8 MiB to the disk at
//     once (platform/file_sync.h), so that the flush of the finished file has little left
//     to do. The first write that fails (a full disk) ends the transfer with libcurl's
//     write error; nothing is written after it, and dest is cut back to the bytes known
//     to be written (removed if it cannot be cut).
//   - Durability, with a request.onDurableLength callback: dest is flushed to stable
//     storage every 64 MiB, and every 2 s while bytes arrive, and after a transfer that
//     ends early (a dropped connection, a stall, a failed write), and each time the
//     callback is told the length that is now on stable storage, for a later call to
//     trust (and nothing beyond it: after a power cut a file's size may run ahead of its
//     bytes); only for an answer whose head declared its body's length (answer.h:
//     declares_length), since a body without one may be a login page cut short. Before
//     dest is cut or removed, the callback is told the lower length; when it cannot
//     record that withdrawal (it returns false) nothing is cut and the call throws
//     "cannot write resume journal (disk full?); <dest> was not cut". A flush that
//     fails ends the transfer, cuts dest back to the last length the callback was told
//     (or the length dest had when the call began), and throws the file-system error
//     "flush" with dest and the system's reason.
//   - With a non-empty request.label a progress line ("\r  label  45%  1.20 GB /
//     2.66 GB  10.50 MB/s") is drawn on standard output at most every 150 ms and
//     erased before returning; with an empty label no progress is shown, not even a
//     carriage return. On a console (platform/console.h, asked once a transfer) the line
//     stays 3 columns short of its width, so that each redraw lands in place: the label is
//     shortened in the middle ("Data/enUS/Int...intro.avi"), and on a console too
//     narrow even for the numbers the line is cut at its end. Elsewhere it is whole.
//   - Ctrl-C (platform/interrupt.h) ends the transfer at its next block, or within a
//     second when nothing arrives; what arrived is kept and made durable as after any
//     transfer that ends early, and RunInterrupted is thrown.
//   - A resume request that the server answers with 416 while n is expectedSize, or
//     expectedSize is -1 (the range starts at the end: the file is already complete),
//     leaves dest exactly as it was.
//   - Bytes that can never be the file are refused, and dest is removed (emptied if it
//     cannot be removed), so that no later call resumes them: a body without a declared
//     length that would make dest longer than expectedSize (or, without one, than
//     request.maxSize when that is >= 0) ends the transfer at the first byte past that;
//     and a transfer that the server completed leaving dest at another size than
//     expectedSize >= 0. With request.resume the line "  <name>: discarded the partial
//     file (<reason>)\n" is printed.
// Failures throw std::runtime_error: "cannot open dest: " + dest (dest untouched),
// "curl_easy_init failed", "download failed: " + libcurl's text for its result code
// (a failed write or close of dest is libcurl's write error), "size mismatch for " +
// dest (the body is shorter or longer than expectedSize), "download failed: the server
// sent an encoded body (Content-Encoding: <value>)", "download failed: the server sent
// <Content-Length: N | Content-Range: <value> | no Content-Range> for a file of <size>
// bytes", "download failed: the file is larger than the limit of <format_size(maxSize)>",
// and std::filesystem::filesystem_error "flush" (above). After any other failed transfer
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
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/answer.h"
#include "engine/folder_gate.h"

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
  // Told each length of dest that is on stable storage (see above); empty: dest is
  // not flushed here. Returns false when it could not record the length: a lower one
  // (a withdrawal) must be recorded before dest is cut.
  std::function<bool(std::int64_t length)> onDurableLength;
};

// The progress line of one download_file call (libcurl's progress callback data).
struct ProgressState {
  std::string label;
  std::int64_t lastTick = 0;   // steady clock of the last display, nanoseconds
  std::int64_t lastBytes = 0;  // bytes received at the last display
  std::int64_t rate = -1;      // bytes per second at the last display; -1 before the first
  std::int32_t lastWidth = 0;  // characters of the last progress text; 0 before the first
  std::int32_t columns = 0;    // the console's width; 0: not a console, no bound
};

// The destination of one download_file call (libcurl's body and header callback data):
// received bytes wait in `pending` (whose capacity is the block size) and are written
// to `file` in one request per block.
struct BodySink {
  DiskFile* file = nullptr;
  std::vector<std::uint8_t> pending;
  std::int64_t size = 0;       // size of the file when the transfer began
  std::int64_t written = 0;    // size of the file known to be written
  std::int64_t lastWrite = 0;  // steady clock of the last write, nanoseconds
  bool failed = false;         // a write or a flush failed; nothing more is written
  std::int64_t limit = -1;     // the most bytes the file may hold; -1: no bound
  AnswerHead head;             // of the answer being received
  AnswerWanted wanted;
  AnswerVerdict verdict = AnswerVerdict::NotTheBody;  // of that answer, or a refusal
  bool refused = false;                               // verdict ended the transfer
  bool lengthDeclared = false;    // the accepted answer's head declared its body's length
  bool withdrawalFailed = false;  // a lower length could not be recorded; nothing was cut
  // Durability: the callback, the length it was last told, when, and how far the
  // system has been asked to write back.
  const std::function<bool(std::int64_t)>* onDurableLength = nullptr;
  std::int64_t durable = 0;
  std::int64_t lastDurable = 0;
  std::int64_t writeBackFrom = 0;
  std::error_code flushError;
};

// Every touch of dest goes through gate (engine/folder_gate.h); the default is the
// system's disk, with dest a whole path.
void download_file(const std::string& url, const std::string& dest, const DownloadRequest& request,
                   const FolderGate& gate = system_gate());

// libcurl body callback; userdata is a BodySink. Drops the body of an answer that was
// not accepted (not 2xx). Otherwise takes size * count bytes, writing out the pending
// block when it is full or 150 ms old (and flushing it when durability is due), and
// returns size * count; returns 0 (which ends the transfer with libcurl's write error)
// once a write or flush has failed, and, setting a TooLong verdict, for a body that
// would take the file past `limit`.
std::size_t on_data(char* data, std::size_t size, std::size_t count, void* userdata);

// libcurl header callback; userdata is a BodySink. Reads each line into `head`; at the
// blank line that ends a head, judges the answer: an accepted one cuts the file to the
// offset asked for; a refused one ends the transfer (returns 0, libcurl's write error)
// before its body. Returns size * count otherwise.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* userdata);

// libcurl transfer-information callback; userdata is a ProgressState. Returns 1, which
// ends the transfer, once Ctrl-C was pressed; otherwise redraws the progress line (with
// a label) when 150 ms have passed since the last one, and returns 0.
int on_progress(void* userdata, curl_off_t total, curl_off_t now, curl_off_t uploadTotal,
                curl_off_t uploadNow);

// "  label  " then "P%  now / total" when total > 0 (else "now"), then "  rate/s" when
// rate >= 0; the amounts in format_size form. With state.columns > 0 the text is at most
// columns - 3 characters (room for a terminal's "^C" echo, and never the last column):
// the label shortened in the middle, then the end cut.
std::string progress_text(const ProgressState& state, std::int64_t now, std::int64_t total,
                          std::int64_t rate);

// text when it has at most width bytes; else its start, "...", and its end (the larger
// part), width bytes in all, cut between UTF-8 characters (so perhaps a little shorter).
std::string shorten_in_middle(const std::string& text, std::size_t width);

// Base-1024 byte count: "?" below 0, "%lld B" below 1024, else "%.2f KB", "MB", "GB",
// "TB" (from 2^40 on).
std::string format_size(std::int64_t n);

}  // namespace zenthra
