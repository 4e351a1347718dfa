#!/usr/bin/env bash
# Builds the IMU decoder's libFuzzer target with clang under ASan/UBSan and runs it for a
# few seconds. Usage: scripts/fuzz_devices.sh [build-dir [seconds]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-fuzz}
seconds=${2:-5}
mkdir -p "$dir"
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$root/Bridge/src/devices" "$root/Bridge/tests/devices/fuzz/imu_dec_fuzz.cpp" \
  "$root/Bridge/src/devices/imu_dec.cpp" -o "$dir/imu_dec_fuzz"
"$dir/imu_dec_fuzz" -artifact_prefix="$dir/" -seed=1 -max_len=4096 -max_total_time="$seconds" -print_final_stats=1 \
  2>&1 | tail -n 12
