#!/usr/bin/env bash
# Makes a pristine Debian 12 or 13 root in a folder of its own with debootstrap, from the mirror
# and keyring of this machine's Debian source, its apt configured as a Debian machine's is:
# main, -updates and -security in one deb822 file with Signed-By.
# Usage: tools/debian_root.sh 12|13 <folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case ${1:-} in
  12) suite=bookworm ;;
  13) suite=trixie ;;
  *) echo "usage: tools/debian_root.sh 12|13 <folder>" >&2; exit 2 ;;
esac
root=${2:?usage: tools/debian_root.sh 12|13 <folder>}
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
