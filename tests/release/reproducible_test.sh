#!/usr/bin/env bash
# Builds the release of HEAD twice, from two clones in two different folders (of
# different path lengths, the second with a space and a non-ASCII letter, as a
# developer's "~/My Projects" may have), each with its own build of the dependencies,
# and compares the packages byte for byte:
#
#   bash tests/release/reproducible_test.sh <folder of dependency tarballs> [work folder]
#
# Takes about twice as long as scripts/release.sh (twenty minutes or more on two cores),
# so CI does not run it. The work folder (default: a temporary one, removed at the end)
# keeps both builds when given, for a closer look at a difference (e.g. with cmp -l, or
# unpacked: unzip, ar x, dpkg-deb -R). ZENTHRA_RELEASE_WIN_DEPS, when set, reaches both
# builds: then they share one build of the Windows libraries, and only Zenthra's own
# objects are compared.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
deps=$(cd "$1" && pwd)
if [ -n "${2:-}" ]; then
  work=$2
  mkdir -p "$work"
  work=$(cd "$work" && pwd)
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

declare -A folder=([one]="$work/a/zenthra" [two]="$work/My Prøjects/second build/zenthra")
for build in one two; do
  rm -rf "${folder[$build]}"
  git clone -q "$root" "${folder[$build]}"
  echo "== build $build in ${folder[$build]}"
  (cd "${folder[$build]}" && bash scripts/release.sh "$deps" >"$work/$build.log" 2>&1) ||
    { tail -n 30 "$work/$build.log"; exit 1; }
  (cd "${folder[$build]}/dist" && cat SHA256SUMS)
done

if cmp "${folder[one]}/dist/SHA256SUMS" "${folder[two]}/dist/SHA256SUMS" &&
   diff -r "${folder[one]}/dist" "${folder[two]}/dist" >/dev/null; then
  echo "reproducible: both builds made the same packages"
else
  echo "NOT reproducible: the packages differ"
  exit 1
fi
