#!/usr/bin/env bash
# scripts/release.sh refuses bad input with one line on standard error, dist/ stays as
# it was, and nothing is installed: a work tree with uncommitted changes, a missing folder
# of tarballs, a missing or wrong tarball, a version whose packages dist/ already has, a
# reused Windows dependency build (ZENTHRA_RELEASE_WIN_DEPS) that is none.
# Each case runs on a fresh clone of the repository's HEAD, with apt-get, dpkg and sudo
# replaced by stand-ins that record any call (scripts/setup.sh asks dpkg-query first).
# Run by ctest (release_refusals).
#
#   bash tests/release/refusals_test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^project(zenthra VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$root/CMakeLists.txt")
failures=0

# Stand-ins for the package tools, first on PATH: each records its call and fails.
mkdir -p "$work/stubs"
for tool in apt apt-get dpkg dpkg-query sudo; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$tool" "$work/package-calls" >"$work/stubs/$tool"
  chmod +x "$work/stubs/$tool"
done

# A folder of tarballs with the given curl tarball content ("" = none) and no libzip.
fake_deps() {
  local dir=$work/deps-$1
  mkdir -p "$dir"
  if [ -n "$2" ]; then printf '%s' "$2" >"$dir/curl-8.21.0.tar.gz"; fi
  echo "$dir"
}

# Every name and content below a folder.
snapshot() { (cd "$1" && find . | sort && find . -type f -exec sha256sum {} + | sort); }

# name | preparation of the clone ($repo, $dist) | deps folder | expected line (regex)
run_case() {
  local name=$1 prepare=$2 deps=$3 expected=$4
  local repo=$work/$name/repo dist=$work/$name/dist
  git clone -q "$root" "$repo"
  mkdir -p "$dist"
  eval "$prepare"
  local before
  before=$(snapshot "$dist")
  local status=0
  rm -f "$work/package-calls"
  PATH=$work/stubs:$PATH ZENTHRA_RELEASE_WIN_DEPS=${win_deps:-} \
    ZENTHRA_RELEASE_BUILD_DIR=$work/$name/build ZENTHRA_DIST_DIR=$dist \
    bash "$repo/scripts/release.sh" "$deps" >"$work/$name/out" 2>"$work/$name/err" </dev/null ||
    status=$?
  local problems=()
  [ "$status" -ne 0 ] || problems+=("exit status 0")
  [ "$(wc -l <"$work/$name/err")" -eq 1 ] || problems+=("not one line on standard error")
  grep -Eq "$expected" "$work/$name/err" || problems+=("no line matching: $expected")
  [ "$(snapshot "$dist")" = "$before" ] ||
    problems+=("dist/ changed")
  [ ! -e "$work/package-calls" ] ||
    problems+=("called the package tools $(wc -l <"$work/package-calls") times, first: $(head -n1 "$work/package-calls")")
  if ((${#problems[@]})); then
    failures=$((failures + 1))
    echo "FAIL $name: $(IFS=';'; echo "${problems[*]}")"
    sed 's/^/  stderr: /' "$work/$name/err"
  else
    echo "ok   $name: $(cat "$work/$name/err")"
  fi
}

run_case uncommitted 'echo change >>"$repo/README.md"' "$(fake_deps uncommitted '')" \
  '^release\.sh: the work tree has uncommitted changes'
run_case untracked 'touch "$repo/stray.txt"' "$(fake_deps untracked '')" \
  '^release\.sh: the work tree has uncommitted changes'
run_case no-deps-folder ':' "$work/nowhere" \
  '^release\.sh: name the folder of dependency tarballs'
run_case missing-tarball ':' "$(fake_deps missing '')" \
  '^windows\.sh: .*/curl-8\.21\.0\.tar\.gz is missing or not the expected release$'
run_case wrong-tarball ':' "$(fake_deps wrong 'not the curl release')" \
  '^windows\.sh: .*/curl-8\.21\.0\.tar\.gz is missing or not the expected release$'
run_case version-in-dist 'echo old >"$dist/zenthra_${version}_amd64.deb"' "$(fake_deps in-dist '')" \
  "^release\\.sh: dist/ already has zenthra_${version//./\\.}_amd64\\.deb"
run_case zip-in-dist 'echo old >"$dist/zenthra-${version}-windows-x86_64.zip"' "$(fake_deps zip '')" \
  "^release\\.sh: dist/ already has zenthra-${version//./\\.}-windows-x86_64\\.zip"
win_deps=$work/not-a-deps-build run_case empty-win-deps 'mkdir -p "$win_deps"' "$(fake_deps win '')" \
  '^release\.sh: ZENTHRA_RELEASE_WIN_DEPS=.* holds no build of'

if ((failures)); then
  echo "$failures case(s) failed"
  exit 1
fi
