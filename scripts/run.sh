#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
# Run it as yourself: deps.sh asks sudo for the packages only. Through sudo the notes list
# would belong to root, and a user's X server (XWayland) turns root's windows away.
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ]; then
  echo "quorvane：這是以 sudo 啟動的，筆記清單檔會屬於 root；請直接以 $SUDO_USER 的身分執行 scripts/run.sh。" >&2
fi
# The strip is a window of the desktop: without one (an ssh session, a console) say so
# now, before anything is installed or built. (The program says the same.)
if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "quorvane：需要桌面工作階段才能執行：沒有 X 顯示器（未設定 DISPLAY）。請在桌面（X11，或有 XWayland 的 Wayland）裡啟動。" >&2
  exit 1
fi
scripts/deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
exec build/quorvane
