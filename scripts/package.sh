#!/usr/bin/env bash
# Builds the Debian package quorvane_<version>_<arch>.deb into the source folder:
# Release build in build-deb/, the files of `cmake --install` under /usr, dependencies
# from dpkg-shlibdeps; then lintian checks it and the command fails on any error or warning.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package
build=build-deb
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_APP=ON \
  -DQUORVANE_SANITIZE=OFF -DQUORVANE_DEBIAN=ON -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/quorvane_*.deb
(cd "$build" && fakeroot cpack -G DEB >/dev/null)
deb=$(ls "$build"/quorvane_*.deb)
cp "$deb" .
deb=$(basename "$deb")
echo "== $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends
echo "== lintian"
lintian --fail-on error,warning "$deb"
echo "install it with: sudo apt install ./$deb"
