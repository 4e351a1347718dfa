#!/usr/bin/env bash
# Configures and builds the project: scripts/build.sh [build-dir [--target T]... [cmake args...]]
# Without --target it builds everything. CMake's configure output is kept in
# <build-dir>/configure.log and shown when configuring fails; what the configuration leaves
# out (<build-dir>/left-out.txt) is printed, one line each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
targets=()
cmake_args=()
while [ $# -gt 0 ]; do
  if [ "$1" = --target ]; then
    targets+=(--target "${2:?--target needs a name}")
    shift 2
  else
    cmake_args+=("$1")
    shift
  fi
done
mkdir -p "$dir"
log=$dir/configure.log
if ! cmake -S "$root" -B "$dir" -G Ninja "${cmake_args[@]}" >"$log" 2>&1; then
  cat "$log" >&2
  echo "build.sh: configuring $dir failed; the output above is kept in $log" >&2
  exit 1
fi
sed 's/^/build.sh: left out /' "$dir/left-out.txt" >&2
cmake --build "$dir" "${targets[@]}"
