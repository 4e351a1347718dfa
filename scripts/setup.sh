#!/usr/bin/env bash
# Installs everything the project needs on a Debian 12 machine (run as root; safe to run again).
# Extra suites are added on the mirror (or proxy) of the machine's own Debian source, with its
# keyring; the files below are the only ones it writes to apt's configuration.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive
here=$(cd "$(dirname "$0")" && pwd)
sources=/etc/apt/sources.list.d/velmor-extra.sources
pins=/etc/apt/preferences.d/velmor-extra

debian=$(bash "$here/debian_source.sh" /etc/apt "$(basename "$sources")")
read -r uri release keyring <<<"$debian"

# Debian 13 carries Fast DDS 3.1 / Fast CDR 2: on Debian 12 it is pinned low so nothing else
# upgrades from it. Debian 11 and 13 also carry numpy builds for Python 3.9 and 3.13, unpacked
# (never installed) by the kinematics load checks; Debian 11 is pinned at 1.
declare -A priority=([trixie]=100 [bullseye]=1)
stanzas=()
pin_entries=()
for suite in trixie bullseye; do
  [ "$suite" != "$release" ] || continue
  stanzas+=("Types: deb
URIs: $uri
Suites: $suite
Components: main${keyring:+
Signed-By: $keyring}")
  pin_entries+=("Package: *
Pin: release n=$suite
Pin-Priority: ${priority[$suite]}")
done
if [ "$release" != trixie ]; then
  pin_entries+=("Package: python3-numpy python3-numpy-dev
Pin: release n=trixie
Pin-Priority: 1")
fi

# Writes the entries, separated by blank lines, unless the file holds them already.
write_entries() {
  local file=$1 text
  shift
  text=$(printf '%s\n\n' "$@")
  if [ ! -f "$file" ] || [ "$(cat "$file")" != "$text" ]; then
    printf '%s\n' "$text" >"$file"
  fi
}
write_entries "$sources" "${stanzas[@]}"
write_entries "$pins" "${pin_entries[@]}"

stamp=/var/lib/apt/velmor-updated
if [ ! -f "$stamp" ] || [ "$sources" -nt "$stamp" ] || [ -n "$(find "$stamp" -mmin +720 2>/dev/null)" ]; then
  apt-get update -q
  touch "$stamp"
fi

apt-get install -y -q --no-install-recommends \
  build-essential cmake ninja-build pkg-config git \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libjsoncpp-dev pybind11-dev python3-dev python3-numpy python3-scipy python3-pytest \
  python3-torch \
  iproute2 util-linux socat clang libclang-rt-14-dev binutils
fastdds_suite=()
[ "$release" = trixie ] || fastdds_suite=(-t trixie)
apt-get install -y -q --no-install-recommends "${fastdds_suite[@]}" libfastdds-dev libfastcdr-dev

# numpy for Python 3.9 (Debian 11) and 3.13 (Debian 13), unpacked into a private folder for
# the kinematics module's load checks; never installed over Debian 12's numpy. pytest on 3.9
# needs the two back-ports below.
apt-get install -y -q --no-install-recommends python3-exceptiongroup python3-tomli
foreign_numpy=/opt/velmor/foreign-numpy
for suite in bullseye trixie; do
  if [ ! -d "$foreign_numpy/$suite/usr/lib/python3/dist-packages/numpy" ]; then
    download=$(mktemp -d)
    chmod 755 "$download"
    (cd "$download" && apt-get download -q "python3-numpy/$suite")
    mkdir -p "$foreign_numpy/$suite"
    dpkg-deb -x "$download"/python3-numpy_*.deb "$foreign_numpy/$suite"
    rm -rf "$download"
  fi
done
