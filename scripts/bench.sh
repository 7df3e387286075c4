#!/usr/bin/env bash
# The benchmarks. Builds the program and bench/ in Release (build-bench-release), writes
# the fixtures, and runs every benchmark against the bare Qt window of bench/baseline.cpp,
# interleaved in the same run, each X benchmark under an X server of its own (Xvfb with
# openbox and a session bus). Prints per benchmark the program's figure, the baseline's,
# and their ratio: medians of QUORVANE_BENCH_RUNS runs (default 10) with min and max.
# The table is also written to build-bench-release/bench-results.md.
#
#   scripts/bench.sh                 everything (10–15 minutes)
#   QUORVANE_BENCH_RUNS=3 scripts/bench.sh
#   QUORVANE_BENCH_START_RUNS=30     runs of the interleaved start-ups (default 2 × the runs)
#   QUORVANE_BENCH_DISPLAYS="63 64"  the X display numbers to try first
#   QUORVANE_BENCH_LARGE=10000       the registry timed against one of 1,000 notes
#   QUORVANE_BENCH_REMINDERS=10000   the kept reminders timed against none and one
#   QUORVANE_BENCH_ONLY=reminders    the reminders' benchmarks alone
#   QUORVANE_BENCH_ONLY=find         the find's benchmarks alone
#   QUORVANE_BENCH_ONLY=lazy         the big note in front and the long notes lists alone
#   QUORVANE_BENCH_HUGE=100000       the longest notes list started
set -Eeuo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${QUORVANE_BENCH_RUNS:-10}
# The interleaved start-ups take more runs: their targets are the tightest.
start_runs=${QUORVANE_BENCH_START_RUNS:-$((runs * 2))}
build=$root/build-bench-release
# The registry that is timed against one of 1,000 notes.
large=${QUORVANE_BENCH_LARGE:-10000}
# A case whose runs are slow stops taking more runs after this many seconds (at least 3 runs).
budget=${QUORVANE_BENCH_BUDGET_S:-240}
reminders=${QUORVANE_BENCH_REMINDERS:-10000}
huge=${QUORVANE_BENCH_HUGE:-100000}
only=${QUORVANE_BENCH_ONLY:-}

scripts/deps.sh test
extra=()
for p in dbus x11-utils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || extra+=("$p")
done
if [ ${#extra[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${extra[@]}" >/dev/null
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target quorvane quorvane_webview bench_baseline bench_xstart bench_fixture \
  bench_inproc bench_find >/dev/null
bin=$build/bench
baseline=$bin/bench_baseline

work=$(mktemp -d /tmp/quorvane-bench.XXXXXX)
xpids=()
stop_x() {
  local p
  for p in "${xpids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${xpids[@]}"; do wait "$p" 2>/dev/null || true; done
  xpids=()
}
log=$build/bench-programs.log
: >"$log"
failed() { echo "bench: a run failed; the last lines of $log:" >&2; tail -20 "$log" >&2; }
trap 'stop_x; rm -rf "$work"' EXIT
trap failed ERR

# ---------------------------------------------------------------------------------------
# Fixtures. Each X fixture is a folder with its own copy of the program: the registry is
# the file beside the executable.
fixture() {  # NAME bench_fixture-options...
  local dir=$work/$1
  shift
  "$bin/bench_fixture" "$dir" "$@"
  cp "$build/quorvane" "$build/libquorvane_webview.so" "$dir/"
}
echo "writing fixtures in $work"
fixture none
fixture text200 --text 200
fixture text1000 --text 1000
fixture web --text 200 --web 20
fixture text10 --text 10
fixture large --text "$large"
fixture big --big 20
# Ten text notes with and without many kept reminders (the X start), and ten more for the
# in-process runs, which write their own reminders file.
fixture kept0 --text 10
fixture kept --text 10 --reminders "$reminders"
fixture remind --text 10
fixture big1 --big 1
fixture big5 --big 5
fixture big50 --big 50
# One small note, and the longest list (small files: only the one in front is read).
fixture small --text 1
[ "$only" = lazy ] || [ -z "$only" ] && fixture huge --text "$huge" --size 256

# ---------------------------------------------------------------------------------------
# Figures: one file per figure, one number per line.
fig() { echo "$work/fig.$1"; }
field() {  # KEY LINE
  local v
  v=$(tr ' ' '\n' <<<"$2" | sed -n "s/^$1=//p" | head -1)
  [ -n "$v" ] || { echo "missing $1 in: $2" >&2; exit 1; }
  echo "$v"
}
keep() {  # FIGURE KEY LINE [SCALE]
  local v
  v=$(field "$2" "$3")
  awk -v v="$v" -v s="${4:-1}" 'BEGIN { printf "%.6f\n", v * s }' >>"$(fig "$1")"
}
# median min max count of a figure
stats() { sort -g "$(fig "$1")" | awk '{ a[NR] = $1 } END {
  m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; print m, a[1], a[NR], NR }'; }

results=$build/bench-results.md
: >"$work/rows"
row() { echo "$*" >>"$work/rows"; }
# A row of program against baseline: LABEL UNIT PROGRAM-FIGURE BASELINE-FIGURE TARGET-KIND TARGET
#   TARGET-KIND ratio: program/baseline <= TARGET;  plus: program - baseline <= TARGET (MiB);
#   plusus: the same in µs
compare() {
  local label=$1 unit=$2 p=$3 b=$4 kind=$5 target=$6
  read -r pm pmin pmax pn < <(stats "$p")
  read -r bm bmin bmax bn < <(stats "$b")
  local ratio verdict
  ratio=$(awk -v a="$pm" -v b="$bm" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "–" }')
  if [ "$kind" = ratio ]; then
    verdict=$(awk -v r="$ratio" -v t="$target" 'BEGIN { print (r <= t ? "met" : "missed") }')
    target="≤ ${target}×"
  elif [ "$kind" = plus ] || [ "$kind" = plusus ]; then
    local diff what=MiB
    [ "$kind" = plusus ] && what=µs
    diff=$(awk -v a="$pm" -v b="$bm" 'BEGIN { printf "%+.1f", a - b }')
    verdict=$(awk -v d="$diff" -v t="$target" 'BEGIN { print (d <= t ? "met" : "missed") }')
    ratio="$(times "$ratio") ($diff $what)"
    target="≤ baseline + $target $what"
    row "| $label | $(fmt "$pm") [$(fmt "$pmin")–$(fmt "$pmax")] | $(fmt "$bm") [$(fmt "$bmin")–$(fmt "$bmax")] | $ratio | $target | $verdict | $pn |"
    return
  else
    target=–
    verdict=–
  fi
  row "| $label | $(fmt "$pm") [$(fmt "$pmin")–$(fmt "$pmax")] | $(fmt "$bm") [$(fmt "$bmin")–$(fmt "$bmax")] | $(times "$ratio") | $target | $verdict | $pn |"
}
times() { if [ "$1" = – ]; then echo –; else echo "$1×"; fi; }
fmt() { awk -v v="$1" 'BEGIN { if (v >= 100 || v <= -100) printf "%.0f", v; else if (v >= 10 || v <= -10) printf "%.1f", v; else printf "%.2f", v }'; }

# ---------------------------------------------------------------------------------------
# An X server of its own for each X benchmark: Xvfb, openbox, a session bus.
start_x() {
  local n candidates=${QUORVANE_BENCH_DISPLAYS:-"63 64 65 66 67 68 69"}
  for n in $candidates $(seq 100 160); do
    [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] && continue
    Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb$n.log" 2>&1 &
    local xp=$!
    for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
    if ! [ -e /tmp/.X11-unix/X$n ] || ! kill -0 $xp 2>/dev/null; then
      kill $xp 2>/dev/null || true
      wait $xp 2>/dev/null || true
      continue
    fi
    xpids+=($xp)
    export DISPLAY=:$n
    openbox >"$work/openbox$n.log" 2>&1 &
    xpids+=($!)
    for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
    dbus-daemon --session --nofork --nosyslog --print-address=3 3>"$work/bus$n" 2>/dev/null &
    xpids+=($!)
    for _ in $(seq 100); do [ -s "$work/bus$n" ] && break; sleep 0.05; done
    DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus$n")
    export DBUS_SESSION_BUS_ADDRESS
    return 0
  done
  echo "no free X display" >&2
  exit 1
}

xrun() {  # FIXTURE|baseline xstart-options...
  local what=$1
  shift
  if [ "$what" = baseline ]; then
    env -u QT_QPA_PLATFORM "$bin/bench_xstart" "$@" -- "$baseline" 2>>"$log"
  elif [ "$what" = baseline-text ]; then
    env -u QT_QPA_PLATFORM "$bin/bench_xstart" "$@" -- "$baseline" --text 2>>"$log"
  else
    env -u QT_QPA_PLATFORM "$bin/bench_xstart" "$@" --dir "$work/$what" -- "$work/$what/quorvane" 2>>"$log"
  fi
}

# Start-up, memory 2 s after the window appeared, browser check; optionally idle wake-ups.
x_case() {  # NAME FIXTURE xstart-options...
  local name=$1 fx=$2
  shift 2
  local order
  echo "X: $name"
  start_x
  local i who line
  for i in $(seq 0 "$runs"); do
    # Run 0 warms the caches and is not counted; the order alternates.
    order="baseline $fx"
    [ $((i % 2)) = 0 ] || order="$fx baseline"
    for who in $order; do
      line=$(xrun "$who" --rss "$@")
      [ "$i" = 0 ] && continue
      local tag=$name.p
      [ "$who" = baseline ] && tag=$name.b
      keep "$tag.start" startup_ms "$line"
      keep "$tag.hwm" hwm_kib "$line" 0.0009765625
      keep "$tag.rss" rss_kib "$line" 0.0009765625
      keep "$tag.procs" procs "$line"
      keep "$tag.browser" browser_procs "$line"
      keep "$tag.mapped" browser_mapped "$line"
      if [[ " $* " == *" --idle "* ]]; then
        keep "$tag.wake" wakeups "$line"
        keep "$tag.cpu" cpu_ticks "$line"
      fi
    done
  done
  stop_x
}

# The start-ups with 0, 200, 1,000 and many notes and the two bare windows, all under one
# X server and interleaved: each run starts each of them once, in an order turned by one
# place from run to run and walked backwards every other run (so that no case always
# follows the same one), so that a slow moment of the machine falls on all of them alike
# and the starts with notes are compared with the start without in the same runs. Each
# program runs 2 s after its window appeared (the memory is read then): ended at once, the
# next start met its teardown and the start-ups came out 35–50 % slower and far more spread.
x_starts() {
  local order=(baseline baseline-text none text200 text1000 large) n=6 i k who line tag
  echo "X: start-up, none / 200 / 1,000 / $large notes and the bare windows, interleaved"
  start_x
  for i in $(seq 0 "$start_runs"); do
    for k in $(if [ $((i % 2)) = 0 ]; then seq 0 $((n - 1)); else seq $((n - 1)) -1 0; fi); do
      who=${order[$(((i + k) % n))]}
      line=$(xrun "$who" --rss)
      # Run 0 warms the caches and is not counted.
      [ "$i" = 0 ] && continue
      case $who in
        baseline) tag=base.b ;;
        baseline-text) tag=base.t ;;
        *) tag=$who.p ;;
      esac
      keep "$tag.start" startup_ms "$line"
      keep "$tag.hwm" hwm_kib "$line" 0.0009765625
      keep "$tag.rss" rss_kib "$line" 0.0009765625
    done
  done
  stop_x
}
# The start with many kept reminders against the start with none: the same ten notes,
# interleaved under one X server; the open descriptors read 2 s after the window.
x_reminders() {
  local i who line
  echo "X: start-up with $reminders kept reminders and with none, interleaved"
  start_x
  for i in $(seq 0 "$start_runs"); do
    for who in $( [ $((i % 2)) = 0 ] && echo "kept0 kept" || echo "kept kept0"); do
      line=$(xrun "$who" --rss)
      [ "$i" = 0 ] && continue
      keep "$who.p.start" startup_ms "$line"
      keep "$who.p.fds" fds "$line"
      keep "$who.p.hwm" hwm_kib "$line" 0.0009765625
    done
  done
  stop_x
}
# The find: the start with many text notes (whose texts are then read for the find, off the
# window's thread) against the start with none, interleaved under one X server.
x_find_starts() {
  local i who line
  echo "X: start-up with $large text notes and with none, interleaved (the find's texts read after the window)"
  start_x
  for i in $(seq 0 "$start_runs"); do
    for who in $( [ $((i % 2)) = 0 ] && echo "none large" || echo "large none"); do
      line=$(xrun "$who" --rss)
      [ "$i" = 0 ] && continue
      keep "find.$who.start" startup_ms "$line"
      keep "find.$who.rss" rss_kib "$line" 0.0009765625
      keep "find.$who.hwm" hwm_kib "$line" 0.0009765625
    done
  done
  stop_x
}
# A 20 MB note in front against a small one, and 10,000 and $huge notes against none,
# interleaved under one X server: the window mapped, its first drawing (the DAMAGE
# extension) and the memory 2 s after, with the strip collapsed.
x_lazy() {
  local order=(none small big large huge) n=5 i k who line
  echo "X: a 20 MB note in front, a small one, none, $large and $huge notes, interleaved"
  start_x
  for i in $(seq 0 "$start_runs"); do
    for k in $(if [ $((i % 2)) = 0 ]; then seq 0 $((n - 1)); else seq $((n - 1)) -1 0; fi); do
      who=${order[$(((i + k) % n))]}
      line=$(xrun "$who" --rss)
      [ "$i" = 0 ] && continue
      keep "lazy.$who.start" startup_ms "$line"
      keep "lazy.$who.drawn" drawn_ms "$line"
      keep "lazy.$who.rss" rss_kib "$line" 0.0009765625
    done
  done
  stop_x
}
[ "$only" = find ] && x_find_starts
if [ -z "$only" ] || [ "$only" = lazy ]; then x_lazy; fi
case "$only" in find | lazy) ;; *) x_reminders ;; esac
if [ -z "$only" ]; then
x_starts
x_case web web --idle 10000

# The check of the check: once a web tab is shown, the browser does come.
echo "X: web, first web tab shown"
start_x
for i in 1 2 3; do
  line=$(xrun web --rss --hover 50,20 --after 6000)
  keep web.shown.procs shown_procs "$line"
  keep web.shown.browser shown_browser_procs "$line"
  keep web.shown.mapped shown_browser_mapped "$line"
  keep web.shown.rss shown_rss_kib "$line" 0.0009765625
done
stop_x

fi  # not only the reminders

# ---------------------------------------------------------------------------------------
# In-process benchmarks on the offscreen platform (no X server needed).
export QT_QPA_PLATFORM=offscreen
XDG_RUNTIME_DIR=$work/runtime
export XDG_RUNTIME_DIR
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

# Pairs of runs, interleaved, alternating the order: NAME A-ARGS -- B-ARGS; figures via
# KEY:FIGURE lists in PAIR_KEYS, PAIR_RUNS runs (default: the runs). Stops taking runs after
# the time budget (at least 3 runs).
pair() {
  local name=$1 i line started=$SECONDS n=${PAIR_RUNS:-$runs}
  shift
  local a=() b=() side=a
  for x in "$@"; do
    if [ "$x" = -- ]; then side=b; continue; fi
    if [ $side = a ]; then a+=("$x"); else b+=("$x"); fi
  done
  echo "in-process: $name"
  for i in $(seq 0 "$n"); do
    for who in $( [ $((i % 2)) = 0 ] && echo "a b" || echo "b a"); do
      if [ "$who" = a ]; then
        line=$("$bin/bench_inproc" "${a[@]}" 2>>"$log")
      else
        line=$("$bin/bench_inproc" "${b[@]}" 2>>"$log")
      fi
      [ "$i" = 0 ] && continue
      for k in $PAIR_KEYS; do keep "$name.$who.${k#*:}" "${k%%:*}" "$line"; done
    done
    if [ "$i" -ge 3 ] && [ $((SECONDS - started)) -gt "$budget" ]; then
      echo "  time budget reached after $i runs" >&2
      break
    fi
  done
}

if [ -z "$only" ]; then
PAIR_KEYS="registry_ms:registry"
pair registry registry "$work/text1000/quorvane.ini" -- registry "$work/large/quorvane.ini"
PAIR_KEYS="formcreate_ms:load"
pair scaling load "$work/text1000/quorvane.ini" -- load "$work/large/quorvane.ini"
# Another program (a sync engine) changes the notes list: a section added, then taken away.
PAIR_KEYS="stall_max_ms:stall shown_ms:shown"
pair reread reread "$work/text1000/quorvane.ini" 5 -- reread "$work/large/quorvane.ini" 5
# The key press and the exit are within a few per cent of their baselines, where one run's
# noise (a busy moment of the machine, an fsync that waits for the disk) moves a median of
# ten: the key press takes twice the runs, the exit (a fraction of a second a run) four times.
PAIR_KEYS="open_ms:open show_ms:show key_median_us:key key_max_us:keymax"
PAIR_RUNS=$((runs * 2)) pair big open "$work/big/quorvane.ini" -- bare-open "$work/big/big.log"
"$bin/bench_inproc" open "$work/big/quorvane.ini" >"$work/big.autosave" 2>>"$log"
PAIR_KEYS="total_ms:exit written:written"
PAIR_RUNS=$((runs * 4)) pair exit exit "$work/text1000/quorvane.ini" 10 -- exit-ref "$work/text1000/quorvane.ini" 10
PAIR_KEYS="cycle_median_us:cycle view_events_per_cycle:events views_made:made"
pair hover hover "$work/text10/quorvane.ini" -- hover "$work/text1000/quorvane.ini"
fi  # not only the reminders
if [ -z "$only" ] || [ "$only" = lazy ]; then
# The same hover, Ctrl+Tab and the scroll button on the longest list against 1,000 notes.
PAIR_KEYS="cycle_median_us:cycle next_tab_median_us:next scroll_median_us:scroll"
pair hoverhuge hover "$work/text1000/quorvane.ini" -- hover "$work/huge/quorvane.ini"
# The 20 MB note in front filled once the strip first opens: the longest hold of the
# window meanwhile, and the memory then against a bare memo given the same text.
PAIR_KEYS="fill_stall_ms:stall fill_ms:fill rss_filled_kib:rss"
PAIR_RUNS=3 pair fill fill "$work/big/quorvane.ini" -- fill "$work/big/quorvane.ini"
PAIR_KEYS="rss_delta_kib:rss"
PAIR_RUNS=3 pair bareopen bare-open "$work/big/big.log" -- bare-open "$work/big/big.log"
fi
if [ -z "$only" ]; then
# Steady typing, 8 keys a second for 8 s, into notes of 1, 5, 20 and 50 MB, with the
# autosave against the same typing without it (the baseline), interleaved.
PAIR_KEYS="stall_ms:stall lag_ms:lag"
for mb in 1 5 20 50; do
  d=big$mb
  [ "$mb" = 20 ] && d=big
  PAIR_RUNS=${QUORVANE_BENCH_TYPING_RUNS:-3} pair "typing$mb" typing "$work/$d/quorvane.ini" 8 -- \
    typing-ref "$work/$d/quorvane.ini" 8
done
# The same typing with earlier versions kept (one due at every write: the worst case)
# against the same typing without them, interleaved; and 10,000 autosaves of one note,
# a version due at each, against as many without versions.
for mb in 1 20 50; do
  d=big$mb
  [ "$mb" = 20 ] && d=big
  PAIR_RUNS=${QUORVANE_BENCH_TYPING_RUNS:-3} pair "typingv$mb" typing-versions "$work/$d/quorvane.ini" 8 -- \
    typing "$work/$d/quorvane.ini" 8
done
PAIR_KEYS="total_ms:total versions:kept most:most"
PAIR_RUNS=1 pair thin versions-thin "$work/thin" 10000 -- versions-none "$work/thin" 10000
fi  # not only the reminders
# Start (FormCreate), and one reminder fired and one cancelled, among many kept ones and
# among none or one.
if [ "$only" != find ] && [ "$only" != lazy ]; then
PAIR_KEYS="formcreate_ms:load fds_added:fds"
pair remstart reminders "$work/remind/quorvane.ini" 0 -- reminders "$work/remind/quorvane.ini" "$reminders"
PAIR_KEYS="fire_us:fire cancel_us:cancel"
pair remone reminders "$work/remind/quorvane.ini" 1 -- reminders "$work/remind/quorvane.ini" "$reminders"
fi
# The find in-process: the texts of many notes read after the window is up, and keys in
# its field once they are, against the same on a registry of none, interleaved.
if [ -z "$only" ] || [ "$only" = find ]; then
  echo "in-process: find, $large text notes and none"
  for i in $(seq 0 "$runs"); do
    for who in $( [ $((i % 2)) = 0 ] && echo "large none" || echo "none large"); do
      line=$("$bin/bench_find" "$work/$who/quorvane.ini" 2>>"$log")
      [ "$i" = 0 ] && continue
      for k in read_ms:read hold_ms:hold key_median_ms:key key_max_ms:keymax rss_kib:rss held_kib:held; do
        s=1
        case $k in rss_kib:* | held_kib:*) s=0.0009765625 ;; esac
        keep "findin.$who.${k#*:}" "${k%%:*}" "$line" "$s"
      done
    done
  done
fi

# ---------------------------------------------------------------------------------------
cores=$(nproc)
qt=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null | cut -d- -f1 || echo "?")
if [ -z "$only" ]; then
for c in none:"no notes" text200:"200 text notes" text1000:"1,000 text notes" large:"$large text notes" \
  web:"200 text + 20 web notes"; do
  n=${c%%:*}
  l=${c#*:}
  b=base.b
  case $n in
    none) st=1.15; mem=10 ;;
    text200) st=1.3; mem=15 ;;
    text1000) st=2; mem=20 ;;
    large) st=4; mem=80 ;;
    web) st=1.5; mem= ; b=web.b ;;
  esac
  compare "start-up to window mapped (ms), $l" ms $n.p.start $b.start ratio $st
  if [ -n "$mem" ]; then
    compare "peak RSS (MiB), $l" MiB $n.p.hwm $b.hwm plus $mem
  else
    compare "peak RSS (MiB), $l" MiB $n.p.hwm $b.hwm none -
  fi
  compare "RSS 2 s after the window (MiB), $l" MiB $n.p.rss $b.rss none -
  if [ "$n" = none ]; then
    compare "for comparison: the baseline with one line of text, start-up (ms)" ms base.t.start base.b.start none -
    compare "for comparison: the baseline with one line of text, peak RSS (MiB)" MiB base.t.hwm base.b.hwm none -
  fi
done
# The start with notes against the start without (both the program, the same interleaved runs).
compare "start-up, no notes vs the baseline with one line of text (ms)" ms none.p.start base.t.start ratio 1.05
compare "start-up, 200 text notes vs no notes (ms)" ms text200.p.start none.p.start ratio 1.1
compare "start-up, 1,000 text notes vs no notes (ms)" ms text1000.p.start none.p.start ratio 1.25
compare "start-up, $large text notes vs no notes (ms)" ms large.p.start none.p.start ratio 1.5
# whole numbers: "met" when the largest is 0
zero() { awk -v v="$1" 'BEGIN { print (v + 0 == 0 ? "met" : "missed") }'; }
int() { awk -v v="$1" 'BEGIN { printf "%d", v + 0.5 }'; }
read -r _ _ bmx bn < <(stats web.p.browser)
read -r _ _ mmx _ < <(stats web.p.mapped)
row "| browser processes / WebEngine library mapped before a web tab is shown, 200 text + 20 web | max $(int "$bmx") / max $(int "$mmx") | – | – | none | $(zero "$(awk -v a="$bmx" -v b="$mmx" 'BEGIN { print a + b }')") | $bn |"
read -r sp _ _ sn < <(stats web.shown.browser)
read -r sm _ _ _ < <(stats web.shown.mapped)
read -r sr _ _ _ < <(stats web.shown.rss)
row "| the same after the first web tab was shown (the check is live) | $(int "$sp") browser processes, library mapped: $(int "$sm"), $(fmt "$sr") MiB | – | – | browser starts | $(awk -v s="$sp" 'BEGIN { print (s > 0 ? "seen" : "NOT seen") }') | $sn |"
compare "idle wake-ups in 10 s, pointer away, 200 text + 20 web" n web.p.wake web.b.wake none -
read -r _ _ wmx _ < <(stats web.p.wake)
read -r cm _ cmx cn < <(stats web.p.cpu)
row "| idle CPU ticks in 10 s (program), largest | $(int "$cmx") | – | – | no wake-ups | $(zero "$wmx") | $cn |"
compare "LoadNotes (FormCreate), $large vs 1000 text notes (ms)" ms scaling.b.load scaling.a.load ratio 11
compare "registry alone (read, parse, the reads of LoadNotes), $large vs 1000 sections (ms)" ms registry.b.registry registry.a.registry ratio 12
compare "notes list changed elsewhere, longest hold of the window in 10 changes, $large vs 1000 notes (ms; the bar: 30 ms)" ms reread.b.stall reread.a.stall none -
compare "notes list changed elsewhere, until the tabs follow (250 ms of it the settle wait), $large vs 1000 notes (ms)" ms reread.b.shown reread.a.shown ratio 1.5
compare "20 MB text note: open vs setPlainText (ms)" ms big.a.open big.b.open ratio 1.3
compare "20 MB text note: shown until the memo is painted (ms)" ms big.a.show big.b.show none -
compare "20 MB text note: one key press + repaint (µs)" us big.a.key big.b.key ratio 1.1
compare "20 MB text note: slowest of 80 key presses (µs)" us big.a.keymax big.b.keymax none -
held=$(field autosave_ms "$(cat "$work/big.autosave")")
row "| 20 MB text note: the longest the window is held by the autosave after typing stops (ms, one run; written in $(fmt "$(field autosave_written_ms "$(cat "$work/big.autosave")")") ms) | $(fmt "$held") | – | – | ≤ 30 ms | $(awk -v v="$held" 'BEGIN { print (v <= 30 ? "met" : "missed") }') | 1 |"
compare "exit, 1,000 notes, 10 edited vs no notes + 10 writes (ms)" ms exit.a.exit exit.b.exit ratio 1.2
read -r _ wmin wmax wn < <(stats exit.a.written)
for mb in 1 5 20 50; do
  read -r am _ amx an < <(stats "typing$mb.a.stall")
  read -r bm _ bmx _ < <(stats "typing$mb.b.stall")
  row "| steady typing into a $mb MB note, 8 keys/s for 8 s: longest event-loop stall with the autosave (ms; median, largest) | $(fmt "$am"), $(fmt "$amx") | $(fmt "$bm"), $(fmt "$bmx") (no autosave) | $(awk -v a="$am" -v b="$bm" 'BEGIN { printf "%+.1f ms", a - b }') | autosave adds ≤ 30 ms | $(awk -v a="$amx" -v b="$bmx" 'BEGIN { print (a - b <= 30 ? "met" : "missed") }') | $an |"
  read -r lm _ lmx ln < <(stats "typing$mb.a.lag")
  row "| the same: the file on disk behind the first key not yet in it (ms; median, largest) | $(fmt "$lm"), $(fmt "$lmx") | – | – | ≤ 2000 ms | $(awk -v v="$lmx" 'BEGIN { print (v <= 2000 ? "met" : "missed") }') | $ln |"
done
for mb in 1 20 50; do
  read -r am _ amx an < <(stats "typingv$mb.a.stall")
  read -r bm _ bmx _ < <(stats "typingv$mb.b.stall")
  row "| steady typing into a $mb MB note with versions kept at every write vs without: longest event-loop stall (ms; median, largest) | $(fmt "$am"), $(fmt "$amx") | $(fmt "$bm"), $(fmt "$bmx") (no versions) | $(awk -v a="$am" -v b="$bm" 'BEGIN { printf "%+.1f ms", a - b }') | no more than without | – | $an |"
  read -r lm _ lmx ln < <(stats "typingv$mb.a.lag")
  read -r km _ kmx _ < <(stats "typingv$mb.b.lag")
  row "| the same: the file on disk behind the first key not yet in it (ms; median, largest) | $(fmt "$lm"), $(fmt "$lmx") | $(fmt "$km"), $(fmt "$kmx") (no versions) | $(awk -v a="$lm" -v b="$km" 'BEGIN { printf "%+.1f ms", a - b }') | no more than without | – | $ln |"
done
read -r tk _ _ _ < <(stats thin.a.kept)
read -r tm _ _ _ < <(stats thin.a.most)
compare "10,000 autosaves of one note, a version due at each, vs without versions (ms)" ms thin.a.total thin.b.total ratio 10
row "| versions left on disk after those 10,000 autosaves (34 days of them) | $(int "$tk") | – | – | ≤ $(int "$tm") (the thinned set) | $(awk -v a="$tk" -v b="$tm" 'BEGIN { print (a <= b ? "met" : "missed") }') | 1 |"
row "| files written at that exit | $(int "$wmin")–$(int "$wmax") | – | – | 10 | $(awk -v a="$wmin" -v b="$wmax" 'BEGIN { print (a == 10 && b == 10 ? "met" : "missed") }') | $wn |"
compare "hover: one expand + collapse, 1,000 vs 10 notes (µs)" us hover.b.cycle hover.a.cycle ratio 1.1
read -r _ _ hemx hn < <(stats hover.b.events)
read -r _ _ hmmx _ < <(stats hover.b.made)
row "| hover, 1,000 notes: note-view resize/layout/show events per cycle, views made (largest) | $(fmt "$hemx"), $(int "$hmmx") | – | – | 0, 0 | $(zero "$(awk -v a="$hemx" -v b="$hmmx" 'BEGIN { print a + b }')") | $hn |"
fi  # not only the reminders
if [ -z "$only" ] || [ "$only" = lazy ]; then
compare "start-up to window mapped, a 20 MB note in front vs a small note (ms)" ms lazy.big.start lazy.small.start ratio 1.2
compare "first drawn, a 20 MB note in front vs a small note (ms)" ms lazy.big.drawn lazy.small.drawn none -
compare "RSS 2 s after the window, collapsed, a 20 MB note in front vs a small note (MiB)" MiB lazy.big.rss lazy.small.rss plus 20
compare "start-up to window mapped, $large notes vs none (ms)" ms lazy.large.start lazy.none.start ratio 1.2
compare "first drawn, $large notes vs none (ms)" ms lazy.large.drawn lazy.none.drawn ratio 1.5
compare "start-up to window mapped, $huge notes vs none (ms)" ms lazy.huge.start lazy.none.start ratio 1.5
compare "first drawn, $huge notes vs none (ms)" ms lazy.huge.drawn lazy.none.drawn ratio 2
compare "RSS 2 s after the window, $huge notes vs none (MiB)" MiB lazy.huge.rss lazy.none.rss plus 60
read -r fm _ fmx fn < <(stats fill.a.stall)
row "| 20 MB note in front, after the first open: the longest the window is held while its memo fills (ms; median, largest) | $(fmt "$fm"), $(fmt "$fmx") | – | – | ≤ 30 ms | $(awk -v v="$fmx" 'BEGIN { print (v <= 30 ? "met" : "missed") }') | $fn |"
read -r wm wmn wmx _ < <(stats fill.a.fill)
row "| the same: from the first open until the memo holds the whole file (ms) | $(fmt "$wm") [$(fmt "$wmn")–$(fmt "$wmx")] | – | – | – | – | $fn |"
compare "the same: the program's memory once it is filled vs a bare memo given the text (KiB, the program's over its start, the memo's over its text)" KiB fill.a.rss bareopen.a.rss none -
compare "hover: one expand + collapse, $huge vs 1,000 notes (µs)" us hoverhuge.b.cycle hoverhuge.a.cycle ratio 1.1
compare "Ctrl+Tab to the next note, $huge vs 1,000 notes (µs)" us hoverhuge.b.next hoverhuge.a.next ratio 1.1
compare "the scroll button, one press, $huge vs 1,000 notes (µs)" us hoverhuge.b.scroll hoverhuge.a.scroll ratio 1.1
fi
int() { awk -v v="$1" 'BEGIN { printf "%d", v + 0.5 }'; }
if [ -z "$only" ] || [ "$only" = find ]; then
  # A figure against a bar of its own: met when its largest is within it.
  within() {  # LABEL FIGURE BASELINE-FIGURE BAR
    read -r m mn mx n < <(stats "$2")
    read -r bm bmn bmx _ < <(stats "$3")
    row "| $1 | $(fmt "$m") [$(fmt "$mn")–$(fmt "$mx")] | $(fmt "$bm") [$(fmt "$bmn")–$(fmt "$bmx")] | – | ≤ $4 (largest) | $(awk -v v="$mx" -v t="$4" 'BEGIN { print (v <= t ? "met" : "missed") }') | $n |"
  }
  if [ "$only" = find ]; then
    compare "find: start-up to window mapped, $large text notes vs none (ms)" ms find.large.start find.none.start ratio 1.5
    compare "find: RSS 2 s after the window (texts read for the find), $large text notes vs none (MiB)" MiB find.large.rss find.none.rss plus 80
    compare "find: peak RSS, $large text notes vs none (MiB)" MiB find.large.hwm find.none.hwm none -
  fi
  within "find: all texts read after the window's first paint, $large text notes of 2 KB vs none (ms)" findin.large.read findin.none.read 3000
  within "find: the window's longest hold meanwhile (ms)" findin.large.hold findin.none.hold 30
  within "find: one key in the find field until the list is updated and painted, median over 61 keys (ms)" findin.large.key findin.none.key 50
  within "find: the same, slowest of the 61 keys (ms)" findin.large.keymax findin.none.keymax 50
  compare "find: RSS in-process once the texts are read, $large text notes vs none (MiB)" MiB findin.large.rss findin.none.rss plus 80
  compare "find: the texts the find holds, folded and the originals kept (MiB)" MiB findin.large.held findin.none.held none -
fi
if [ "$only" != find ] && [ "$only" != lazy ]; then
compare "start-up to window mapped, 10 notes with $reminders kept reminders vs none (ms)" ms kept.p.start kept0.p.start ratio 1.1
read -r fk _ fkmax fkn < <(stats kept.p.fds)
read -r f0 _ _ _ < <(stats kept0.p.fds)
row "| open descriptors 2 s after the window, $reminders kept reminders vs none | $(int "$fk") (max $(int "$fkmax")) | $(int "$f0") | +$(int "$(awk -v a="$fkmax" -v b="$f0" 'BEGIN { print a - b }')") | ≤ +2 | $(awk -v a="$fkmax" -v b="$f0" 'BEGIN { print (a - b <= 2 ? "met" : "missed") }') | $fkn |"
compare "peak RSS, $reminders kept reminders vs none (MiB)" MiB kept.p.hwm kept0.p.hwm none -
compare "FormCreate in-process, $reminders kept reminders vs none (ms)" ms remstart.b.load remstart.a.load none -
# The window is held no longer than among one plus 2 ms (the file is written on a thread of its own).
compare "one reminder fired among $reminders kept vs among one: the window held (µs)" us remone.b.fire remone.a.fire plusus 2000
compare "one reminder cancelled among $reminders kept vs among one: the window held (µs)" us remone.b.cancel remone.a.cancel plusus 2000
fi

{
  echo "Run of $(date -u '+%Y-%m-%d %H:%M UTC') on $cores cores ($(uname -m)), Qt $qt, Release build;"
  echo "medians [min–max] of up to $runs runs ($start_runs for the start-ups without the browser), the program's and the baseline's runs interleaved;"
  echo "ratio = median of the program / median of the baseline (scaling rows: $large / 1000 notes; hover: 1000 / 10 notes)."
  echo
  echo "| benchmark | program | baseline | ratio | target | | runs |"
  echo "|---|---|---|---|---|---|---|"
  cat "$work/rows"
} | tee "$results"
echo
echo "written to $results"
