// Puts standard input back when a call has closed or replaced it.
//
// StormLib 9.22 on Linux closes descriptor 0 whenever it fails to open an archive file
// (its file stream starts out holding 0), which happens on every SFileCreateArchive
// (it first probes for an existing file) and on opening a missing path; the next file it
// opens then becomes descriptor 0 and is closed twice. Tests wrap such calls in a
// KeepStdin so that later sockets and files of the test process keep their numbers.
#pragma once

namespace zenthra::testing {

class KeepStdin {
 public:
  KeepStdin();
  ~KeepStdin();
  KeepStdin(const KeepStdin&) = delete;
  KeepStdin& operator=(const KeepStdin&) = delete;

 private:
  int saved_;
};

}  // namespace zenthra::testing
