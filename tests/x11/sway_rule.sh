#!/usr/bin/env bash
# The strip on sway, headless, with Xwayland. Sway places the windows of X programs itself (it
# centres a floating one whenever it asks for a new size or place); the program asks sway to put
# the strip back where it placed it. Without a rule and with the README's window rule, the tab
# rests in its corner, floating (with the rule, sticky too); the user's path through real
# pointer input (xdotool on sway's Xwayland) then opens the strip in its corner, closes it on its
# margin, follows the corner when the output's size changes, and drags the open strip by its bar;
# a move the user makes through sway itself stays; at a scale factor of 2, and with a web note in
# front (its browser view made as the strip opens), the strip opens and closes in its corner too.
# The rule is read from the README, so the text a user copies is the text tested.
# SWAYSOCK naming the socket through a link is not taken: then the tab stays where sway puts it.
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
for tool in sway swaymsg Xwayland python3 xdotool; do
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

# pointer STEP...: real pointer input on sway's Xwayland, through xdotool run by sway (with its
# DISPLAY, as its user); a STEP is "X Y" (a move), "down" or "up" (the left button), each one
# given its time to arrive. Returns when xdotool has run.
cat >"$work/app/pointer.sh" <<'EOF'
#!/bin/sh
for step in "$@"; do
  case $step in
    down) xdotool mousedown 1 ;;
    up) xdotool mouseup 1 ;;
    *) xdotool mousemove $step ;;
  esac
  sleep 0.2
done
touch "$HOME/pointer.done"
EOF
chmod 755 "$work/app/pointer.sh"
pointer() {
  rm -f "$work/app/pointer.done"
  local args=
  for step in "$@"; do args="$args '$step'"; done
  swaymsg -q exec "'$work/app/pointer.sh'$args"
  for _ in $(seq 100); do
    [ -e "$work/app/pointer.done" ] && return
    sleep 0.1
  done
  echo "FAIL: xdotool did not run"
  status=1
}
# expect WHAT PATTERN: the strip's view, once it matches (or after 10 s), checked against PATTERN.
expect() {
  local s
  s=$(wait_for "$2")
  echo "$1 (x y width height floating sticky): $s"
  [[ "$s" =~ $2 ]] || { echo "FAIL: $1: not where expected ($2)"; status=1; }
}

# Ends this case's sway (and with it the program), then shows what the program said.
stop_sway() {
  swaymsg -q exit 2>/dev/null || true  # sway may end before it answers
  wait "$sway_pid" 2>/dev/null || true
  sway_pid=
  grep -v 'platform plugin "wayland"' "$work/app/err-$case" 2>/dev/null || true
}

status=0
for case in link scaled web plain rule; do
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
  echo "-- $case"
  if [ $case = link ]; then
    # SWAYSOCK naming sway's socket through a link is not taken: nothing asks sway to move the
    # tab, which stays where sway put it, in the middle.
    ln -s "$SWAYSOCK" "$work/run/link.sock"
    swaymsg -q exec "cd '$work/app' && SWAYSOCK='$work/run/link.sock' exec ./quorvane 2>err-$case"
    expect "with SWAYSOCK through a link, the tab" '^590 487 100 50 True False$'
    sleep 1  # time for a request that should not come
    expect "a second later" '^590 487 100 50 True False$'
    stop_sway
    rm -f "$work/run/link.sock"
    continue
  fi
  if [ $case = web ]; then
    # A web note in front: its browser view is made as the strip opens, while sway answers.
    printf '<html><body><h1>web</h1></body></html>\n' >"$work/app/page.html"
    printf '[web]\nComponent=0\nFileName=%s\n' "$work/app/page.html" >"$work/app/quorvane.ini"
    [ "$(id -u)" = 0 ] && chown nobody: "$work/app/page.html" "$work/app/quorvane.ini"
    swaymsg -q exec "cd '$work/app' && exec ./quorvane 2>err-$case"
    expect "with a web note, the tab" '^1180 25 100 50 True False$'
    pointer "1230 40" "1234 45"
    expect "with a web note, opened by the pointer" '^1005 25 275 435 '
    pointer "1100 200" "1100 457"
    expect "with a web note, closed on its margin" '^1180 25 100 50 '
    stop_sway
    rm -f "$work/app/page.html"
    continue
  fi
  if [ $case = scaled ]; then
    # At a scale factor of 2 the strip's places are asked for in the X server's pixels: the
    # tab 200x100 at the right edge, 50 rows down; open 550x870.
    swaymsg -q exec "cd '$work/app' && QT_SCALE_FACTOR=2 exec ./quorvane 2>err-$case"
    expect "at scale 2, the tab" '^1080 50 200 100 True False$'
    pointer "1180 80" "1184 85"
    expect "at scale 2, opened by the pointer" '^730 50 550 870 '
    pointer "1000 400" "1000 914"
    expect "at scale 2, closed on its margin" '^1080 50 200 100 '
    stop_sway
    continue
  fi
  swaymsg -q exec "cd '$work/app' && exec ./quorvane 2>err-$case"
  # The tab 25 rows below the top of the output, at its right edge (1280 - 100).
  if [ $case = plain ]; then
    expect "without the rule, the tab" '^1180 25 100 50 True False$'
  else
    expect "with the rule, the tab" '^1180 25 100 50 True True$'
  fi
  # Onto the tab (the first move enters it, the next one opens it): open in the corner, its
  # right edge on the output's right edge.
  pointer "1230 40" "1234 45"
  expect "opened by the pointer" '^1005 25 275 435 '
  # Through the strip onto its bottom margin: closed, back in the corner.
  pointer "1100 200" "1100 457"
  expect "closed on its margin" '^1180 25 100 50 '
  # A smaller output: the tab follows the corner.
  swaymsg -q output HEADLESS-1 mode 1024x768
  expect "on a 1024x768 output" '^924 25 100 50 '
  # A second start opens the strip, in the corner.
  swaymsg -q exec "cd '$work/app' && exec ./quorvane"
  expect "opened by a second start" '^749 25 275 435 '
  # Dragged by its bar 200 left and 200 down.
  pointer "849 33" down "799 83" "749 133" "699 183" "649 233" up
  expect "dragged by its bar" '^549 225 275 435 '
  # Moved by the user through sway (a key bound to a move): it stays where sway put it.
  sleep 1.5
  swaymsg -q '[title="^Form1$"] move left 100 px'
  expect "moved left by sway" '^449 225 275 435 '
  sleep 1
  expect "a second later" '^449 225 275 435 '
  stop_sway
done
exit $status
