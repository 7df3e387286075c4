#!/usr/bin/env bash
# The program on a GNOME-like Wayland session that sets QT_QPA_PLATFORM=wayland for
# everything: mutter, headless, on a private session bus.
#   with Xwayland:    the tab shows in the top-right corner, on top; one line on stderr
#   without Xwayland: the program says why it cannot run and ends with a non-zero status
# wayland_session.sh PROGRAM            runs both cases
# wayland_session.sh PROGRAM --inside   (run by mutter) the case of the session it is in
set -euo pipefail
prog=$1
if [ "${2:-}" = --inside ]; then
  work=$(mktemp -d /tmp/quorvane-wl.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  cp "$prog" "$work/quorvane"
  cp "$(dirname "$prog")/libquorvane_webview.so" "$work/" 2>/dev/null || true
  export QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland
  [ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
  if [ -z "${DISPLAY:-}" ]; then
    rc=0
    "$work/quorvane" 2>"$work/err" || rc=$?
    cat "$work/err"
    [ "$rc" -ne 0 ] || { echo "FAIL: ran without an X display (status 0)"; exit 1; }
    grep -q XWayland "$work/err" || { echo "FAIL: no reason given"; exit 1; }
    [ ! -e "$work/quorvane.ini" ] || { echo "FAIL: wrote a notes list"; exit 1; }
    echo "without Xwayland: says why, status $rc"
    exit 0
  fi
  "$work/quorvane" 2>"$work/err" &
  pid=$!
  win=
  for _ in $(seq 200); do
    win=$(xdotool search --pid "$pid" --name '^Form1$' 2>/dev/null | head -1) || true
    [ -n "$win" ] && [ "$(xdotool getwindowgeometry "$win" | grep -c '1180,25')" = 1 ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { kill "$pid"; cat "$work/err"; echo "FAIL: no strip window"; exit 1; }
  geometry=$(xdotool getwindowgeometry "$win")
  state=$(xprop -id "$win" _NET_WM_STATE)
  kill -TERM "$pid"
  wait "$pid" || { echo "FAIL: status $? at exit"; exit 1; }
  echo "$geometry"; echo "$state"; cat "$work/err"
  grep -q 'Position: 1180,25' <<<"$geometry" || { echo "FAIL: not in its corner"; exit 1; }
  grep -q 'Geometry: 100x50' <<<"$geometry" || { echo "FAIL: not the tab's size"; exit 1; }
  grep -q _NET_WM_STATE_ABOVE <<<"$state" || { echo "FAIL: not on top"; exit 1; }
  [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q 'QT_QPA_PLATFORM=wayland' "$work/err" \
    || { echo "FAIL: not one line on stderr"; exit 1; }
  echo "with Xwayland: the tab in its corner, on top"
  exit 0
fi
self=$(readlink -f "$0")
run=$(mktemp -d /tmp/quorvane-wlrun.XXXXXX)
chmod 700 "$run"
trap 'rm -rf "$run"' EXIT
status=0
for x in "" --no-x11; do
  rm -f "$run/rc"
  # mutter ends when the command it started ends; the command's status is kept in rc.
  XDG_RUNTIME_DIR=$run timeout 120 env -u DISPLAY -u WAYLAND_DISPLAY dbus-run-session -- \
    mutter --headless --wayland --wayland-display=quorvane-test --virtual-monitor 1280x1024 $x -- \
    sh -c "'$self' '$prog' --inside; echo \$? > '$run/rc'" >"$run/log" 2>&1 || true
  grep -v -e '^libmutter-Message' -e 'Window manager warning' -e 'mutter-WARNING' -e '^$' "$run/log" | grep -v -e '^dbus-daemon' -e glamor || true
  [ "$(cat "$run/rc" 2>/dev/null)" = 0 ] || status=1
done
exit $status
