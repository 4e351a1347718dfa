#!/usr/bin/env bash
# Sets up the machine, builds only the bridge and the demo, and runs the bridge on the sample
# configuration (Bridge/config/bridge_config.json) inside a private network namespace, with
# fake devices answering on loopback addresses and a demo client printing the responses.
# Runs until Ctrl-C, or for a bounded time. --yes answers set-up's question (taking Debian 13's
# runtime on Debian 12) where no one is at a terminal: scripts/run.sh [--yes] [--seconds N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
config=$root/Bridge/config/bridge_config.json

if [ "${1:-}" != "--in-namespace" ]; then
  seconds=0
  setup_args=()
  while [ $# -gt 0 ]; do
    case $1 in
      --yes) setup_args+=(--yes); shift ;;
      --seconds) seconds=${2:?--seconds needs a number}; shift 2 ;;
      *) echo "usage: scripts/run.sh [--yes] [--seconds N]" >&2; exit 2 ;;
    esac
  done
  echo "run.sh: setting up the machine (scripts/setup.sh)"
  bash "$root/scripts/setup.sh" "${setup_args[@]}"
  echo "run.sh: building the bridge and the demo devices in $build (configure log: $build/configure.log)"
  bash "$root/scripts/build.sh" "$build" --target bridge --target bridge_demo -DBUILD_TESTING=OFF
  exec bash "$root/scripts/in_netns.sh" bash "$0" --in-namespace "$seconds"
fi

seconds=$2
if [ "$(ip -o link show | grep -vc ': lo:')" != 0 ]; then
  echo "run.sh: no private network namespace (unshare -n needs root); not starting" >&2
  exit 1
fi

echo "run.sh: starting the demo devices and the bridge on $config"
"$build/Bridge/src/bridge_demo" "$config" &
demo=$!
BRIDGE_CONFIG_FILE=$config "$build/Bridge/src/bridge" &
bridge=$!

stop() {
  trap - INT TERM
  kill -TERM "$bridge" "$demo" 2>/dev/null || true
  wait "$bridge" 2>/dev/null || true
  wait "$demo" 2>/dev/null || true
}
trap 'stop; exit 0' INT TERM

if [ "$seconds" -gt 0 ]; then
  sleep "$seconds" &
  wait $! || true
  stop
else
  wait "$bridge" || true
  stop
fi
