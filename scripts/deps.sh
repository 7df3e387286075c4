#!/usr/bin/env bash
# Installs the Debian packages that are missing, and only those.
#   scripts/deps.sh build   what building and running needs
#   scripts/deps.sh test    that, and what the tests need (Xvfb, a window manager, a tray host, clang's fuzzer,
#                           xrandr, the SVG plugin, the desktop's validators, man (the manual page is read
#                           as man reads it), two Wayland compositors with Xwayland (mutter; sway, where the
#                           README's window rule is checked),
#                           newuidmap, through which a user's run of the cases that need a second user maps the
#                           user's subordinate ids)
#   scripts/deps.sh package that, and what scripts/package.sh needs (dpkg-shlibdeps, fakeroot, lintian)
set -euo pipefail
want=(cmake g++ make pkg-config libgtest-dev qt6-base-dev qt6-base-dev-tools qt6-webengine-dev
      qt6-qpa-plugins qt6-translations-l10n libgl-dev libxcb1-dev libxcb-shape0-dev fonts-noto-cjk)
case "${1:-build}" in
  test)
    want+=(xvfb openbox trayer xdotool x11-utils imagemagick xauth clang libclang-rt-14-dev dbus-x11
           xfce4-notifyd dbus-bin x11-xserver-utils libqt6svg6 desktop-file-utils appstream man-db mutter xwayland
           at-spi2-core python3-pyatspi uidmap
           syncthing iproute2 curl xclip strace sway) ;;
  package)
    want+=(dpkg-dev fakeroot lintian file desktop-file-utils appstream) ;;
esac
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
# Only the packages need root: everything else runs as the user who started the command.
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "installing packages needs root: run as root, or install sudo" >&2; exit 1; }
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
