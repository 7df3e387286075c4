#!/usr/bin/env bash
# Installs the build into a scratch prefix as `cmake --install` does and checks what the
# desktop reads there: the menu and autostart entries and the software centres' entry,
# each through the validator the desktop's own tools use.
set -euo pipefail
build=$1
prefix=$(mktemp -d /tmp/quorvane-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/quorvane lib/quorvane/libquorvane_webview.so share/applications/quorvane.desktop \
         share/quorvane/quorvane-autostart.desktop share/metainfo/org.quorvane.Quorvane.metainfo.xml \
         share/icons/hicolor/scalable/apps/quorvane.svg share/icons/hicolor/48x48/apps/quorvane.png; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/quorvane.desktop" "$prefix/share/quorvane/quorvane-autostart.desktop"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/org.quorvane.Quorvane.metainfo.xml"
# The entry names the menu entry that is installed beside it.
grep -q '<launchable type="desktop-id">quorvane.desktop</launchable>' "$prefix/share/metainfo/org.quorvane.Quorvane.metainfo.xml"
echo "installed files valid"
