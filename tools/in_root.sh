#!/usr/bin/env bash
# Runs a command as root inside a Debian root folder, with /proc, /sys, /dev and /dev/pts
# mounted for the run and unmounted after it. Usage: tools/in_root.sh <folder> <command>...
set -euo pipefail
root=$(cd "${1:?usage: tools/in_root.sh <folder> <command>...}" && pwd)
shift
mounted=()
unmount() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" || umount -l "${mounted[i]}"; done
}
trap unmount EXIT
for point in proc sys dev dev/pts; do
  if ! mountpoint -q "$root/$point"; then
    case $point in
      proc) mount -t proc proc "$root/proc" ;;
      sys) mount -t sysfs sys "$root/sys" ;;
      dev) mount --bind /dev "$root/dev" ;;
      dev/pts) mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" ;;
    esac
    mounted+=("$root/$point")
  fi
done
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
status=0
chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" || status=$?
exit "$status"
