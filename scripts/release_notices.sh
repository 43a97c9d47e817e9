#!/usr/bin/env bash
# Prints THIRD-PARTY-NOTICES.txt of the Windows zip: every library linked into the static
# zenthra.exe, with its version and licence, taken from the sources that were built (the
# checked tarballs, the repository's StormLib) and from the Debian packages of the MinGW
# zlib and runtime. StormLib's sources also hold old copies of zlib and bzip2, which are
# not built (its decompressors use the zlib and bzip2 named here), so they have no notice.
# Called by scripts/release.sh:
#
#   bash scripts/release_notices.sh <folder of dependency tarballs>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps_dir=$1
storm=$root/third_party/StormLib
mingw=/usr/x86_64-w64-mingw32

# One file of a checked tarball (curl-8.21.0/COPYING, ...).
from_tarball() { tar -xzOf "$deps_dir/$1" --wildcards "*/$2"; }
# The licence comment at the top of a zlib.h, up to its closing "*/".
zlib_header() { sed -n '1,/\*\//p' "$1" | sed '1d; $d'; }
c_string() { sed -n "s/^#define $2 *\"\\([^\"]*\\)\".*/\\1/p" "$1" | head -n1; }
debian_version() { dpkg-query -W -f='${Version}' "$1"; }
section() {
  printf '\n%s\n' "================================================================================"
  printf '%s\n' "$1"
  printf '%s\n\n' "================================================================================"
}

curl_tar=$(cd "$deps_dir" && ls curl-*.tar.gz)
libzip_tar=$(cd "$deps_dir" && ls libzip-*.tar.gz)
bzip2_tar=$(cd "$deps_dir" && ls bzip2-*.tar.gz)
# The versions of the release tarballs (snapshots of the tags: curl's curlver.h there still
# says "-DEV", which curl's own release packing replaces).
curl_version=${curl_tar#curl-}
curl_version=${curl_version%.tar.gz}
libzip_version=${libzip_tar#libzip-}
libzip_version=${libzip_version%.tar.gz}
bzip2_version=${bzip2_tar#bzip2-}
bzip2_version=${bzip2_version%.tar.gz}

cat <<EOF
Third-party software in zenthra.exe
===================================

zenthra.exe is one static program. Besides Zenthra's own code (MIT licence, LICENSE.txt)
it contains the libraries below, each under its own licence, whose text follows:

EOF
row() { printf '  %-36s %s\n' "$1" "$2"; }
row "libcurl $curl_version" "HTTP downloads"
row "libzip $libzip_version" "the installer archive"
row "zlib $(c_string $mingw/include/zlib.h ZLIB_VERSION) (MinGW-w64 build)" "deflate for libzip and MPQ data"
row "StormLib $(c_string "$storm/src/StormLib.h" STORMLIB_VERSION_STRING) (modified)" "MPQ archives"
row "bzip2 $bzip2_version" "bzip2-compressed MPQ data"
row "MinGW-w64 runtime $(debian_version mingw-w64-x86-64-dev)" "start-up code, C helpers, threads"
cat <<EOF

The GCC runtime libraries, libgcc and libstdc++ (Debian's gcc-mingw-w64-x86-64-posix-runtime
$(debian_version gcc-mingw-w64-x86-64-posix-runtime)), are linked in too. They are under the
GPL version 3 with the GCC Runtime Library Exception 3.1, which lets a program compiled
with GCC carry them under the program's own terms; they need no notice.
EOF

section "libcurl $curl_version (https://curl.se/), file COPYING of $curl_tar"
from_tarball "$curl_tar" COPYING

section "libzip $libzip_version (https://libzip.org/), file LICENSE of $libzip_tar"
from_tarball "$libzip_tar" LICENSE

section "zlib $(c_string $mingw/include/zlib.h ZLIB_VERSION) (https://zlib.net/), MinGW-w64 build of Debian's libz-mingw-w64-dev $(debian_version libz-mingw-w64-dev), from zlib.h"
zlib_header $mingw/include/zlib.h

section "StormLib $(c_string "$storm/src/StormLib.h" STORMLIB_VERSION_STRING) (https://github.com/ladislav-zezula/StormLib), file LICENSE"
cat <<EOF
Modified by the Zenthra developers: the changes are listed in third_party/README.md of
Zenthra's source repository.

EOF
cat "$storm/LICENSE"

section "bzip2/libbzip2 $bzip2_version (https://sourceware.org/bzip2/), file LICENSE of $bzip2_tar"
from_tarball "$bzip2_tar" LICENSE

section "MinGW-w64 runtime (https://www.mingw-w64.org/), Debian's mingw-w64-x86-64-dev $(debian_version mingw-w64-x86-64-dev)"
cat <<'EOF'
The parts of the runtime that a static program links: the C runtime start-up and helper
library (mingw-w64-crt) and the POSIX threads library (winpthreads). From the package's
copyright file, the stanzas of those parts and the licences they name:

EOF
# The copyright file is in Debian's machine-readable format: paragraphs with "Files:"
# say where their licence applies; stand-alone "License:" paragraphs hold texts named by
# short name. Kept: the general stanza ("Files: *"), the crt and winpthreads stanzas (not
# those of the winpthreads tests), and the stand-alone licences they name.
awk '
  BEGIN { RS = ""; ORS = "\n\n" }
  { para[NR] = $0 }
  /^Files:/ {
    files = $0; sub(/\nCopyright:.*/, "", files)
    if (files ~ /^Files: \*$/ || files ~ /mingw-w64-crt\// || (files ~ /mingw-w64-libraries\/winpthreads\// && files !~ /tests_pthread/)) {
      keep[NR] = 1
      if (match($0, /\nLicense: [^\n]*/)) {
        name = substr($0, RSTART + 10, RLENGTH - 10)
        n = split(name, parts, / (and|or) /)
        for (i = 1; i <= n; i++) wanted[parts[i]] = 1
      }
    }
  }
  END {
    for (i = 1; i <= NR; i++) {
      if (para[i] ~ /^License:/) {
        name = para[i]; sub(/\n.*/, "", name); sub(/^License: /, "", name)
        if (name in wanted) keep[i] = 1
      }
      if (keep[i]) print para[i]
    }
  }
' /usr/share/doc/mingw-w64-x86-64-dev/copyright
