#!/usr/bin/env bash
# The release packages as a user meets them:
#
#   bash tests/release/packages_test.sh <dist folder> [--debian]
#
# - SHA256SUMS matches the packages (sha256sum -c, as the README tells users).
# - The Windows zip holds zenthra.exe, README.txt, LICENSE.txt and THIRD-PARTY-NOTICES.txt,
#   and is unpacked into a folder whose name has a space and a non-ASCII letter. Under
#   Wine, zenthra.exe from there answers a bad argument with the usage text and exit 2,
#   and a client run without network (a network namespace of its own: unshare -n) ends
#   with one ERROR line and exit 1, creating nothing outside its output folder (neither
#   beside the program nor in the Windows profile, where the temporary folder is).
# - The .deb passes lintian without error or warning; its program is built with Debian's
#   hardening (fortified functions, read-only relocations bound at start, PIE); its
#   manual page renders without a warning and names every option of the usage text.
# - With --debian, the .deb is installed with apt-get into a minimal Debian 12 (a
#   debootstrap chroot, no build tools: tests/release/debian_root.sh), pulling its
#   dependencies from Debian's mirror, and `zenthra` prints the usage text there. The
#   chroot's first making downloads the base system (minutes); it is kept as
#   build-debian/bookworm-minbase.tar.gz for the next runs. Run as root.
#
# Variables: WINEPREFIX (default: a fresh one in a temporary folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/release/debian_root.sh"
dist=$(cd "$1" && pwd)
debian=0
[ "${2:-}" = --debian ] && debian=1
version=$(sed -n 's/^project(zenthra VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$root/CMakeLists.txt")
zip=$dist/zenthra-$version-windows-x86_64.zip
deb=$dist/zenthra_${version}_amd64.deb
work=$(mktemp -d)
cleanup() {
  if [ -n "${chroot:-}" ]; then
    debian_root_release "$chroot" || return
  fi
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

failures=0
check() {  # description, then a command that succeeds when it holds
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    failures=$((failures + 1))
  fi
}
usage_line='usage: zenthra <mode> <version> [options] <outDir>'

echo "== SHA256SUMS"
check "SHA256SUMS matches both packages" \
  bash -c "cd '$dist' && sha256sum -c --ignore-missing SHA256SUMS >/dev/null && grep -q '  ${zip##*/}\$' SHA256SUMS && grep -q '  ${deb##*/}\$' SHA256SUMS"

echo "== Windows zip, under Wine"
folder="$work/Zenthra Tëst"
mkdir -p "$folder"
(cd "$folder" && unzip -q "$zip")
check "the zip holds exactly zenthra.exe, README.txt, LICENSE.txt, THIRD-PARTY-NOTICES.txt" \
  test "$(cd "$folder" && find . -printf '%P\n' | sort | tr '\n' ' ')" = \
  " LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt zenthra.exe "
check "zenthra.exe is stripped (no symbol table)" \
  bash -c "! x86_64-w64-mingw32-objdump -t '$folder/zenthra.exe' | grep -q '\\.text'"
# Each library has a section: its name, version and source on the line below a rule.
for lib in libcurl libzip zlib StormLib bzip2 MinGW-w64; do
  check "THIRD-PARTY-NOTICES.txt has a section for $lib" \
    bash -c "tr -d '\r' <'$folder/THIRD-PARTY-NOTICES.txt' | grep -A1 '^=====' | grep -q '^$lib'"
done

export WINEPREFIX=${WINEPREFIX:-$work/wineprefix} WINEDEBUG=-all
wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot --init </dev/null >/dev/null 2>&1
fi
/usr/lib/wine/wineserver -w

status=0
(cd "$folder" && "$wine" zenthra.exe --bogus </dev/null >"$work/bad.out" 2>&1) || status=$?
tr -d '\r' <"$work/bad.out" >"$work/bad.txt"
check "a bad argument: exit 2 (was $status)" test "$status" -eq 2
check "a bad argument: the usage text" grep -qxF "$usage_line" "$work/bad.txt"

# Everything below the folder of the program and in Wine's drive C: (the user's profile
# holds the temporary folder), but not the output folder: the run may add nothing there.
state() {
  (cd "$folder" && find . -path ./out -prune -o -print | sort)
  (cd "$WINEPREFIX/drive_c" && find . | sort)
}
before=$(state)
status=0
(cd "$folder" && unshare -n "$wine" zenthra.exe client 5.4.8 --yes out </dev/null \
  >"$work/run.out" 2>&1) || status=$?
/usr/lib/wine/wineserver -w
tr -d '\r' <"$work/run.out" >"$work/run.txt"
sed 's/^/  | /' "$work/run.txt"
check "no network: exit 1 (was $status)" test "$status" -eq 1
check "no network: exactly one ERROR line" test "$(grep -c '^ERROR: ' "$work/run.txt")" -eq 1
check "no network: the ERROR line is the last line" bash -c "tail -n1 '$work/run.txt' | grep -q '^ERROR: '"
after=$(state)
check "no network: nothing created outside the output folder" test "$after" = "$before"
[ "$after" = "$before" ] || diff <(echo "$before") <(echo "$after") | sed 's/^/  /' || true

echo "== Debian package: lintian, hardening, manual page"
bash "$root/scripts/setup.sh" lintian binutils man-db >/dev/null
lintian "$deb" >"$work/lintian.log" 2>&1 || true
sed 's/^/  | /' "$work/lintian.log"
check "lintian: no error, no warning" bash -c "! grep -Eq '^[EW]: ' '$work/lintian.log'"
dpkg-deb -x "$deb" "$work/deb"
program=$work/deb/usr/bin/zenthra
check "usr/bin/zenthra: PIE" bash -c "readelf -h '$program' | grep -q 'Type: *DYN'"
check "usr/bin/zenthra: read-only relocations (RELRO)" bash -c "readelf -lW '$program' | grep -q GNU_RELRO"
check "usr/bin/zenthra: bound at start (-z now)" bash -c "readelf -dW '$program' | grep -Eq 'BIND_NOW|FLAGS_1.* NOW'"
check "usr/bin/zenthra: fortified functions (_FORTIFY_SOURCE)" bash -c "readelf -sW --dyn-syms '$program' | grep -q '__[a-z]*_chk@'"
check "usr/bin/zenthra: stack protector" bash -c "readelf -sW --dyn-syms '$program' | grep -q '__stack_chk_fail@'"
manual=$work/deb/usr/share/man/man1/zenthra.1.gz
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" >"$work/man.txt" 2>"$work/man.err" || true
check "usr/share/man/man1/zenthra.1.gz renders without a warning" \
  bash -c "[ -s '$work/man.txt' ] && [ ! -s '$work/man.err' ]"
[ ! -s "$work/man.err" ] || sed 's/^/  | /' "$work/man.err"
# Every option of the usage text, as the program prints it, has its own entry.
"$program" --bogus >"$work/usage.txt" 2>&1 || true
options=$(sed -n 's/^  \(--[a-z-]*\).*/\1/p' "$work/usage.txt")
check "the usage text names options (${options//$'\n'/ })" test -n "$options"
for option in $options; do
  check "the manual page has an entry for $option" grep -Eq "^ {7}$option( |\$)" "$work/man.txt"
done

if ((debian)); then
  echo "== Debian package, in a minimal Debian 12"
  chroot=$work/debian
  debian_root_make "$chroot"
  mount -t proc proc "$chroot/proc"
  in_chroot() { in_debian_root "$chroot" "$@"; }
  check "no compiler, CMake or libcurl before the install" \
    in_chroot sh -c '! command -v cc && ! command -v c++ && ! command -v cmake && ! dpkg -s libcurl4 >/dev/null 2>&1'
  cp "$deb" "$chroot/tmp/"
  in_chroot apt-get update -qq >"$work/apt.log" 2>&1
  check "apt-get install ./${deb##*/}" \
    in_chroot sh -c "cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./${deb##*/} >>/tmp/apt.log 2>&1"
  check "its dependencies came along (libcurl4, libzip4)" \
    in_chroot sh -c 'dpkg -s libcurl4 libzip4 >/dev/null'
  check "/usr/share/doc/zenthra/copyright is in Debian's format" \
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$chroot/usr/share/doc/zenthra/copyright"
  status=0
  in_chroot zenthra --bogus >"$work/deb.txt" 2>&1 </dev/null || status=$?
  check "zenthra --bogus: exit 2 (was $status)" test "$status" -eq 2
  check "zenthra --bogus: the usage text" grep -qxF "$usage_line" "$work/deb.txt"
  if ((failures)); then cat "$chroot/tmp/apt.log" "$work/apt.log" "$work/deb.txt"; fi
fi

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
