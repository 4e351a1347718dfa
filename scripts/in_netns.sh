#!/usr/bin/env bash
# Runs a command in a private network namespace with only lo up, so DDS discovery
# never leaves the machine. Without one, DDS tests skip themselves; nothing falls
# back to the host network.
set -euo pipefail
if unshare -n true 2>/dev/null; then
  exec unshare -n bash -c 'ip link set lo up && exec "$@"' in_netns "$@"
fi
echo "in_netns: cannot create a private network namespace; DDS tests will skip" >&2
exec "$@"
