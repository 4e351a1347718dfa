#!/usr/bin/env bash
# Installs everything the project needs on a Debian 12 machine (run as root; safe to run again).
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive

# Debian 13 carries Fast DDS 3.1 / Fast CDR 2. Pin it low so nothing else upgrades from it.
# Debian 11 and 13 also carry numpy builds for Python 3.9 and 3.13, unpacked (never installed)
# by the kinematics load checks; pin those at 1.
sources=/etc/apt/sources.list.d/velmor-extra.sources
if [ ! -f "$sources" ]; then
  cat >"$sources" <<'SRC'
Types: deb
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian
Suites: bullseye
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
fi
cat >/etc/apt/preferences.d/velmor-extra <<'PIN'
Package: *
Pin: release n=trixie
Pin-Priority: 100

Package: *
Pin: release n=bullseye
Pin-Priority: 1

Package: python3-numpy python3-numpy-dev
Pin: release n=trixie
Pin-Priority: 1
PIN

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
apt-get install -y -q --no-install-recommends -t trixie libfastdds-dev libfastcdr-dev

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
