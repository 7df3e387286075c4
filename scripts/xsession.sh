#!/usr/bin/env bash
# Starts a private X server with a window manager and a tray host for the tests that
# need a real window, and prints the display. Stopped with: scripts/xsession.sh stop DISPLAY
# The X server picks a free display itself (-displayfd), so that runs of several users,
# or several at once, never meet. Its logs and pids are kept in a folder of the session's
# own, QUORVANE_XSESSION_DIR if given (it is made and kept), else a new one under
# ${TMPDIR:-/tmp} that the stop removes.
set -euo pipefail
tmp=${TMPDIR:-/tmp}
if [ "${1:-}" = stop ]; then
  want=${2:?usage: xsession.sh stop DISPLAY}
  for state in "$tmp"/quorvane-xsession.*/display ${QUORVANE_XSESSION_DIR:+"$QUORVANE_XSESSION_DIR/display"}; do
    [ -f "$state" ] && [ -O "$state" ] && [ "$(cat "$state")" = "$want" ] || continue
    dir=$(dirname "$state")
    [ -f "$dir/pids" ] && kill $(cat "$dir/pids") 2>/dev/null || true
    rm -f "$dir/display" "$dir/pids"
    [ -f "$dir/made" ] && rm -rf "$dir"
  done
  exit 0
fi
if [ -n "${QUORVANE_XSESSION_DIR:-}" ]; then
  dir=$QUORVANE_XSESSION_DIR
  mkdir -p "$dir"
else
  dir=$(mktemp -d "$tmp/quorvane-xsession.XXXXXX")
  touch "$dir/made"
fi
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 3>"$dir/displayfd" &
xvfb=$!
n=
for _ in $(seq 100); do
  n=$(tr -dc 0-9 <"$dir/displayfd" 2>/dev/null || true)
  [ -n "$n" ] && break
  kill -0 $xvfb 2>/dev/null || break
  sleep 0.1
done
if [ -z "$n" ]; then
  kill $xvfb 2>/dev/null || true
  echo "Xvfb did not start (its log: $dir/xvfb.log):" >&2
  cat "$dir/xvfb.log" >&2 || true
  exit 1
fi
pids=$xvfb
DISPLAY=:$n openbox >"$dir/openbox.log" 2>&1 &
pids="$pids $!"
DISPLAY=:$n trayer --edge bottom --align right --widthtype pixel --width 120 --height 24 \
  >"$dir/trayer.log" 2>&1 &
pids="$pids $!"
echo "$pids" >"$dir/pids"
echo ":$n" >"$dir/display"
sleep 0.5
echo ":$n"
