#!/usr/bin/env bash
# Sets up, builds and runs Zenthra with the given arguments, e.g.
#   bash scripts/run.sh client 5.4.8 --region NA WoW-5.4.8
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" >&2
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZENTHRA_TESTS=OFF -DZENTHRA_BENCH=OFF >&2
cmake --build "$root/build-release" --target zenthra >&2
exec "$root/build-release/zenthra" "$@"
