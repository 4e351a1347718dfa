#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its figures. DDS ones run in a private
# network namespace. Usage: scripts/bench.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-bench}
bash "$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Release
PYTHONPATH="$dir/ornivet/modules:$root/ornivet/tests/reference" /usr/bin/python3 "$root/ornivet/bench/pose_solver_bench.py"
