# Sourced by setup.sh: the plan that takes Fast DDS 3.1 from Debian 13 onto Debian 12.
# plan PINS-FILE [apt options...] grows the newline-separated names in `taken`, which
# follow_debian13 PINS-FILE NAMES pins to Debian 13, until apt can install `packages` and
# `fastdds` (and upgrade the taken packages it has) removing nothing; it keeps that simulated
# install in `simulated`, and the packages it replaces by their successors in `replaced`.
# A round takes:
# - the packages only Debian 13 has that the plan names (pinning them changes nothing else);
# - what a taken package needs and Debian 12 cannot give (too old, or not installable beside the
#   taken ones);
# - the packages, installed or named by the plan, whose Debian 12 version cannot stand beside
#   the taken packages' Debian 13 versions (an exact dependency on Debian 12's C library or on
#   a package a taken one replaces, a break either way).
# A package replaced by a successor that provides it is not counted as removed. Fails with one
# line naming what would go, or apt's unmet dependencies, when no plan keeps every package.
# apt is read in the C locale, from its simulation lines and package fields.

plan_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
apt_c() { LC_ALL=C LANGUAGE='' apt-get "$@"; }
apt_cache_c() { LC_ALL=C LANGUAGE='' apt-cache "$@"; }
# dpkg's database: the machine's, or the one in $dpkg_admin (tests).
installed_names() {
  dpkg-query --admindir="${dpkg_admin:-/var/lib/dpkg}" -W -f '${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort -u
}

# Reads names; prints "name=candidate" for those that have one.
# Usage: candidates_of [apt options...] <names
candidates_of() {
  xargs -r env LC_ALL=C LANGUAGE='' apt-cache "$@" policy |
    awk '/^[^ ]/ { package = $1; sub(/:$/, "", package) } /Candidate:/ && $2 != "(none)" { print package "=" $2 }'
}

# Reads names; prints "name has12 has13" (yes or no: a version in a Debian 12 or 13 suite).
# Usage: releases_of [apt options...] <names
releases_of() {
  local names
  names=$(sort -u)
  [ -n "$names" ] || return 0
  # shellcheck disable=SC2086 # one word per package name
  apt_cache_c "$@" policy $names | awk '
    function flush() { if (package != "") print package, (has12 ? "yes" : "no"), (has13 ? "yes" : "no") }
    /^[^ ]/ { flush(); package = $1; sub(/:$/, "", package); has12 = has13 = 0; next }
    / [^ ]+ [^ ]+\/main / { suite = $3; sub(/\/.*/, "", suite)
      if (suite ~ /^bookworm/) has12 = 1; if (suite ~ /^trixie/) has13 = 1 }
    END { flush() }'
}

# Reads deb822 records (the taken packages first, marked "Side: 13"); prints one check per
# relation between a taken package and another: "name version op reference conflict-when",
# where conflict-when is holds, fails or always.
relation_checks='
  function flush(   n, i, item, clause) {
    if (package == "") return
    if (side == 13) {
      taken_version[package] = version
      breaks13[package] = value["breaks"] "," value["conflicts"]
      # A name it replaces and provides stands for it at the version it provides.
      n = split(value["replaces"], item, ",")
      for (i = 1; i <= n; i++) { parse(item[i]); replaces[item_name] = 1 }
      n = split(value["provides"], item, ",")
      for (i = 1; i <= n; i++) {
        parse(item[i])
        if ((item_name in replaces) && item_op == "=") successor_version[item_name] = item_ref
      }
      split("", replaces)
    } else if (!(package in taken_version) && !(package in other)) {
      other[package] = version
      relations[package] = value["depends"] "," value["pre-depends"]
      against[package] = value["breaks"] "," value["conflicts"]
    }
    package = side = ""; split("", value)
  }
  # "name[:arch] [(op version)]" into item_name, item_op, item_ref.
  function parse(text) {
    gsub(/^[ \t]+|[ \t]+$/, "", text)
    item_name = text; sub(/[ \t(].*/, "", item_name); sub(/:.*/, "", item_name)
    item_op = item_ref = ""
    if (match(text, /\(([<>=]+)[ \t]*([^)]+)\)/)) {
      item_op = text; sub(/^[^(]*\([ \t]*/, "", item_op); item_ref = item_op
      sub(/[ \t]*[^<>=].*/, "", item_op); sub(/^[<>=]+[ \t]*/, "", item_ref); sub(/[ \t]*\).*/, "", item_ref)
    }
  }
  # A check of package whose (the named one when empty) for each item of a break list that
  # names a package of versions, at the version that table holds.
  function breaking(list, versions, whose,   n, i, clause) {
    n = split(list, clause, ",")
    for (i = 1; i <= n; i++) {
      parse(clause[i])
      if (!(item_name in versions)) continue
      if (item_op == "") print (whose == "" ? item_name : whose), "-", "-", "-", "always"
      else print (whose == "" ? item_name : whose), versions[item_name], item_op, item_ref, "holds"
    }
  }
  /^[ \t]*$/ { flush(); next }
  /^[A-Za-z-]+:/ {
    field = tolower(substr($0, 1, index($0, ":") - 1)); text = substr($0, index($0, ":") + 1)
    gsub(/^[ \t]+|[ \t]+$/, "", text)
    if (field == "package") package = text; else if (field == "version") version = text
    else if (field == "side") side = text; else value[field] = text
  }
  END {
    flush()
    for (p in other) {
      # A dependency on a taken package, without alternatives, that its Debian 13 version fails.
      n = split(relations[p], clause, ",")
      for (i = 1; i <= n; i++) {
        if (clause[i] ~ /\|/) continue
        parse(clause[i])
        if (item_op == "") continue
        if (item_name in taken_version) print p, taken_version[item_name], item_op, item_ref, "fails"
        else if (item_name in successor_version) print p, successor_version[item_name], item_op, item_ref, "fails"
      }
      # A break or conflict with a taken package.
      breaking(against[p], taken_version, p)
    }
    # A taken package that breaks or conflicts with the other.
    for (t in breaks13) breaking(breaks13[t], other, "")
  }'

# Reads names; prints those, not taken, whose installed version (else their candidate) cannot
# stand beside the taken packages' Debian 13 versions. Usage: conflicting [apt options...] <names
conflicting() {
  local names installed candidates
  names=$(sort -u | grep -vxF "$taken" || true)
  [ -n "$names" ] || return 0
  installed=$(installed_names)
  candidates=$(comm -23 <(echo "$names") <(echo "$installed") | candidates_of "$@")
  {
    # shellcheck disable=SC2046 # one word per package name
    apt_cache_c "$@" show $(candidates_of "$@" <<<"$taken") |
      awk '/^Package:/ { print "Side: 13" } { print } END { print "" }'
    echo
    comm -12 <(echo "$names") <(echo "$installed") | xargs -r dpkg-query --admindir="${dpkg_admin:-/var/lib/dpkg}" -W -f \
      'Package: ${Package}\nVersion: ${Version}\nDepends: ${Depends}\nPre-Depends: ${Pre-Depends}\nBreaks: ${Breaks}\nConflicts: ${Conflicts}\n\n'
    # shellcheck disable=SC2086 # one word per package name
    [ -z "$candidates" ] || apt_cache_c "$@" show $candidates
  } | awk "$relation_checks" | {
    # Many packages share a relation (libc6 >= 2.34): each is compared once.
    declare -A holds=()
    while read -r name have op reference when; do
      key="$have $op $reference"
      if [ "$when" != always ] && [ -z "${holds[$key]:-}" ]; then
        holds[$key]=no
        if dpkg --compare-versions "$have" "$op" "$reference"; then holds[$key]=yes; fi
      fi
      case $when:${holds[$key]:-} in
        always:* | holds:yes | fails:no) echo "$name" ;;
      esac
    done
  } | sort -u
}

# The names the simulation in `simulated` installs or lists among its unmet dependencies.
simulated_names() {
  awk '$1 == "Inst" { print $2 }
    /^The following packages have unmet dependencies:/ { unmet = 1; next }
    unmet && / : / { print $1 }
    unmet && /(Depends|Breaks|Conflicts): / { sub(/.*(Depends|Breaks|Conflicts): /, ""); print $1 }' <<<"$simulated" | sed 's/:.*//' | sort -u
}

# "needer needed" for each unmet dependency.
unmet_needs() {
  awk '/^The following packages have unmet dependencies:/ { unmet = 1; next }
    unmet && / : / { needer = $1 }
    unmet && /(Pre-Depends|Depends): / {
      sub(/.*Depends: /, ""); print needer, $1 }' <<<"$simulated" | sed 's/:[^ ]*//g'
}

# What one round adds to the taken packages; nothing when the plan stands.
growth() {
  local seen releases only13 needed
  seen=$(simulated_names)
  releases=$(printf '%s\n' $seen $taken | releases_of "$@")
  only13=$(awk '$2 == "no" && $3 == "yes" { print $1 }' <<<"$releases")
  # What a taken package (or one only Debian 13 has) needs and Debian 12 cannot give.
  needed=$(unmet_needs | awk -v side13="$(printf '%s\n' $taken $only13)" '
    BEGIN { n = split(side13, name, "\n"); for (i = 1; i <= n; i++) ours[name[i]] = 1 }
    ($1 in ours) { print $2 }')
  {
    echo "$only13"
    echo "$needed"
    { echo "$seen"; installed_names; } | conflicting "$@"
  } | grep . | sort -u | grep -vxF "$taken" | releases_of "$@" | awk '$3 == "yes" { print $1 }' || true
}

# Sets `replaced` to the packages the simulation removes that a package it installs replaces
# and provides (libssl3 by libssl3t64), and `gone` to those it removes for good.
removals() {
  local removed new
  removed=$(awk '$1 == "Remv" { print $2 }' <<<"$simulated" | sed 's/:.*//' | sort -u)
  new=$(awk '$1 == "Inst" && $3 !~ /^\[/ { v = $3; sub(/^\(/, "", v); print $2 "=" v }' <<<"$simulated")
  replaced=
  # shellcheck disable=SC2086 # one word per package name
  [ -z "$removed" ] || [ -z "$new" ] || replaced=$(apt_cache_c "$@" show $new | awk '
    function names(text, list,   n, i, item) {
      n = split(text, item, ","); for (i = 1; i <= n; i++) { gsub(/^[ \t]+|[ \t(].*$/, "", item[i]); list[item[i]] = 1 }
    }
    function flush(   p) { for (p in provides) if (p in replaces) print p; split("", provides); split("", replaces) }
    /^Package:/ { flush() }
    /^Provides:/ { names(substr($0, 11), provides) }
    /^Replaces:/ { names(substr($0, 11), replaces) }
    END { flush() }' | sort -u | comm -12 - <(echo "$removed"))
  gone=$(comm -23 <(echo "$removed") <(echo "$replaced") | grep . || true)
}

# The taken packages the machine has: named to apt, so that it upgrades them rather than
# removing them.
taken_installed() { installed_names | comm -12 - <(echo "$taken"); }

# The packages the plan installs from Debian 13. Usage: from_debian13_in_plan [apt options...]
from_debian13_in_plan() {
  bash "$plan_scripts/from_debian13.sh" --simulated "$@" <<<"$simulated" | awk '{ print $1 }'
}

plan() {
  local file=$1 grow status
  shift
  taken=$(sort -u <<<"$taken")
  simulate() {
    follow_debian13 "$file" "$taken"
    status=0
    # shellcheck disable=SC2046 # one word per package name
    simulated=$(apt_c "$@" -s -q install --no-install-recommends "${packages[@]}" "${fastdds[@]}" \
      $(taken_installed) 2>&1) || status=$?
  }
  simulate "$@"
  for _ in $(seq 1 30); do
    grow=$(growth "$@")
    [ -n "$grow" ] || break
    # shellcheck disable=SC2086 # one word per package name
    taken=$(printf '%s\n' $taken $grow | sort -u)
    simulate "$@"
  done
  if [ "$status" != 0 ]; then
    sed -n '/^The following packages have unmet dependencies:/,$p' <<<"$simulated" >&2
    echo "setup.sh: apt finds no way to install Fast DDS 3.1 from Debian 13 here (above); no package was changed" >&2
    return 1
  fi
  removals "$@"
  if [ -n "$gone" ]; then
    echo "setup.sh: Fast DDS 3.1 from Debian 13 would remove $(paste -sd ' ' <<<"$gone") here;" \
      "no package was changed" >&2
    return 1
  fi
}
