#!/usr/bin/env bash
# Installs the Debian packages the project needs, when missing. Usage: setup.sh [build|test]
#   build: compiler, Qt, the font for the Chinese texts and the tools that cut the window's own
#   glyphs from it (fontconfig, python3-fonttools); test: also the X server tools, the window
#   managers (openbox, and fluxbox, metacity and icewm for the window checks under others), the
#   notification area, the locale sources the number tests build a comma locale from, and the
#   fuzzing compiler with the symbolizer its sanitizer reports name their source lines with.
set -euo pipefail
what=${1:-build}
pkgs=(g++ cmake ninja-build qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev fonts-wqy-microhei
      libx11-dev libxcb1-dev libxext-dev libfontconfig-dev fontconfig python3 python3-fonttools)
if [ "$what" = test ]; then
  pkgs+=(xvfb xauth openbox fluxbox metacity icewm xdotool wmctrl x11-utils x11-xserver-utils imagemagick
         python3-pyatspi python3-xlib
         at-spi2-core dbus trayer locales clang libclang-rt-14-dev llvm-14 libxdamage-dev)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
