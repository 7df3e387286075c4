#!/usr/bin/env bash
# Builds with ThreadSanitizer (build-tsan/) and runs the cases where the writer thread and
# the window's thread meet: the core's replace-when-unchanged race, the autosave of big
# notes under typing and under another program's writes, the questions while writes go on.
# Reports whose stack holds none of our frames are Qt's own (Qt is not built for the
# sanitizer) and are listed apart; a report with a frame of ours fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUORVANE_TSAN_DIR:-build-tsan}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_TESTS=ON -DQUORVANE_BUILD_APP=ON \
  -DQUORVANE_TSAN=ON >/dev/null
cmake --build "$build" -j"${QUORVANE_JOBS:-10}" --target core_tests notes_tests other_writer_tests >/dev/null
logs=$(mktemp -d)
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 log_path=$logs/tsan"
export QUORVANE_OTHER_WRITER_TRIALS=${QUORVANE_OTHER_WRITER_TRIALS:-30}
export QUORVANE_CHANGE_TRIALS=${QUORVANE_CHANGE_TRIALS:-50}
runtime=$(mktemp -d); chmod 700 "$runtime"; export XDG_RUNTIME_DIR=$runtime
status=0
"$build/tests/core_tests" --gtest_filter='FileChange.*' || status=1
"$build/tests/qt/notes_tests" --gtest_filter='SteadySave.*:OneQuestion.*:NothingLost.*:CloseDuringQuestion.*:OutsideChanges*' || status=1
"$build/tests/crash/other_writer_tests" || status=1
ours=0; theirs=0
for f in "$logs"/tsan.*; do
  [ -e "$f" ] || continue
  # One report after another; ours when a frame is in the project's own folders.
  awk -v RS='==================' 'NF' "$f" > "$f.split" || true
  while IFS= read -r -d $'\x1e' report; do
    [ -n "${report//[[:space:]]/}" ] || continue
    if grep -qE '/(core|platform|notes|reminders|app)/[A-Za-z_]+\.(cpp|h):' <<<"$report"; then
      ours=$((ours + 1)); printf '%s\n==================\n' "$report" >> "$logs/ours.txt"
    else
      theirs=$((theirs + 1)); printf '%s\n==================\n' "$report" >> "$logs/qt.txt"
    fi
  done < <(awk -v RS='==================' 'NF { printf "%s\x1e", $0 }' "$f")
done
echo "ThreadSanitizer: $ours report(s) with our own frames, $theirs with only Qt's or the system's (in $logs)"
[ "$ours" = 0 ] || { cat "$logs/ours.txt"; status=1; }
exit "$status"
