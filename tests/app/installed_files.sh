#!/usr/bin/env bash
# Installs the build into a scratch prefix as `cmake --install` does and checks what the
# desktop reads there: the menu and autostart entries and the software centres' entry,
# each through the validator the desktop's own tools use.
set -euo pipefail
build=$1
# Each tool this check runs, said by name when it is missing (scripts/deps.sh test installs
# them), never a silent end on a command that is not there.
for tool in cmake desktop-file-validate appstreamcli man grep sed; do
  command -v "$tool" >/dev/null || { echo "installed_files: cannot check: $tool is not installed (scripts/deps.sh test installs it)"; exit 1; }
done
prefix=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/quorvane lib/quorvane/libquorvane_webview.so share/applications/quorvane.desktop \
         share/quorvane/quorvane-autostart.desktop share/metainfo/org.quorvane.Quorvane.metainfo.xml \
         share/icons/hicolor/scalable/apps/quorvane.svg share/icons/hicolor/48x48/apps/quorvane.png \
         share/man/man1/quorvane.1.gz; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/quorvane.desktop" "$prefix/share/quorvane/quorvane-autostart.desktop"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/org.quorvane.Quorvane.metainfo.xml"
# The entry names the menu entry that is installed beside it.
grep -q '<launchable type="desktop-id">quorvane.desktop</launchable>' "$prefix/share/metainfo/org.quorvane.Quorvane.metainfo.xml"
# The manual page as man reads it, without a warning of its formatter.
warnings=$(MANPATH="$prefix/share/man" man --warnings quorvane 2>&1 >/dev/null) ||
  { echo "man quorvane: man failed (status $?): $warnings"; exit 1; }
[ -z "$warnings" ] || { echo "man quorvane: $warnings"; exit 1; }
MANPATH="$prefix/share/man" man quorvane 2>/dev/null | grep -q 'EXIT STATUS' || { echo "man quorvane: no EXIT STATUS"; exit 1; }
# Each entry: Name, GenericName and Comment in English, each with its Traditional Chinese.
for e in "$prefix/share/applications/quorvane.desktop" "$prefix/share/quorvane/quorvane-autostart.desktop"; do
  for key in Name GenericName Comment; do
    value=$(sed -n "s/^$key=//p" "$e")
    [ -n "$value" ] || { echo "$e: no $key"; exit 1; }
    LC_ALL=C grep -q "^$key=[[:print:]]*$" "$e" || { echo "$e: $key is not English: $value"; exit 1; }
    grep -q "^$key\[zh_TW\]=" "$e" || { echo "$e: no $key[zh_TW]"; exit 1; }
  done
done
echo "installed files valid"
