#!/usr/bin/env bash
# Cross-builds Zenthra for 64-bit Windows as one static zenthra.exe with Debian's
# MinGW-w64, then runs the Windows tests headless under Wine:
#
#   bash scripts/windows.sh <folder of dependency tarballs> [-DZENTHRA_...=... ...]
#   bash scripts/windows.sh --check <folder>   only checks the tarballs (scripts/release.sh)
#
# The folder (or ZENTHRA_DEPS_DIR) holds the release sources of libcurl, libzip and
# bzip2 (named below, checked by SHA-256); they are built once, as static libraries, into
# <build>/deps and reused from there, with curl.exe (the same release and options) as
# the Wine benchmark's peer. StormLib is the repository's own copy (its decompressors use
# that bzip2 and the zlib below, not the old copies in its sources), zlib is
# Debian's libz-mingw-w64-dev, GoogleTest is Debian's googletest sources. Extra
# arguments are CMake settings for both builds (e.g. -DZENTHRA_CDN_HOST=...).
#
# Variables: ZENTHRA_WIN_BUILD_DIR (default build-win), ZENTHRA_WIN_TESTS=0 to build only,
# ZENTHRA_PREFIX_MAPS: OLD=NEW folder maps (a CMake list, see cmake/ZenthraPrefixMaps.cmake)
# for every build here, the dependencies' included (scripts/release.sh sets it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZENTHRA_WIN_BUILD_DIR:-$root/build-win}
deps_dir=${ZENTHRA_DEPS_DIR:-}
check_only=0
if [ "${1:-}" = --check ]; then
  check_only=1
  shift
fi
if (($#)) && [[ $1 != -* ]]; then
  deps_dir=$1
  shift
fi

curl_tar=curl-8.21.0.tar.gz
curl_sha=2226a5cfbe5f81b56b4955ce90e4d77a5715249142ef786e6ab8f710f6b8a01e
libzip_tar=libzip-1.11.4.tar.gz
libzip_sha=82e9f2f2421f9d7c2466bbc3173cd09595a88ea37db0d559a9d0a2dc60dc722e
bzip2_tar=bzip2-1.0.8.tar.gz
bzip2_sha=0cf3db59edb8dacccddabca70028b5dc9fca6dd77b8204d1e583a95a5d1408e0

if [ -z "$deps_dir" ] || [ ! -d "$deps_dir" ]; then
  cat >&2 <<EOF
windows.sh: name the folder that holds these release sources (argument or ZENTHRA_DEPS_DIR):
  $curl_tar    (curl/curl, tag curl-8_21_0)     SHA-256 $curl_sha
  $libzip_tar  (nih-at/libzip, tag v1.11.4)     SHA-256 $libzip_sha
  $bzip2_tar   (bzip2, tag bzip2-1.0.8)         SHA-256 $bzip2_sha
EOF
  exit 2
fi
deps_dir=$(cd "$deps_dir" && pwd)

# The input first: nothing is installed or built for a missing or wrong tarball.
for pair in "$curl_tar:$curl_sha" "$libzip_tar:$libzip_sha" "$bzip2_tar:$bzip2_sha"; do
  file=${pair%%:*}
  echo "${pair#*:}  $deps_dir/$file" | sha256sum --check --status - 2>/dev/null ||
    { echo "windows.sh: $deps_dir/$file is missing or not the expected release" >&2; exit 1; }
done
((check_only)) && exit 0

# --- Tools: only what is missing ----------------------------------------------------
bash "$root/scripts/setup.sh" g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 googletest

toolchain=$root/cmake/mingw-w64-x86_64.cmake
prefix=$build/deps/prefix
mkdir -p "$build/deps"
# The folder maps: through the project's own setting for Zenthra, through a file included
# after each project() for the dependencies, and as compiler arguments for bzip2.
maps=()
dep_maps=()
map_flags=()
if [ -n "${ZENTHRA_PREFIX_MAPS:-}" ]; then
  maps=("-DZENTHRA_PREFIX_MAPS=$ZENTHRA_PREFIX_MAPS")
  dep_maps=("${maps[@]}" "-DCMAKE_PROJECT_INCLUDE=$root/cmake/ZenthraPrefixMaps.cmake")
  IFS=';' read -ra prefix_maps <<<"$ZENTHRA_PREFIX_MAPS"
  for m in "${prefix_maps[@]}"; do map_flags+=("-ffile-prefix-map=$m"); done
fi

# Builds one CMake project from a tarball into the prefix, once (a stamp marks it done).
build_dep() {
  local name=$1 tarball=$2
  shift 2
  local stamp=$build/deps/$name.done
  [ -f "$stamp" ] && return 0
  echo "== windows: building $name"
  rm -rf "$build/deps/$name-src" "$build/deps/$name-build"
  mkdir -p "$build/deps/$name-src"
  tar -xzf "$tarball" -C "$build/deps/$name-src" --strip-components=1
  cmake -S "$build/deps/$name-src" -B "$build/deps/$name-build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "${dep_maps[@]}" "$@" >"$build/deps/$name-configure.log"
  cmake --build "$build/deps/$name-build" >"$build/deps/$name-build.log"
  cmake --install "$build/deps/$name-build" >/dev/null
  touch "$stamp"
}

curl_options=(
  -DHTTP_ONLY=ON -DCURL_ENABLE_SSL=OFF -DBUILD_STATIC_LIBS=ON
  -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBSSH2=OFF
  -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_ZLIB=OFF
  -DBUILD_TESTING=OFF -DBUILD_EXAMPLES=OFF -DBUILD_LIBCURL_DOCS=OFF -DBUILD_MISC_DOCS=OFF
  -DENABLE_CURL_MANUAL=OFF -DCURL_USE_PKGCONFIG=OFF)
build_dep curl "$deps_dir/$curl_tar" -DBUILD_CURL_EXE=OFF "${curl_options[@]}"
# curl.exe, the Wine benchmark's peer: the same release and options in a build of its
# own (the library in the prefix stays the one above), only the tool kept.
if [ ! -f "$build/deps/curl-exe.done" ]; then
  echo "== windows: building curl.exe"
  rm -rf "$build/deps/curl-exe-build"
  cmake -S "$build/deps/curl-src" -B "$build/deps/curl-exe-build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_CURL_EXE=ON "${curl_options[@]}" "${dep_maps[@]}" >"$build/deps/curl-exe-configure.log"
  cmake --build "$build/deps/curl-exe-build" --target curl >"$build/deps/curl-exe-build.log"
  cp "$build/deps/curl-exe-build/src/curl.exe" "$build/deps/curl.exe"
  touch "$build/deps/curl-exe.done"
fi
build_dep libzip "$deps_dir/$libzip_tar" \
  -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_COMMONCRYPTO=OFF \
  -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_OSSFUZZ=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
# bzip2: the library is seven plain C files (the release's Makefile builds the tools as
# well, for the host), compiled as its Makefile compiles them into a static libbz2.a.
if [ ! -f "$build/deps/bzip2.done" ]; then
  echo "== windows: building bzip2"
  rm -rf "$build/deps/bzip2-src"
  mkdir -p "$build/deps/bzip2-src" "$prefix/include" "$prefix/lib"
  tar -xzf "$deps_dir/$bzip2_tar" -C "$build/deps/bzip2-src" --strip-components=1
  (
    cd "$build/deps/bzip2-src"
    for unit in blocksort huffman crctable randtable compress decompress bzlib; do
      x86_64-w64-mingw32-gcc-posix -O2 -D_FILE_OFFSET_BITS=64 "${map_flags[@]}" -c "$unit.c"
    done
    rm -f libbz2.a
    x86_64-w64-mingw32-ar rcsD libbz2.a blocksort.o huffman.o crctable.o randtable.o \
      compress.o decompress.o bzlib.o
  ) >"$build/deps/bzip2-build.log" 2>&1
  cp "$build/deps/bzip2-src/bzlib.h" "$prefix/include/"
  cp "$build/deps/bzip2-src/libbz2.a" "$prefix/lib/"
  touch "$build/deps/bzip2.done"
fi
if [ ! -f "$build/deps/googletest.done" ]; then
  echo "== windows: building googletest"
  cmake -S /usr/src/googletest -B "$build/deps/googletest-build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON "${dep_maps[@]}" \
    >"$build/deps/googletest-configure.log"
  cmake --build "$build/deps/googletest-build" >"$build/deps/googletest-build.log"
  cmake --install "$build/deps/googletest-build" >/dev/null
  touch "$build/deps/googletest.done"
fi

# --- zenthra.exe and the Windows test programs --------------------------------------
echo "== windows: building zenthra.exe"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTHRA_WERROR=ON -DZENTHRA_BENCH=OFF \
  -DCMAKE_PREFIX_PATH="$prefix" "${maps[@]}" "$@"
cmake --build "$build"
ls -l "$build/zenthra.exe"

[ "${ZENTHRA_WIN_TESTS:-1}" = 0 ] && exit 0

# --- Tests under Wine ----------------------------------------------------------------
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all
# Wine spells non-ASCII file names through the Unix locale: without a UTF-8 one (as
# under env -i, where LANG is unset) a name such as "Jörg" cannot be created. The same locale
# for every caller.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== windows: first start of Wine (prefix $WINEPREFIX)"
  start=$SECONDS
  "$wine" wineboot --init </dev/null >/dev/null 2>&1
  echo "   took $((SECONDS - start)) s"
fi
# One Wine server and its services for all the runs below: a Windows shell that waits
# on a pipe keeps them up (each program would otherwise start them anew); closing the
# pipe ends the shell, and the server ends by itself a minute later. The services keep
# the standard handles of the program that started them, so they are started here with
# none that anyone waits on; and the tests' output goes to a file, not a pipe.
/usr/lib/wine/wineserver -p60 || true  # 2: one is running already (e.g. after wineboot)
coproc keeper { "$wine" cmd.exe >/dev/null 2>&1; }
trap 'eval "exec ${keeper[1]}>&-"' EXIT
"$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1

echo "== windows: the tests built for Windows, under Wine"
status=0
"$wine" "$build/zenthra_tests.exe" </dev/null >"$build/zenthra_tests.log" 2>&1 || status=$?
tr -d '\r' <"$build/zenthra_tests.log" | grep -v -e '^\[ RUN' -e '^\[       OK' || true
if [ "$status" -ne 0 ]; then
  echo "windows.sh: the Windows tests failed (exit $status)" >&2
  exit 1
fi

echo "== windows: Linux-side tests of the Windows programs"
linux_build=${ZENTHRA_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTHRA_WERROR=ON \
  -DZENTHRA_WINDOWS_BUILD_DIR="$build" "$@"
cmake --build "$linux_build" --target zenthra_wine_tests
"$linux_build/zenthra_wine_tests"
