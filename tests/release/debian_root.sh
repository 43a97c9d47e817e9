# A minimal Debian 12 in a folder (debootstrap's minbase: no compiler, no apt-utils, no
# git), for the tests that need a machine as fresh as a new one. Sourced, with $root set
# to the repository:
#
#   debian_root_make <folder>     the base system, with this machine's package sources and
#                                 resolver. The first call runs debootstrap (installed
#                                 first where missing; a download of some minutes) and
#                                 keeps the result in
#                                 build-debian/bookworm-minbase.tar.gz for the next ones.
#   debian_root_mount <folder>    /proc, /sys, /dev (with /dev/pts and a /dev/shm of its own)
#   debian_root_release <folder>  ends the processes still running in it and unmounts what
#                                 debian_root_mount mounted; fails while anything stays mounted
#                                 (the folder may then not be removed: /dev is the machine's).
#   in_debian_root <folder> <command...>   as root, with a clean environment

debian_root_make() {
  local dir=$1 cache=$root/build-debian/bookworm-minbase.tar.gz
  mkdir -p "$dir"
  if [ ! -f "$cache" ]; then
    local mirror
    mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)
    echo "   debootstrap from ${mirror:=http://deb.debian.org/debian} (kept in $cache)"
    command -v debootstrap >/dev/null || bash "$root/scripts/setup.sh" --only debootstrap
    debootstrap --variant=minbase bookworm "$dir" "$mirror" >"$dir.debootstrap.log" 2>&1 ||
      { tail -n 20 "$dir.debootstrap.log"; return 1; }
    mkdir -p "${cache%/*}"
    tar -C "$dir" -czf "$cache.part" . && mv "$cache.part" "$cache"
  else
    tar -C "$dir" -xzf "$cache"
  fi
  # The package sources of this machine (updates and security included), as a new machine
  # set up from the same place would have them.
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    : >"$dir/etc/apt/sources.list"
    cp /etc/apt/sources.list.d/debian.sources "$dir/etc/apt/sources.list.d/"
  fi
  cp /etc/resolv.conf "$dir/etc/resolv.conf"
}

debian_root_mount() {
  local dir=$1
  mount -t proc proc "$dir/proc"
  mount -t sysfs sysfs "$dir/sys"
  mount --bind /dev "$dir/dev"
  mount -t devpts -o newinstance,ptmxmode=0666 devpts "$dir/dev/pts"
  mount -t tmpfs -o mode=1777 tmpfs "$dir/dev/shm"
}

debian_root_release() {
  local dir
  dir=$(cd "$1" && pwd -P)
  local pid
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$dir" ] && kill -KILL "$pid" 2>/dev/null
  done
  sleep 1
  local point
  for point in dev/shm dev/pts dev sys proc; do
    if mountpoint -q "$dir/$point"; then umount "$dir/$point" || umount -l "$dir/$point"; fi
  done
  ! grep -qF " $dir/" /proc/mounts
}

in_debian_root() {
  local dir=$1
  shift
  chroot "$dir" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root "$@"
}
