#!/usr/bin/env bash
# Builds everything and runs every test through CTest: the core, the windows on the
# offscreen platform, and the real-window tests under a private Xvfb with openbox
# and a tray host started here.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/deps.sh test
jobs=$(nproc)
build=${QUORVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"
display=$("$root/scripts/xsession.sh")
trap '"$root/scripts/xsession.sh" stop "$display"' EXIT
export QUORVANE_TEST_DISPLAY=$display
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/quorvane-runtime.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
cd "$build"
ctest --output-on-failure -j"$jobs" --timeout 600 "$@"
