#!/usr/bin/env bash
# Checks the set-up as a new user meets it (not in CI: it downloads a whole system). Makes a
# pristine Debian 12 or 13 root in a folder of its own (tools/debian_root.sh) or, with
# --machine LIST, a Debian 12 root that also carries the packages of LIST that Debian 12 has
# (a machine as it comes, such as ../shared/machine/debian12-packages.txt); --from ROOT copies
# such a root made before instead. It copies this checkout in, and reports:
# - Debian 12: that without a terminal and without --yes set-up stops with its line and changes
#   nothing; that at a terminal its question comes (and after how long), and that answering no
#   changes nothing;
# - the time to the first response of `scripts/run.sh --yes --seconds 20`, and the responses;
# - Debian 12: the packages taken from Debian 13 (on a pristine root, beside the README's list),
#   the packages the machine had that are gone (and those replaced by a successor that provides
#   them), those behind Debian 13's security suite, that suite configured, Debian 11 sources,
#   PyTorch, what a plain apt-get upgrade would take from Debian 13;
# - Debian 13: installed packages of another release; ornivet_py311 built with Debian 13's
#   python3 and one ankle inverse under its numpy;
# - with --test-suite, the counts of `scripts/test.sh --yes` run there once.
# Usage: tools/check_setup.sh 12|13 [--machine LIST | --from ROOT] [--test-suite] [folder]
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$tools/.." && pwd)
usage="usage: tools/check_setup.sh 12|13 [--machine LIST | --from ROOT] [--test-suite] [folder]"
version=${1:-}
[[ $version == 1[23] ]] || { echo "$usage" >&2; exit 2; }
shift
test_suite=no
machine=
from=
while [ $# -gt 0 ]; do
  case $1 in
    --test-suite) test_suite=yes; shift ;;
    --machine) machine=$(realpath "${2:?$usage}"); shift 2 ;;
    --from) from=$(realpath "${2:?$usage}"); shift 2 ;;
    *) break ;;
  esac
done
kind=pristine
[ -z "$machine$from" ] || kind=machine
root=${1:-/var/tmp/velmor-debian$version-$kind-$(date +%Y%m%d-%H%M%S)}
log=$root.log

if [ -n "$from" ]; then
  echo "check: copying $from to $root"
  cp -a "$from" "$root"
else
  echo "check: making a $kind Debian $version root in $root"
  bash "$tools/debian_root.sh" "$version" "$root" ${machine:+"$machine"}
fi
mkdir -p "$root/root/velmor"
git -C "$repo" ls-files -co --exclude-standard -z | (cd "$repo" && tar --null -T - -c) | tar -x -C "$root/root/velmor"
in_root() { bash "$tools/in_root.sh" "$root" "$@"; }
apt_state() { (cd "$root" && find etc/apt var/lib/dpkg/status -type f -print0 | sort -z | xargs -0 md5sum); }

if [ "$version" = 12 ]; then
  before=$(apt_state)
  status=0
  said=$(in_root bash /root/velmor/scripts/run.sh --seconds 20 </dev/null 2>&1 >/dev/null) || status=$?
  [ "$(apt_state)" = "$before" ] && unchanged=yes || unchanged=NO
  echo "check: no terminal, no --yes: exit status $status, apt files and packages unchanged: $unchanged, said: $said"

  # At a terminal (a pseudo-terminal of script(1)): the time to the question, answered no.
  answer=$root.answer
  mkfifo "$answer"
  start=$(date +%s.%N)
  in_root script -qfec 'bash /root/velmor/scripts/setup.sh' /dev/null <"$answer" >"$root.question.log" 2>&1 &
  asking=$!
  exec 3>"$answer"
  asked=-
  for _ in $(seq 1 600); do
    if grep -q 'Take these packages from Debian 13' "$root.question.log"; then
      asked=$(echo "$(date +%s.%N) - $start" | bc)
      break
    fi
    kill -0 "$asking" 2>/dev/null || break
    sleep 1
  done
  echo n >&3
  exec 3>&-
  status=0
  wait "$asking" || status=$?
  rm -f "$answer"
  [ "$(apt_state)" = "$before" ] && unchanged=yes || unchanged=NO
  echo "check: at a terminal: question after $asked s; answered no: exit status $status," \
    "apt files and packages unchanged: $unchanged; the question:"
  sed -n '/^setup.sh: Fast DDS 3.1 and Fast CDR 2/,/Take these packages/p' "$root.question.log" | tr -d '\r' | sed 's/^/  /'
  installed_before=$(in_root dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort -u)
fi

echo "check: scripts/run.sh --yes --seconds 20 (load before: $(cut -d' ' -f1-3 /proc/loadavg); output in $log)"
start=$(date +%s.%N)
in_root bash /root/velmor/scripts/run.sh --yes --seconds 20 </dev/null 2>&1 |
  while IFS= read -r line; do printf '%6.1f %s\n' "$(echo "$(date +%s.%N) - $start" | bc)" "$line"; done >"$log"
first=$(grep -m 1 ' status=' "$log" | awk '{ print $1 }')
echo "check: first response after ${first:-(none)} s, $(grep -c ' status=' "$log") responses printed; load after: $(cut -d' ' -f1-3 /proc/loadavg)"
grep -m 3 ' status=' "$log" | sed 's/^/  /'

if [ "$version" = 12 ]; then
  # The README's list: the first text block of its Set-up section.
  readme=$(awk '/^## Set-up/ { on = 1 } on && /^```text$/ { inside = 1; next } inside && /^```$/ { exit }
    inside { print }' "$repo/README.md" | tr -s ' \n' '\n' | sort)
  in_root bash -s "$readme" "$kind" "$installed_before" <<'CHECK'
    readme=$1 kind=$2 before=$3
    taken=$(dpkg-query -W -f '${db:Status-Abbrev} ${Package} ${Version}\n' | awk '$1 == "ii" { print $2, $3 }' |
      bash /root/velmor/scripts/from_debian13.sh)
    names=$(awk '{ print $1 }' <<<"$taken")
    echo "check: $(wc -l <<<"$taken") packages from Debian 13: $(paste -sd ' ' <<<"$names")"
    if [ "$kind" = machine ]; then :
    elif [ "$names" = "$readme" ]; then echo "check: the README's list, exactly"; else
      echo "check: NOT the README's list:"; diff <(echo "$readme") <(echo "$names") | sed 's/^/  /'; fi
    after=$(dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort -u)
    missing=$(comm -23 <(echo "$before") <(echo "$after"))
    provided=$(dpkg-query -W -f '${db:Status-Abbrev}\t${Provides}\n' | awk -F'\t' '$1 ~ /^ii/ { print $2 }' |
      tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | sort -u)
    replaced=$(comm -12 <(echo "$missing") <(echo "$provided") | paste -sd ' ')
    gone=$(comm -23 <(echo "$missing") <(echo "$provided") | paste -sd ' ')
    echo "check: packages the machine had that are gone: $(wc -w <<<"$gone") $gone; replaced by a successor: ${replaced:-none}"
    behind=$(for name in $names; do apt-cache policy "$name" |
      awk -v name="$name" '/Installed:/ { i = $2 } /Candidate:/ { c = $2 } END { if (i != c) print name, i, "<", c }'; done)
    echo "check: behind Debian 13's security suite: $(grep -c . <<<"$behind") ${behind:+($(paste -sd ',' <<<"$behind"))}"
    echo "check: Debian 13 security suite in: $(grep -l 'Suites: trixie-security' /etc/apt/sources.list.d/* || echo NONE)"
    echo "check: Debian 11 sources: $(grep -rl bullseye /etc/apt | wc -l)"
    echo "check: PyTorch installed: $(dpkg-query -W -f '${db:Status-Abbrev}' python3-torch 2>/dev/null | grep -q ^ii && echo YES || echo no)"
    moved=$(apt-get -s upgrade | bash /root/velmor/scripts/from_debian13.sh --simulated |
      awk '{ print $1 }' | grep -vxF "$names" || true)
    echo "check: packages a plain apt-get upgrade would take from Debian 13 anew: $(grep -c . <<<"$moved") $moved"
    grep PRETTY_NAME /etc/os-release
CHECK
else
  in_root bash -s <<'CHECK'
    # The root's sources are Debian 13's alone: an installed version none of them offers is
    # another release's.
    installed=$(dpkg-query -W -f '${db:Status-Abbrev} ${Package} ${Version}\n' | awk '$1 == "ii" { print $2, $3 }')
    # shellcheck disable=SC2046 # one word per package name
    count=$(apt-cache madison $(awk '{ print $1 }' <<<"$installed") |
      awk -F' [|] ' -v installed="$installed" '
        BEGIN { n = split(installed, line, "\n"); for (i = 1; i <= n; i++) { split(line[i], w, " "); want[w[1]] = w[2] } }
        { gsub(/ /, "", $1); gsub(/ /, "", $2); if (want[$1] == $2) offered[$1] = 1 }
        END { for (p in want) if (!(p in offered)) { print p; n++ } }' | grep -c . || true)
    echo "check: installed packages of another release than Debian 13: $count"
    echo "check: building ornivet_py311 with Debian 13's python3"
    apt-get install -y -q --no-install-recommends python3-dev python3-numpy >/dev/null
    cd /root/velmor
    bash scripts/build.sh build-kinematics --target ornivet_py311 -DBUILD_TESTING=OFF >/dev/null
    python3 -c '
import sys; sys.path.insert(0, "build-kinematics/ornivet/modules")
import numpy, ornivet_py311 as ornivet
print("check: Python", sys.version.split()[0], "numpy", numpy.__version__, "ankle inverse:",
      ornivet.ParallelAnkle("left").inverse(20, -15, 3, -7, 2, 5))'
CHECK
fi

if [ "$test_suite" = yes ]; then
  echo "check: scripts/test.sh --yes (output in $root.test.log)"
  status=0
  in_root bash -c 'cd /root/velmor && bash scripts/test.sh --yes' </dev/null >"$root.test.log" 2>&1 || status=$?
  echo "check: test.sh exit status $status"
  grep -E 'tests passed|tests failed|^test.sh:|FAILED|Failed  ' "$root.test.log" | sed 's/^/  /'
fi
