#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite:
# the normal build, the brief fuzz runs, then the tests labelled for AddressSanitizer/UBSan
# and ThreadSanitizer in builds of their own, each building only what its tests run.
# The closing line counts the tests run and names what the machine cannot build, which is left
# out (the exit status stays 0). --yes answers set-up's question where no one is at a terminal.
# Usage: scripts/test.sh [--yes]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
case ${1:-} in
  "" | --yes) ;;
  *) echo "usage: scripts/test.sh [--yes]" >&2; exit 2 ;;
esac

bash "$root/scripts/setup.sh" --tests "$@"

# Runs ctest in the private namespace and adds the tests it ran to `ran` (a failure stops here).
ran=0
run_ctest() {
  local summary count
  summary=$(mktemp)
  bash "$root/scripts/in_netns.sh" ctest --output-on-failure -j "$jobs" "$@" | tee "$summary"
  count=$(sed -n 's/.* tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$summary")
  ran=$((ran + ${count:-0}))
  rm -f "$summary"
}

# Testing on: run.sh configures the same folder without it.
bash "$root/scripts/build.sh" "$root/build" -DBUILD_TESTING=ON
run_ctest --test-dir "$root/build" -LE 'asan|tsan' --no-tests=error

# Brief libFuzzer runs (clang, ASan/UBSan).
bash "$root/scripts/fuzz_devices.sh" "$root/build-fuzz"

for variant in asan tsan; do
  case $variant in
    asan) sanitize=address,undefined ;;
    tsan) sanitize=thread ;;
  esac
  dir=$root/build-$variant
  bash "$root/scripts/build.sh" "$dir" --target "${variant}_tests" -DVELMOR_SANITIZE="$sanitize"
  run_ctest --test-dir "$dir" -L "$variant" --no-tests=error
done

left_out=$root/build/left-out.txt
if [ -s "$left_out" ]; then
  echo "test.sh: $ran passed, 0 failed; left out what this machine cannot build ($left_out):" \
    "$(awk 'NR > 1 { printf " | " } { printf "%s", $0 }' "$left_out")"
else
  echo "test.sh: $ran passed, 0 failed"
fi
