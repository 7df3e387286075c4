#!/usr/bin/env bash
# Builds everything and runs every test through CTest: the core, the windows on the
# offscreen platform, and the real-window tests under a private Xvfb with openbox
# and a tray host started here.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/deps.sh test
jobs=${QUORVANE_JOBS:-$(nproc)}
build=${QUORVANE_BUILD_DIR:-build}
asan=${build}-asan
# The options are given every time: the run command configures build/ without the tests,
# and CMake's cache would otherwise keep that (no tests, or stale ones, and a pass).
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_TESTS=ON -DQUORVANE_BUILD_APP=ON)
cmake -S . -B "$build" "${options[@]}" -DQUORVANE_SANITIZE=OFF >/dev/null
cmake --build "$build" -j"$jobs"
if [ "${QUORVANE_SANITIZE:-1}" = 1 ]; then
  cmake -S . -B "$asan" "${options[@]}" -DQUORVANE_SANITIZE=ON >/dev/null
  cmake --build "$asan" -j"$jobs"
fi
# Everything this run makes outside the build folders is in a folder of its own, removed
# at the end: the X session's logs, the runtime folder, the tests' temporary files. Two
# runs, of two users or at once, never share a name. (The folder may be entered by
# others: tests run as root hand files to "nobody".)
run=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-test.XXXXXX")
chmod 755 "$run"
display=
finish() {
  [ -n "$display" ] && QUORVANE_XSESSION_DIR=$run/xsession "$root/scripts/xsession.sh" stop "$display"
  chmod -R u+rwX "$run" 2>/dev/null || true
  rm -rf "$run"
}
trap finish EXIT
display=$(QUORVANE_XSESSION_DIR=$run/xsession "$root/scripts/xsession.sh")
export QUORVANE_TEST_DISPLAY=$display
export XDG_RUNTIME_DIR=$run/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -m 1777 "$run/tmp"
export TMPDIR=$run/tmp
# The browser library (not ours, built without sanitizers) frees some of its own objects
# through a base-class size; the sanitizer would stop on that inside the library.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_odr_violation=0:new_delete_type_mismatch=0
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== tests"
(cd "$build" && ctest --no-tests=error --output-on-failure -j"$jobs" --timeout 600 "$@")
if [ "${QUORVANE_SANITIZE:-1}" = 1 ]; then
  echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  (cd "$asan" && ctest --no-tests=error --output-on-failure -j"$jobs" --timeout 900 "$@")
fi
