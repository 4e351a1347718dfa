#!/usr/bin/env bash
# Reads "package version" lines and prints, sorted, those whose version comes from Debian 13
# (trixie, trixie-security) and not from Debian 12: a version no Debian 12 suite offers, of a
# package Debian 13 has, newer than every Debian 12 version of it and not newer than Debian
# 13's newest. With --simulated it reads
# the output of `apt-get -s install` or `upgrade` instead, for the versions it would install.
# Other arguments are passed to apt-cache (e.g. -o options of a private configuration).
# Usage: scripts/from_debian13.sh [--simulated] [apt-cache options...] <pairs
set -euo pipefail
if [ "${1:-}" = --simulated ]; then
  shift
  # "Inst NAME [INSTALLED] (VERSION RELEASES [ARCH])"
  pairs=$(awk '$1 == "Inst" { v = ($3 ~ /^\[/ ? $4 : $3); sub(/^\(/, "", v); print $2, v }')
else
  pairs=$(cat)
fi
[ -n "$pairs" ] || exit 0
# shellcheck disable=SC2046 # one word per package name
apt-cache "$@" policy $(awk '{ print $1 }' <<<"$pairs") | awk -v pairs="$pairs" '
  BEGIN {
    n = split(pairs, line, "\n")
    for (i = 1; i <= n; i++) { split(line[i], word, " "); want[word[1]] = word[2] }
  }
  # Each package: its versions newest first, each followed by the suites that offer it.
  /^[^ ]/ { package = $1; sub(/:$/, "", package); version = ""; next }
  /^ (\*\*\*|   ) [^ ]+ -?[0-9]+$/ { version = $(NF - 1); next }
  version != "" && /^ +-?[0-9]+ [^ ]+ [^ ]+/ {
    suite = $3; sub(/\/.*/, "", suite)
    if (suite ~ /^bookworm/) {
      if (!(package in newest12)) newest12[package] = version
      if (version == want[package]) in12[package] = 1
    }
    if (suite ~ /^trixie/ && !(package in newest13)) newest13[package] = version
  }
  END {
    for (p in want)
      if ((p in newest13) && !in12[p]) print p, want[p], newest13[p], (p in newest12 ? newest12[p] : "-")
  }
' | while read -r package version newest13 newest12; do
  if dpkg --compare-versions "$version" le "$newest13" &&
    { [ "$newest12" = - ] || dpkg --compare-versions "$version" gt "$newest12"; }; then
    echo "$package $version"
  fi
done | sort
