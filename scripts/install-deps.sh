#!/usr/bin/env bash
# Installs the Debian packages that building and testing Zodado need, when any
# is missing: the mingw-w64 cross compilers (x64 and x86), Wine, a virtual X
# display with xdotool, ImageMagick for the icon and screenshots, CMake and
# GoogleTest's sources. Uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake make g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools binutils-mingw-w64-x86-64
  wine wine64 xvfb xdotool x11-utils imagemagick googletest python3 zip
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
