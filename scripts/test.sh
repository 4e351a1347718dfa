#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite:
# the normal build, the brief fuzz runs, then the tests labelled for AddressSanitizer/UBSan
# and ThreadSanitizer in builds of their own, each building only what its tests run.
# What the machine cannot build is left out and named in the closing line (the exit status
# stays 0). --yes answers set-up's question where no one is at a terminal.
# Usage: scripts/test.sh [--yes]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
case ${1:-} in
  "" | --yes) ;;
  *) echo "usage: scripts/test.sh [--yes]" >&2; exit 2 ;;
esac

bash "$root/scripts/setup.sh" --tests "$@"

bash "$root/scripts/build.sh" "$root/build"
bash "$root/scripts/in_netns.sh" ctest --test-dir "$root/build" --output-on-failure -j "$jobs" -LE 'asan|tsan'

# Brief libFuzzer runs (clang, ASan/UBSan).
bash "$root/scripts/fuzz_devices.sh" "$root/build-fuzz"

for variant in asan tsan; do
  case $variant in
    asan) sanitize=address,undefined ;;
    tsan) sanitize=thread ;;
  esac
  dir=$root/build-$variant
  bash "$root/scripts/build.sh" "$dir" --target "${variant}_tests" -DVELMOR_SANITIZE="$sanitize"
  bash "$root/scripts/in_netns.sh" ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L "$variant" --no-tests=error
done

left_out=$root/build/left-out.txt
if [ -s "$left_out" ]; then
  echo "test.sh: passed; left out what this machine cannot build ($left_out):" \
    "$(awk 'NR > 1 { printf " | " } { printf "%s", $0 }' "$left_out")"
else
  echo "test.sh: passed, nothing left out"
fi
