#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its figures. DDS ones run in a private
# network namespace. Usage: scripts/bench.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-bench}
bash "$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Release
# The interpreter the build was configured with.
python=$(sed -n 's/^VELMOR_PYTHON:[A-Z]*=//p' "$dir/CMakeCache.txt")
"$dir/ornivet/bench/ornivet_core_bench"
"$python" "$root/ornivet/bench/python_bench.py" "$dir/ornivet/modules" "$root/ornivet/tests/reference"
bash "$root/scripts/in_netns.sh" "$dir/Bridge/bench/dds/dds_bench"
"$dir/Bridge/bench/devices/devices_bench"
PYTHONPATH="$dir/ornivet/modules:$root/ornivet/tests/reference" "$python" "$root/ornivet/bench/pose_solver_bench.py"
"$python" "$root/ornivet/bench/forward_bench.py" "$dir/ornivet/modules" "$root/ornivet/tests/reference"
bash "$root/scripts/in_netns.sh" "$dir/Bridge/bench/bridge/json_exchange_bench"
bash "$root/scripts/in_netns.sh" "$dir/Bridge/bench/bridge/bridge_bench"
bash "$root/scripts/in_netns.sh" "$python" "$root/velmor/bench/velmor_bench.py" "$dir"
