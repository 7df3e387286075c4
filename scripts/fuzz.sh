#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   scripts/fuzz.sh            30 seconds each (what the tests run is shorter)
#   scripts/fuzz.sh 3600       an hour each
# New inputs go to build-fuzz/corpus-*, the seeds in tests/fuzz/corpus stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
out=${QUORVANE_FUZZ_DIR:-build-fuzz}
mkdir -p "$out"
flags=(-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I.)
clang++ "${flags[@]}" tests/fuzz/ini_fuzz.cpp core/ini_document.cpp -o "$out/ini_fuzz"
clang++ "${flags[@]}" tests/fuzz/text_fuzz.cpp core/text_note.cpp -o "$out/text_fuzz"
clang++ "${flags[@]}" tests/fuzz/reminder_fuzz.cpp core/reminder_file.cpp core/text_note.cpp -o "$out/reminders_fuzz"
total=0
for target in ini text reminders; do
  mkdir -p "$out/corpus-$target"
  log="$out/$target.log"
  "$out/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    "$out/corpus-$target" "tests/fuzz/corpus/$target" >"$log" 2>&1 || { tail -40 "$log"; exit 1; }
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  echo "fuzz $target: $runs inputs in ${seconds}s, no failure"
  total=$((total + runs))
done
echo "fuzz: $total inputs in all"
