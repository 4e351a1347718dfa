#!/usr/bin/env bash
# Installs what the project needs on a Debian 12 or 13 machine (run as root; safe to run again):
# what building and running the bridge and its demo need, with --tests also the test stack.
# Debian 13 takes its own packages. Debian 12 takes Fast DDS 3.1 and Fast CDR 2 from Debian 13
# with what apt requires for them and the installed packages that could not stand beside them
# (scripts/debian13_plan.sh), and nothing else, removing no package: set-up names those
# packages and asks first (without a terminal only --yes goes on), adds Debian 13 and its
# security suite on the machine's own mirrors and keyrings, and pins the packages taken from
# Debian 13 to follow it while every other package stays Debian 12.
# Usage: scripts/setup.sh [--yes] [--tests]
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/private_apt.sh
. "$here/private_apt.sh"
# shellcheck source=scripts/debian13_plan.sh
. "$here/debian13_plan.sh"
yes=no
tests=no
for arg; do
  case $arg in
    --yes) yes=yes ;;
    --tests) tests=yes ;;
    *) echo "usage: scripts/setup.sh [--yes] [--tests]" >&2; exit 2 ;;
  esac
done

# The files set-up writes to apt's configuration, and those its earlier versions wrote.
own='velmor-*'
sources=/etc/apt/sources.list.d/velmor-debian13.sources
pins=/etc/apt/preferences.d/velmor-debian13
earlier=(/etc/apt/sources.list.d/velmor-extra.sources /etc/apt/preferences.d/velmor-extra)

debian=$(bash "$here/debian_source.sh" /etc/apt "$own")
read -r uri release keyring <<<"$debian"

declare -A clang_runtime=([bookworm]=libclang-rt-14-dev [trixie]=libclang-rt-19-dev)
fastdds=(libfastdds-dev libfastcdr-dev)
packages=(build-essential cmake ninja-build libjsoncpp-dev iproute2)
if [ "$tests" = yes ]; then
  # pytest on the Python 3.9 of the load checks needs the two back-ports at the end.
  packages+=(git libgtest-dev libgmock-dev libbenchmark-dev pybind11-dev
    python3-dev python3-numpy python3-scipy python3-pytest python3-torch
    socat clang "${clang_runtime[$release]}" binutils python3-exceptiongroup python3-tomli)
fi

# Writes the entries, separated by blank lines, unless the file holds them already; sets
# changed when it writes.
changed=no
write_entries() {
  local file=$1 text
  shift
  text=$(printf '%s\n\n' "$@")
  if [ ! -f "$file" ] || [ "$(cat "$file")" != "$text" ]; then
    printf '%s\n' "$text" >"$file"
    changed=yes
  fi
}
# A deb822 stanza of the main component: stanza URI SUITES [KEYRING].
stanza() {
  printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main%s' "$1" "$2" "${3:+
Signed-By: $3}"
}
pin() {
  printf 'Package: %s\nPin: release n=%s\nPin-Priority: %s' "$1" "$2" "$3"
}

# Debian 12 only: the Debian 13 suites, the pins, and the packages taken from Debian 13.
if [ "$release" = bookworm ]; then
  security=$(bash "$here/debian_source.sh" --security /etc/apt "$own")
  read -r security_uri _ security_keyring <<<"$security"
  debian13=("$(stanza "$uri" trixie "$keyring")"
    "$(stanza "$security_uri" trixie-security "$security_keyring")")
  # Debian 13 only for a package pinned to it (or that only it has); the newest of Debian 13
  # and its security suite for those pinned.
  low_pins=("$(pin '*' trixie 100)" "$(pin '*' trixie-security 100)")
  follow_debian13() {
    local names
    # shellcheck disable=SC2086 # one word per package name
    names=$(printf '%s\n' $2 | sort -u | paste -sd ' ')
    write_entries "$1" "${low_pins[@]}" "$(pin "$names" trixie 600)" \
      "$(pin "$names" trixie-security 600)"
  }
  installed_from_debian13() {
    dpkg-query -W -f '${db:Status-Abbrev} ${Package} ${Version}\n' | awk '$1 == "ii" { print $2, $3 }' |
      bash "$here/from_debian13.sh" | awk '{ print $1 }'
  }
  fastdds_installed() {
    local version
    version=$(dpkg-query -W -f '${db:Status-Abbrev}${Version}' libfastcdr-dev 2>/dev/null) || return 1
    [[ $version == ii* ]] && dpkg --compare-versions "${version#ii }" ge 2 &&
      [[ $(dpkg-query -W -f '${db:Status-Abbrev}' libfastdds-dev 2>/dev/null) == ii* ]]
  }

  taken=$(printf '%s\n' "${fastdds[@]}")
  if fastdds_installed; then
    # shellcheck disable=SC2046 # one word per package name
    taken=$(printf '%s\n' $taken $(installed_from_debian13) | sort -u)
  else
    if [ "$yes" != yes ] && [ ! -t 0 ]; then
      echo "setup.sh: Fast DDS 3.1 on Debian 12 takes packages from Debian 13 (README, Set-up);" \
        "nothing was changed: re-run with --yes to go on" >&2
      exit 1
    fi
    # What apt would take from Debian 13, found in a private apt configuration.
    preview=$(mktemp -d)
    trap 'rm -rf "$preview"' EXIT
    private_apt "$preview" "$(printf '%s\n\n' "$(stanza "$uri" "bookworm bookworm-updates" "$keyring")" \
      "$(stanza "$security_uri" bookworm-security "$security_keyring")" "${debian13[@]}")"
    echo "setup.sh: reading Debian 13's packages"
    apt-get "${private_apt[@]}" update -qq
    plan "$preview/preferences.d/velmor" "${private_apt[@]}"
    shown=$(from_debian13_in_plan "${private_apt[@]}")
    rm -rf "$preview"
    cat <<TEXT
setup.sh: Fast DDS 3.1 and Fast CDR 2 exist here only as Debian 13 builds, which need Debian
13's C and C++ runtime. This Debian 12 machine takes these $(wc -l <<<"$shown") packages from Debian 13:
$(fmt -w 92 <<<"$shown" | sed 's/^/  /')
$([ -z "$replaced" ] || echo "Replaced by their Debian 13 successors: $(paste -sd ' ' <<<"$replaced").")
Every other package stays Debian 12, and none is removed. /etc/os-release will then read Debian
13 (base-files comes with Debian 13's C library). Debian 13's security suite is added, so
apt-get upgrade keeps these packages patched.
TEXT
    if [ "$yes" != yes ]; then
      read -r -p "Take these packages from Debian 13? [y/N] " answer </dev/tty
      case $answer in
        y | Y | yes) ;;
        *) echo "setup.sh: nothing was changed"; exit 1 ;;
      esac
    fi
  fi
  write_entries "$sources" "${debian13[@]}"
  follow_debian13 "$pins" "$taken"
fi

for file in "${earlier[@]}"; do
  if [ -e "$file" ]; then
    rm -f "$file"
    changed=yes
  fi
done

stamp=/var/lib/apt/velmor-updated
if [ "$changed" = yes ] || [ ! -f "$stamp" ] || [ -n "$(find "$stamp" -mmin +720 2>/dev/null)" ]; then
  apt-get update -q
  touch "$stamp"
fi
if [ "$release" = bookworm ]; then
  # The plan again on the machine's own apt: the one shown, or on a machine that has Debian
  # 13's packages already, what the stack needs beyond them.
  plan "$pins"
  if [ -n "${shown+set}" ] && [ "$(from_debian13_in_plan)" != "$shown" ]; then
    echo "setup.sh: the machine's apt now takes other packages from Debian 13 than those shown;" \
      "no package was changed: run set-up again" >&2
    exit 1
  fi
  had=$(installed_names)
  # shellcheck disable=SC2046 # one word per package name
  apt-get install -y -q --no-install-recommends "${packages[@]}" "${fastdds[@]}" $(taken_installed)
  lost=$(comm -23 <(echo "$had") <(installed_names) | grep -vxF "${replaced:-}" || true)
  if [ -n "$lost" ]; then
    echo "setup.sh: apt removed $(paste -sd ' ' <<<"$lost"), which its plan kept" >&2
    exit 1
  fi
else
  apt-get install -y -q --no-install-recommends "${packages[@]}" "${fastdds[@]}"
fi

if [ "$release" = bookworm ]; then
  # What is now from Debian 13 (an earlier set-up took more) follows Debian 13's security suite.
  taken=$(installed_from_debian13)
  follow_debian13 "$pins" "$taken"
  # shellcheck disable=SC2086 # one word per package name
  apt-get install -y -q --no-install-recommends --only-upgrade $taken
fi

# numpy for Python 3.9 (Debian 11) and 3.13 (Debian 13), unpacked into a private folder for
# the kinematics module's load checks (never installed), through a private apt configuration.
if [ "$tests" = yes ]; then
  foreign_numpy=/opt/velmor/foreign-numpy
  for suite in bullseye trixie; do
    [ ! -d "$foreign_numpy/$suite/usr/lib/python3/dist-packages/numpy" ] || continue
    download=$(mktemp -d)
    chmod 755 "$download"
    private_apt "$download/apt" "$(stanza "$uri" "$suite" "$keyring")"
    apt-get "${private_apt[@]}" update -qq
    # By release: the machine's own numpy may be newer than the suite's.
    (cd "$download" && apt-get "${private_apt[@]}" download -q "python3-numpy/$suite")
    mkdir -p "$foreign_numpy/$suite"
    dpkg-deb -x "$download"/python3-numpy_*.deb "$foreign_numpy/$suite"
    rm -rf "$download"
  done
fi
