#!/usr/bin/env bash
# Starts a private X server with a window manager and a tray host for the tests that
# need a real window, and prints the display. Stopped with: scripts/xsession.sh stop DISPLAY
set -euo pipefail
if [ "${1:-}" = stop ]; then
  n=${2#:}
  for f in /tmp/quorvane-x$n.pids; do [ -f "$f" ] && kill $(cat "$f") 2>/dev/null || true; rm -f "$f"; done
  exit 0
fi
for n in $(seq 70 120); do
  [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] && continue
  Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/tmp/quorvane-xvfb$n.log 2>&1 &
  pids=$!
  for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
  [ -e /tmp/.X11-unix/X$n ] || { kill $pids 2>/dev/null; continue; }
  DISPLAY=:$n openbox >/tmp/quorvane-openbox$n.log 2>&1 &
  pids="$pids $!"
  DISPLAY=:$n trayer --edge bottom --align right --widthtype pixel --width 120 --height 24 \
    >/tmp/quorvane-trayer$n.log 2>&1 &
  pids="$pids $!"
  echo "$pids" > /tmp/quorvane-x$n.pids
  sleep 0.5
  echo ":$n"
  exit 0
done
echo "no free display" >&2
exit 1
