#!/usr/bin/env bash
# Makes a pristine Debian 12 or 13 root in a folder of its own with debootstrap, from the mirror
# and keyring of this machine's Debian source, its apt configured as a Debian machine's is:
# main, -updates and -security in one deb822 file with Signed-By. With a package list (one name
# a line, such as ../shared/machine/debian12-packages.txt), the names of it that the release
# carries are installed too, without recommends and with no service started in the root, so
# the root stands for a machine as it comes rather than a pristine one.
# Usage: tools/debian_root.sh 12|13 <folder> [package-list]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case ${1:-} in
  12) suite=bookworm ;;
  13) suite=trixie ;;
  *) echo "usage: tools/debian_root.sh 12|13 <folder> [package-list]" >&2; exit 2 ;;
esac
root=${2:?usage: tools/debian_root.sh 12|13 <folder> [package-list]}
list=${3:-}
[ ! -e "$root" ] || { echo "debian_root.sh: $root exists; give a new folder" >&2; exit 1; }
read -r uri _ keyring < <(bash "$here/../scripts/debian_source.sh")
read -r security_uri _ security_keyring < <(bash "$here/../scripts/debian_source.sh" --security)
keyring=${keyring:-/usr/share/keyrings/debian-archive-keyring.gpg}
security_keyring=${security_keyring:-$keyring}

/usr/sbin/debootstrap --keyring="$keyring" "$suite" "$root" "$uri" >"$root.debootstrap.log" 2>&1 || {
  tail -n 5 "$root.debootstrap.log" >&2
  exit 1
}
rm -f "$root/etc/apt/sources.list"
cat >"$root/etc/apt/sources.list.d/debian.sources" <<SOURCES
Types: deb
URIs: $uri
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $security_uri
Suites: $suite-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
bash "$here/in_root.sh" "$root" apt-get update -q >/dev/null

if [ -n "$list" ]; then
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  bash "$here/in_root.sh" "$root" apt-cache pkgnames | sort -u >"$root.carried"
  names=$(sort -u "$list" | comm -12 - "$root.carried")
  echo "debian_root.sh: installing $(wc -l <<<"$names") of the $(sort -u "$list" | wc -l) listed packages" \
    "(log: $root.packages.log)"
  # shellcheck disable=SC2086 # one word per package name
  bash "$here/in_root.sh" "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    --no-install-recommends $names >"$root.packages.log" 2>&1 || {
    tail -n 5 "$root.packages.log" >&2
    exit 1
  }
  rm -f "$root.carried"
fi
