#!/usr/bin/env bash
# The strip on sway, headless, with Xwayland: without a rule sway centres the tab; with the
# README's window rule it is floating, sticky and in the top-right corner of the output.
# The rule is read from the README, so the text a user copies is the text tested.
# Skipped (status 77, with the reason) where sway is not installed (scripts/deps.sh test installs it),
# or where QUORVANE_NO_SKIPS is set a failure.
# sway_rule.sh PROGRAM README
set -euo pipefail
prog=$1
readme=$2
# A case that cannot run says why: skipped, or failed where no skip may count (.ci/run).
skip() {
  echo "SKIP: $1"
  [ -n "${QUORVANE_NO_SKIPS:-}" ] && { echo "(QUORVANE_NO_SKIPS is set)"; exit 1; }
  exit 77
}
for tool in sway swaymsg Xwayland python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
rule=$(grep -m1 '^for_window \[class="\^quorvane\$"' "$readme") \
  || { echo "FAIL: no for_window rule in the README"; exit 1; }
# sway refuses to run as root: as root, sway and the program run as nobody.
as=()
if [ "$(id -u)" = 0 ]; then
  id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null \
    || skip "running as root and no user nobody (or no setpriv) to run sway as"
  as=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-sway.XXXXXX")
sway_pid=
finish() {
  [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null && wait "$sway_pid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
mkdir -m 700 "$work/run"
mkdir "$work/app"
cp "$prog" "$work/app/quorvane"
cp "$(dirname "$prog")/libquorvane_webview.so" "$work/app/" 2>/dev/null || true
chmod 755 "$work"
# The program ends with the X server, when sway exits: no leak report for that.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
[ "$(id -u)" = 0 ] && chown -R nobody: "$work/run" "$work/app"

# The Xwayland view of the strip as "x y width height floating sticky", or nothing.
strip() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def walk(n):
    if n.get("shell") == "xwayland" and n.get("name") == "Form1":
        r = n["rect"]
        print(r["x"], r["y"], r["width"], r["height"], n["type"] == "floating_con", n["sticky"])
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))'
}
# wait_for PATTERN: until the strip's view matches (10 s), then prints it.
wait_for() {
  local s=
  for _ in $(seq 100); do
    s=$(strip 2>/dev/null) || true
    [[ "$s" =~ $1 ]] && break
    sleep 0.1
  done
  echo "$s"
}

status=0
for case in plain rule; do
  {
    echo "xwayland enable"
    echo "output HEADLESS-1 mode 1280x1024 position 0 0"
    if [ $case = rule ]; then echo "$rule"; fi
  } >"$work/$case.conf"
  chmod 644 "$work/$case.conf"
  rm -f "$work"/run/sway-ipc.* "$work/app/quorvane.ini"
  env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK HOME="$work/app" XDG_RUNTIME_DIR="$work/run" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${as[@]}" sway -c "$work/$case.conf" >"$work/sway-$case.log" 2>&1 &
  sway_pid=$!
  for _ in $(seq 100); do
    ls "$work"/run/sway-ipc.*.sock >/dev/null 2>&1 && break
    sleep 0.1
  done
  SWAYSOCK=$(ls "$work"/run/sway-ipc.*.sock 2>/dev/null | head -1) || true
  export SWAYSOCK
  [ -n "$SWAYSOCK" ] || { cat "$work/sway-$case.log"; echo "FAIL: sway did not start"; exit 1; }
  swaymsg -q exec "cd '$work/app' && exec ./quorvane 2>err-$case"
  if [ $case = plain ]; then
    tab=$(wait_for '^590 487 100 50 ')
    echo "without the rule, the tab (x y width height floating sticky): $tab"
    [[ "$tab" =~ ^590\ 487\ 100\ 50\  ]] || { echo "FAIL: sway did not centre the tab"; status=1; }
  else
    tab=$(wait_for '^1180 0 100 50 True True$')
    echo "with the rule, the tab (x y width height floating sticky): $tab"
    [ "$tab" = "1180 0 100 50 True True" ] \
      || { echo "FAIL: the rule did not dock the tab (floating, sticky, top-right)"; status=1; }
  fi
  # A second start opens the strip; sway 1.7 centres a window that changes its size.
  swaymsg -q exec "cd '$work/app' && exec ./quorvane"
  echo "opened by a second start: $(wait_for ' 275 435 ')"
  swaymsg -q exit 2>/dev/null || true  # sway may end before it answers
  wait "$sway_pid" 2>/dev/null || true
  sway_pid=
  grep -v 'platform plugin "wayland"' "$work/app/err-$case" || true
done
exit $status
