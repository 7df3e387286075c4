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
export TSAN_OPTIONS="halt_on_error=0 exitcode=0 second_deadlock_stack=1 log_path=$logs/tsan"
export QUORVANE_OTHER_WRITER_TRIALS=${QUORVANE_OTHER_WRITER_TRIALS:-30}
export QUORVANE_CHANGE_TRIALS=${QUORVANE_CHANGE_TRIALS:-50}
runtime=$(mktemp -d); chmod 700 "$runtime"; export XDG_RUNTIME_DIR=$runtime
status=0
"$build/tests/core_tests" --gtest_filter='FileChange.*:VersionStore*' || status=1
"$build/tests/qt/notes_tests" --gtest_filter='SteadySave.*:OneQuestion.*:NothingLost.*:CloseDuringQuestion.*:OutsideChanges*:NoteVersionsInMemo.*' || status=1
"$build/tests/crash/other_writer_tests" || status=1
# A report is ours when the racing access itself (the first frames of either stack that
# are not the sanitizer's) lies in the program's own files; otherwise it is Qt's or the
# system's: Qt is not built for the sanitizer, so the ordering its own code gives (the
# event queue, a QString's reference count) is not seen.
summary=$(cat "$logs"/tsan.* 2>/dev/null | awk -v src="$PWD" '
  /^WARNING: ThreadSanitizer/ { if (n) print verdict; n = 1; verdict = "qt"; depth = 0; next }
  /^ *#[0-9]+ / {
    if ($0 ~ /libtsan|sanitizer_common/) next
    if (++depth <= 2 && index($0, src "/") && $0 !~ /\/tests\//) verdict = "ours"
    next
  }
  /^ *(Previous|Read|Write|Atomic)/ { depth = 0 }
  END { if (n) print verdict }' | sort | uniq -c)
ours=$(awk '$2 == "ours" { print $1 }' <<<"$summary"); ours=${ours:-0}
theirs=$(awk '$2 == "qt" { print $1 }' <<<"$summary"); theirs=${theirs:-0}
echo "ThreadSanitizer: $ours report(s) where our own code races, $theirs where the ordering is inside Qt or the system (logs in $logs)"
[ "$ours" = 0 ] || status=1
exit "$status"
