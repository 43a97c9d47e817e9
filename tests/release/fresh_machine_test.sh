#!/usr/bin/env bash
# The README's two commands on a machine as fresh as a new one: a clone of HEAD in a
# minimal Debian 12 (tests/release/debian_root.sh: debootstrap's minbase, this machine's
# package sources, no build tools, no Windows toolchain). First `bash scripts/run.sh`
# must install only what running needs and print one line before the program's own;
# then `bash scripts/test.sh` runs as root from a clean environment and must install all
# it needs and pass. Its
# installing step, scripts/setup.sh, runs first on its own: on a machine that lacks
# everything it must leave standard error empty (apt's and debconf's notes go to
# standard output), so that a caller's refusal can be one line.
#
#   bash tests/release/fresh_machine_test.sh [work folder]
#
# Run as root. Takes as long as a first setup and full build on two cores plus the suite
# (half an hour or more), so CI does not run it. The work folder (default: a temporary one,
# removed at the end) keeps the root and its build when given. Its logs: <work>/<step>.out and .err.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/release/debian_root.sh"
if [ -n "${1:-}" ]; then
  work=$1
  keep=1
else
  work=$(mktemp -d)
  keep=0
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
machine=$work/debian
cleanup() {
  if debian_root_release "$machine" && ((!keep)); then
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT

# there <name> <command>: runs command in the clone there, as root from a clean
# environment, with its output in $work/<name>.out and .err; sets status, prints the time.
there() {
  local name=$1 start=$SECONDS
  shift
  status=0
  in_debian_root "$machine" bash -c "cd /root/zenthra && $*" \
    >"$work/$name.out" 2>"$work/$name.err" </dev/null || status=$?
  echo "   took $((SECONDS - start)) s, exit $status"
}

echo "== a minimal Debian 12 in $machine"
rm -rf --one-file-system "$machine"
debian_root_make "$machine"
git clone -q "$root" "$machine/root/zenthra"
debian_root_mount "$machine"

# The README's run command first, as a player would meet it: it installs only what
# building and running need, keeps the build's output in its log, says so in one line,
# and then the program speaks (here: an unknown version, exit 1).
echo "== bash scripts/run.sh there"
there run bash scripts/run.sh client 9.9.9 out
expected_err="zenthra: setting up and building (its output is in /root/zenthra/build-release/build.log)"
if [ "$status" -ne 1 ] || [ "$(cat "$work/run.err")" != "$expected_err" ] ||
  [ "$(cat "$work/run.out")" != "ERROR: unknown version '9.9.9'" ]; then
  echo "FAIL: run.sh on a fresh machine: exit $status; standard error, then output:"
  sed 's/^/  | /' "$work/run.err" "$work/run.out"
  exit 1
fi
for test_only in tmux nginx-light smpq libgtest-dev; do
  if in_debian_root "$machine" dpkg-query -W -f='${Status}' "$test_only" 2>/dev/null |
    grep -q 'install ok installed'; then
    echo "FAIL: run.sh installed $test_only, which only the tests need"
    exit 1
  fi
done

echo "== bash scripts/setup.sh there (log: $work/setup.out)"
there setup bash scripts/setup.sh
if [ "$status" -ne 0 ] || [ -s "$work/setup.err" ]; then
  echo "FAIL: setup.sh on a fresh machine: exit $status, standard error:"
  sed 's/^/  | /' "$work/setup.err"
  exit 1
fi

echo "== bash scripts/test.sh there (log: $work/test.out)"
there test bash scripts/test.sh
grep -E '^[0-9]+% tests passed|^The following tests FAILED|^\s+[0-9]+ - ' "$work/test.out" || true
if [ -s "$work/test.err" ]; then
  echo "its standard error (CMake's and the compiler's notes):"
  sed 's/^/  | /' "$work/test.err"
fi
[ "$status" -eq 0 ] || { tail -n 40 "$work/test.out"; exit 1; }
echo "the test command passed on a fresh machine"
