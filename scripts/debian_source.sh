#!/usr/bin/env bash
# Prints "URI SUITE [KEYRING]" of the first Debian 12 or 13 archive the machine's apt reads
# (sources.list, then sources.list.d/*.list and *.sources in apt's order; deb lines only),
# so extra suites can be added on the same mirror or proxy; with --security, of its first
# security suite (bookworm-security, trixie-security) instead. KEYRING is its Signed-By file,
# absent when the source names none. Files whose name matches the pattern file-to-skip are
# not read. Fails with one line when there is no such source.
# Usage: scripts/debian_source.sh [--security] [apt-dir [file-to-skip]]
set -euo pipefail
releases="bookworm trixie"
what="Debian 12 or 13 (bookworm, trixie)"
if [ "${1:-}" = --security ]; then
  releases="bookworm-security trixie-security"
  what="Debian 12 or 13 security (bookworm-security, trixie-security)"
  shift
fi
apt=${1:-/etc/apt}
skip=${2:-}

one_line='
  { sub(/#.*/, "") }
  $1 != "deb" { next }
  {
    key = ""; rest = $0; sub(/^[ \t]*deb[ \t]+/, "", rest)
    if (rest ~ /^\[/) {
      options = substr(rest, 2, index(rest, "]") - 2); rest = substr(rest, index(rest, "]") + 1)
      n = split(options, option, /[ \t]+/)
      for (i = 1; i <= n; i++) if (option[i] ~ /^signed-by=/) key = substr(option[i], 11)
    }
    split(rest, word, /[ \t]+/)
    if (word[1] == "") { word[1] = word[2]; word[2] = word[3] }
    if (word[2] in release) { print word[1], word[2], key; exit 10 }
  }'

# deb822 stanzas: fields are case-insensitive, a line starting with a blank continues one.
deb822='
  function stanza(   n, i, suite, uri, key) {
    key = field_value["signed-by"]
    if (field_value["types"] ~ /(^|[ \t])deb([ \t]|$)/ && tolower(field_value["enabled"]) != "no") {
      split(field_value["uris"], uri, /[ \t]+/)
      n = split(field_value["suites"], suite, /[ \t]+/)
      for (i = 1; i <= n; i++)
        if (suite[i] in release) {
          print uri[1], suite[i], (key ~ /^\// ? key : "")
          split("", field_value)
          exit 10
        }
    }
    split("", field_value)
  }
  /^#/ { next }
  /^[ \t]*$/ { stanza(); next }
  /^[ \t]/ {
    sub(/^[ \t]+/, "")
    field_value[field] = field_value[field] (field_value[field] == "" ? "" : " ") $0
    next
  }
  {
    field = tolower(substr($0, 1, index($0, ":") - 1))
    field_value[field] = substr($0, index($0, ":") + 1)
    gsub(/^[ \t]+|[ \t]+$/, "", field_value[field])
  }
  END { stanza() }'

files=("$apt/sources.list" "$apt"/sources.list.d/*)
for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  # shellcheck disable=SC2053 # the skip is a pattern
  [ -z "$skip" ] || [[ $(basename "$file") != $skip ]] || continue
  case $file in
    */sources.list | *.list) program=$one_line ;;
    *.sources) program=$deb822 ;;
    *) continue ;;
  esac
  status=0
  awk -v releases="$releases" "BEGIN { split(releases, r, \" \"); for (i in r) release[r[i]] = 1 } $program" \
    "$file" || status=$?
  if [ "$status" = 10 ]; then
    exit 0
  elif [ "$status" != 0 ]; then
    exit "$status"
  fi
done
echo "debian_source.sh: no $what deb source in $apt/sources.list or $apt/sources.list.d" >&2
exit 1
