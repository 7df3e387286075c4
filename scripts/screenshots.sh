#!/usr/bin/env bash
# Makes the screenshots in docs/ again, at scale 1 and 2: the collapsed tab, the open
# strip with a text note and with a web note, the new-note dialog and the custom-time
# dialog. Everything runs on private X servers (Xvfb with openbox and a tray host),
# with a private session bus and a registry of its own in a temporary folder.
#   scripts/screenshots.sh            builds what is missing, then takes the pictures
# Environment: QUORVANE_BUILD_DIR (default build), QUORVANE_SHOT_DISPLAY (the first
# display number to try, default 70).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${QUORVANE_BUILD_DIR:-build}
out=$root/docs
first_display=${QUORVANE_SHOT_DISPLAY:-70}

scripts/deps.sh test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target quorvane quorvane_webview
mkdir -p "$out"

work=$(mktemp -d /tmp/quorvane-shots.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${QUORVANE_SHOT_KEEP:-}" ] && { echo "kept $work"; return; }
  rm -rf "$work"
}
trap cleanup EXIT

# ---------------------------------------------------------------- helpers

# x y w h of a window, frame not included.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                           /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

# The program's visible window of the given size, or nothing.
window_of_size() {  # pid w h
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$1" "" 2>/dev/null); do
    read -r _ _ w h < <(geometry "$id")
    if [ "$w" = "$2" ] && [ "$h" = "$3" ]; then echo "$id"; return 0; fi
  done
  return 1
}

# Waits up to 15 s for a command to succeed.
wait_for() {
  local i
  for i in $(seq 150); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "timed out waiting for: $*" >&2
  return 1
}

strip_is() {  # w h: the strip's window has this size
  window_of_size "$pid" "$1" "$2"
}

visible_named() {  # title
  xdotool search --all --onlyvisible --pid "$pid" --name "^$1" | head -1 | grep -q .
}

# Moves the pointer in small steps, so that the program sees motion over its surface.
move() {  # x0 y0 x1 y1 steps
  local i
  for i in $(seq "$5"); do
    xdotool mousemove $(( $1 + ($3 - $1) * i / $5 )) $(( $2 + ($4 - $2) * i / $5 ))
    sleep 0.03
  done
}

# Crops a rectangle of the screen into docs/, clipped to the screen.
shot() {  # name x y w h
  local x=$2 y=$3 w=$4 h=$5
  [ "$x" -lt 0 ] && { w=$(( w + x )); x=0; }
  [ "$y" -lt 0 ] && { h=$(( h + y )); y=0; }
  [ $(( x + w )) -gt "$screen_w" ] && w=$(( screen_w - x ))
  [ $(( y + h )) -gt "$screen_h" ] && h=$(( screen_h - y ))
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$work/shot.png"
  convert "$work/shot.png" -strip -define png:compression-level=9 "$out/$1.png"
  echo "docs/$1.png  ${w}x${h}"
}

# A dialog with its window manager frame, and a margin around it.
shot_dialog() {  # name title
  local id l r t b x y w h
  id=$(xdotool search --all --onlyvisible --pid "$pid" --name "^$2" | head -1)
  read -r x y w h < <(geometry "$id")
  read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')
  [ -n "${b:-}" ] || { l=0; r=0; t=0; b=0; }
  shot "$1" $(( x - l - 8 * s )) $(( y - t - 8 * s )) $(( w + l + r + 16 * s )) $(( h + t + b + 16 * s ))
}

start_x() {  # width height: prints the display number
  local n
  for n in $(seq "$first_display" $(( first_display + 49 ))); do
    [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] && continue
    Xvfb :$n -screen 0 "$1x$2x24" -nolisten tcp >"$work/xvfb$n.log" 2>&1 &
    pids+=($!)
    local i
    for i in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
    [ -e /tmp/.X11-unix/X$n ] || continue
    display=:$n
    return 0
  done
  echo "no free display" >&2
  exit 1
}

# ---------------------------------------------------------------- the notes

notes=$work/notes
mkdir -p "$notes" "$work/home"
cp "$build/quorvane" "$build/libquorvane_webview.so" "$notes/"
cat >"$notes/購物清單.txt" <<'EOF'
牛奶兩瓶
雞蛋一盒
全麥吐司
蘋果、香蕉
記得帶購物袋
EOF
cat >"$notes/說明.html" <<'EOF'
<!DOCTYPE html>
<html lang="zh-Hant"><head><meta charset="utf-8">
<style>body{font-family:"Noto Sans CJK TC",sans-serif;margin:10px;color:#223}h1{font-size:18px;color:#28508c}
li{margin:4px 0}</style></head>
<body><h1>Quorvane 便條</h1>
<p>滑鼠移到右上角的小標籤，便條就會打開。</p>
<ul><li>「新增」加入文字或網頁便條</li><li>右鍵選單設定時間提示</li><li>拖曳上方橫條移動視窗</li></ul>
</body></html>
EOF
# The registry beside the program: its folder is ours.
printf '[購物清單]\nComponent=1\nFileName=%s\n[說明]\nComponent=0\nFileName=%s\n' \
  "$notes/購物清單.txt" "$notes/說明.html" >"$notes/quorvane.ini"

# A session bus with nothing on it: no desktop services start, none of the user's is used.
mkdir -p "$work/bus"
cat >"$work/bus/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=$work/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
EOF
dbus-daemon --config-file="$work/bus/bus.conf" --nofork --print-address=1 >"$work/bus/address" 2>/dev/null &
pids+=($!)
wait_for test -s "$work/bus/address"
DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus/address")
export DBUS_SESSION_BUS_ADDRESS

# ---------------------------------------------------------------- one run per scale

run() {  # scale suffix
  s=$1
  local suffix=$2
  screen_w=$(( 1280 * s ))
  screen_h=$(( 1024 * s ))
  start_x "$screen_w" "$screen_h"
  export DISPLAY=$display
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  trayer --edge bottom --align right --widthtype pixel --width $(( 120 * s )) --height $(( 24 * s )) \
    >"$work/trayer.log" 2>&1 &
  pids+=($!)
  sleep 1
  xsetroot -solid '#3b4a5c' 2>/dev/null || true  # a desktop's colour behind the pictures

  local runtime=$work/runtime-$s
  mkdir -p "$runtime" && chmod 700 "$runtime"
  env -u QT_QPA_PLATFORM HOME="$work/home" XDG_RUNTIME_DIR="$runtime" QT_SCALE_FACTOR="$s" \
    "$notes/quorvane" >"$work/program-$s.log" 2>&1 &
  pid=$!
  pids+=("$pid")

  local id x y w h
  wait_for strip_is $(( 100 * s )) $(( 50 * s ))
  sleep 0.8
  id=$(strip_is $(( 100 * s )) $(( 50 * s )))
  read -r x y w h < <(geometry "$id")
  # The tab in its corner, with some of the screen beside and below it.
  shot "collapsed$suffix" $(( x - 60 * s )) 0 $(( w + 60 * s )) $(( y + h + 25 * s ))

  # Into the tab from the left: it opens.
  move $(( x - 40 * s )) $(( y + 20 * s )) $(( x + 30 * s )) $(( y + 20 * s )) 10
  wait_for strip_is $(( 275 * s )) $(( 435 * s ))
  sleep 0.8
  id=$(strip_is $(( 275 * s )) $(( 435 * s )))
  read -r x y w h < <(geometry "$id")
  # The pointer off the strip, over the list, so that nothing is highlighted.
  move $(( x + 30 * s )) $(( y + 20 * s )) $(( x + 150 * s )) $(( y + 250 * s )) 6
  sleep 0.5
  shot "strip$suffix" $(( x - 12 * s )) 0 $(( w + 12 * s )) $(( y + h + 12 * s ))

  # The web note's tab, second after 購物清單.
  xdotool mousemove $(( x + 95 * s )) $(( y + 60 * s ))
  sleep 0.2
  xdotool click 1
  sleep 4  # the browser's first page
  id=$(strip_is $(( 275 * s )) $(( 435 * s )))
  read -r x y w h < <(geometry "$id")
  xdotool mousemove $(( x + 150 * s )) $(( y + 250 * s ))
  sleep 0.5
  shot "strip-web$suffix" $(( x - 12 * s )) 0 $(( w + 12 * s )) $(( y + h + 12 * s ))

  # Back to the text note, then "新增": the new-note dialog.
  xdotool mousemove $(( x + 30 * s )) $(( y + 60 * s ))
  sleep 0.2
  xdotool click 1
  sleep 0.5
  xdotool mousemove $(( x + 28 * s )) $(( y + 32 * s ))
  sleep 0.2
  xdotool click 1
  wait_for visible_named Form3
  sleep 0.8
  shot_dialog "form3$suffix" Form3
  # Closed without a path: it asks, and OK lets it go.
  xdotool key Escape
  wait_for visible_named 關閉新增視窗
  sleep 0.5
  xdotool windowactivate --sync "$(xdotool search --all --onlyvisible --pid "$pid" --name '^關閉新增視窗' | head -1)" \
    2>/dev/null || true
  sleep 0.3
  xdotool key Return
  wait_for bash -c "! xdotool search --all --onlyvisible --pid $pid --name '^Form3' | grep -q ."
  sleep 0.5

  # Open again if it closed meanwhile, then the popup menu's "增加時間提示".
  if ! strip_is $(( 275 * s )) $(( 435 * s )) >/dev/null; then
    id=$(strip_is $(( 100 * s )) $(( 50 * s )))
    read -r x y w h < <(geometry "$id")
    move $(( x - 40 * s )) $(( y + 20 * s )) $(( x + 30 * s )) $(( y + 20 * s )) 10
    wait_for strip_is $(( 275 * s )) $(( 435 * s ))
    id=$(strip_is $(( 275 * s )) $(( 435 * s )))
    read -r x y w h < <(geometry "$id")
  fi
  move $(( x + 100 * s )) $(( y + 200 * s )) $(( x + 100 * s )) $(( y + 424 * s )) 8
  sleep 0.3
  xdotool click 3
  sleep 0.5
  for k in Down Down Down Return; do xdotool key "$k"; sleep 0.1; done
  wait_for visible_named Form2
  sleep 0.8
  shot_dialog "form2$suffix" Form2
  xdotool key Escape
  sleep 0.3

  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

run 1 ""
run 2 "-2x"
echo "screenshots in $out"
