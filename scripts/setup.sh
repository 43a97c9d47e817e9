#!/usr/bin/env bash
# Installs what Zenthra needs to build, test and benchmark on Debian 12, and any further
# Debian packages named as arguments (scripts/windows.sh names its cross tools); with
# --run first, only what building and running the program needs (scripts/run.sh); with
# --only first, just the packages named after it (tests/release/debian_root.sh names
# debootstrap). Only packages that are missing are installed; run as root (or with sudo).
set -euo pipefail

# Building and running the program: compiler, build tools, and the libraries it links.
run_packages=(
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev libzip-dev zlib1g-dev libbz2-dev
)

case "${1:-}" in
  --only)
    shift
    packages=("$@")
    ;;
  --run)
    shift
    packages=("${run_packages[@]}" "$@")
    ;;
  *)
    packages=(
      "${run_packages[@]}"
      libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
      clang libclang-rt-14-dev
      curl nginx-light tmux git
      # loop-mounted ext2/ext4 images for the failing-disk and thin-disk tests
      e2fsprogs mount
      # the real tools whose files the interop tests (tests/interop) read
      smpq bsdiff bzip2 zip p7zip-full mktorrent transmission-cli
      "$@"
    )
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# apt and dpkg talk on standard error even when all goes well (debconf's notes, for one):
# their output goes to standard output, and standard error gets one line if they fail.
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "setup: installing ${missing[*]}"
  status=0
  { "${sudo_cmd[@]}" apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"; } 2>&1 || status=$?
  if ((status)); then
    echo "setup: installing ${missing[*]} failed (apt-get exit $status; its output is above)" >&2
    exit 1
  fi
fi
