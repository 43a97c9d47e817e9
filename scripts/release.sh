#!/usr/bin/env bash
# Makes the release packages from a clean checkout, into dist/:
#
#   bash scripts/release.sh <folder of dependency tarballs>
#
#   zenthra-<version>-windows-x86_64.zip  zenthra.exe (stripped), README.txt, LICENSE.txt,
#                                         THIRD-PARTY-NOTICES.txt
#   zenthra_<version>_amd64.deb           /usr/bin/zenthra (with Debian's hardening flags),
#                                         its manual page, copyright file and changelog
#   SHA256SUMS                            over the packages in dist/
#
# <version> is the project version in CMakeLists.txt. The folder is the one of
# scripts/windows.sh, which builds zenthra.exe (its tarballs checked by SHA-256); the
# Linux program is built with Debian's libcurl and libzip. Builds of the same commit are
# the same byte for byte wherever they run: every time stamp is the commit's
# (SOURCE_DATE_EPOCH), the build folders are mapped out of the binaries, the PE header
# carries no link time, and the archives list their entries sorted, with fixed modes
# and owners.
#
# It refuses, with one line, before anything reaches dist/ and before it installs
# anything, a work tree with uncommitted changes, a missing or wrong tarball, a version
# that dist/ already has, and a ZENTHRA_RELEASE_WIN_DEPS folder without such a build.
#
# Variables: ZENTHRA_RELEASE_BUILD_DIR (default build-dist; emptied first),
# ZENTHRA_DIST_DIR (default dist), ZENTHRA_RELEASE_WIN_DEPS: the deps folder of an
# earlier scripts/windows.sh build (e.g. build-win/deps) whose static libcurl and libzip
# are taken instead of building them again (they carry no paths or times).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZENTHRA_RELEASE_BUILD_DIR:-$root/build-dist}
dist=${ZENTHRA_DIST_DIR:-$root/dist}

refuse() {
  echo "release.sh: $*" >&2
  exit 1
}

deps_dir=${1:-${ZENTHRA_DEPS_DIR:-}}
[ -n "$deps_dir" ] && [ -d "$deps_dir" ] ||
  refuse "name the folder of dependency tarballs (run scripts/windows.sh without arguments for the list)"
deps_dir=$(cd "$deps_dir" && pwd)

[ -z "$(git -C "$root" status --porcelain)" ] ||
  refuse "the work tree has uncommitted changes: a release is made from a commit"

version=$(sed -n 's/^project(zenthra VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || refuse "no project version in CMakeLists.txt"
zip_name=zenthra-$version-windows-x86_64.zip
deb_name=zenthra_${version}_amd64.deb
for name in "$zip_name" "$deb_name"; do
  [ ! -e "$dist/$name" ] ||
    refuse "dist/ already has $name: raise the version in CMakeLists.txt, or remove the packages of $version"
done
win_deps=${ZENTHRA_RELEASE_WIN_DEPS:-}
if [ -n "$win_deps" ]; then
  [ -d "$win_deps/prefix" ] && compgen -G "$win_deps/*.done" >/dev/null ||
    refuse "ZENTHRA_RELEASE_WIN_DEPS=$win_deps holds no build of scripts/windows.sh's dependencies (prefix/, *.done)"
  win_deps=$(cd "$win_deps" && pwd)
fi
# The tarballs (windows.sh prints the refusal); only then is anything installed.
bash "$root/scripts/windows.sh" --check "$deps_dir"

export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
export TZ=UTC LC_ALL=C.UTF-8  # C.UTF-8: CPack names non-ASCII folders only in a UTF-8 locale
umask 022
bash "$root/scripts/setup.sh" zip dpkg-dev fakeroot

rm -rf "$build"
mkdir -p "$build"
# Source and build folders leave the binaries (debug info, __FILE__): the same commit
# built anywhere gives the same bytes. The build folder is mapped last, so that it wins
# where it lies inside the repository. A CMake list, one compiler argument per map
# (cmake/ZenthraPrefixMaps.cmake), so that folders with spaces survive.
export ZENTHRA_PREFIX_MAPS="$root=.;$build=build"

# --- zenthra.exe: scripts/windows.sh, without its tests -----------------------------
if [ -n "$win_deps" ]; then
  mkdir -p "$build/win/deps"
  cp -a "$win_deps/prefix" "$build/win/deps/"
  cp "$win_deps"/*.done "$build/win/deps/"
fi
echo "== release: zenthra.exe"
LDFLAGS=-Wl,--no-insert-timestamp \
  ZENTHRA_WIN_BUILD_DIR="$build/win" ZENTHRA_WIN_TESTS=0 \
  bash "$root/scripts/windows.sh" "$deps_dir" -DZENTHRA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release

# --- The Debian package: CPack ---------------------------------------------------------
echo "== release: the Debian package"
# Debian's hardening flags, as its own packages of such programs get them (fortified
# functions, read-only relocations, immediate binding; PIE and the stack protector too).
# The folder maps above stand for dpkg-buildflags' own (which name the current folder in
# a flags string); the build type's -O3 follows its -O2.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath"
cppflags=$(dpkg-buildflags --get CPPFLAGS)
CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
  cmake -S "$root" -B "$build/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZENTHRA_WERROR=ON -DZENTHRA_TESTS=OFF -DZENTHRA_BENCH=OFF \
  "-DZENTHRA_PREFIX_MAPS=$ZENTHRA_PREFIX_MAPS" >"$build/linux-configure.log"
cmake --build "$build/linux"
(cd "$build/linux" && cpack -B "$build/deb") >"$build/cpack.log"
[ -f "$build/deb/$deb_name" ] || refuse "CPack made no $deb_name (see $build/cpack.log)"

# --- The Windows zip ---------------------------------------------------------------------
echo "== release: the Windows zip"
bash "$root/scripts/release_notices.sh" "$deps_dir" >"$build/THIRD-PARTY-NOTICES.txt"
pkg=$build/zip
mkdir -p "$pkg"
x86_64-w64-mingw32-strip -o "$pkg/zenthra.exe" "$build/win/zenthra.exe"
# Windows line ends for the texts.
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
sed "s/@VERSION@/$version/" "$root/packaging/README.txt.in" >"$build/README.txt"
crlf "$build/README.txt" "$pkg/README.txt"
crlf "$root/LICENSE" "$pkg/LICENSE.txt"
crlf "$build/THIRD-PARTY-NOTICES.txt" "$pkg/THIRD-PARTY-NOTICES.txt"
chmod 644 "$pkg"/*
chmod 755 "$pkg/zenthra.exe"
touch -d "@$SOURCE_DATE_EPOCH" "$pkg"/*
# Sorted names, no extra fields (owners, extra times), no folder entries.
(cd "$pkg" && find . -type f -printf '%P\n' | sort | zip -q -X -D -9 "$build/$zip_name" -@)

# --- Into dist/: whole files only --------------------------------------------------------
mkdir -p "$dist"
trap 'rm -f "$dist"/.*.part' EXIT
for file in "$build/$zip_name" "$build/deb/$deb_name"; do
  cp "$file" "$dist/.$(basename "$file").part"
done
for name in "$zip_name" "$deb_name"; do
  mv "$dist/.$name.part" "$dist/$name"
done
(cd "$dist" && find . -maxdepth 1 -type f \( -name 'zenthra-*.zip' -o -name 'zenthra_*.deb' \) \
  -printf '%P\n' | sort | xargs sha256sum >.SHA256SUMS.part && mv .SHA256SUMS.part SHA256SUMS)
echo "== release: $version"
(cd "$dist" && ls -l "$zip_name" "$deb_name" SHA256SUMS && cat SHA256SUMS)
