#!/usr/bin/env bash
# Runs a command in a network namespace of its own that has only loopback (as root of a
# user namespace of its own, which an ordinary user may make), so that nothing it starts
# can reach another machine whatever its configuration says.
set -euo pipefail
skip() {
  echo "SKIPPED: $1"
  [ -n "${QUORVANE_NO_SKIPS:-}" ] && exit 1
  exit 77
}
if [ "${QUORVANE_IN_OWN_NETWORK:-}" != 1 ]; then
  for tool in syncthing Xvfb openbox xdotool xclip xwininfo xprop curl ip unshare; do
    command -v "$tool" >/dev/null || skip "missing: $tool (scripts/deps.sh test installs it)"
  done
  unshare -rn true 2>/dev/null || skip "no network namespace of its own can be made here (unshare -rn failed)"
  exec unshare -rn env QUORVANE_IN_OWN_NETWORK=1 "$0" "$@"
fi
ip link set lo up
exec "$@"
