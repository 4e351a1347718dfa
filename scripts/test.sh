#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite:
# the normal build, the brief fuzz runs, then the tests labelled for AddressSanitizer/UBSan
# and ThreadSanitizer in builds of their own, each building only what its tests run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/setup.sh"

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
