#!/usr/bin/env bash
# Sets up, builds and runs Zenthra with the given arguments, e.g.
#   bash scripts/run.sh client 5.4.8 --region NA WoW-5.4.8
# Installs only what building and running need (scripts/setup.sh --run). What the setup
# and the build print goes to build-release/build.log; one line says so, and the
# program's own output follows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"
log="$build/build.log"
mkdir -p "$build"
echo "zenthra: setting up and building (its output is in $log)" >&2
if ! {
  bash "$root/scripts/setup.sh" --run &&
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZENTHRA_TESTS=OFF -DZENTHRA_BENCH=OFF &&
    cmake --build "$build" --target zenthra
} >"$log" 2>&1; then
  echo "zenthra: the setup or build failed; the end of $log says why:" >&2
  tail -n 15 "$log" >&2
  exit 1
fi
exec "$build/zenthra" "$@"
