#!/usr/bin/env bash
# Installs the Debian packages that building and testing Zodado need, when any
# is missing: the mingw-w64 cross compilers (x64 and x86), Wine, a virtual X
# display with xdotool, ImageMagick for the icon and screenshots, CMake and
# GoogleTest's sources. With the argument win32 it adds 32-bit Wine, which
# needs Debian's i386 architecture. Uses sudo when not run as root.
set -euo pipefail
preset=${1:-win64}

packages=(
  cmake make g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools binutils-mingw-w64-x86-64
  wine wine64 xvfb xdotool x11-utils imagemagick googletest python3 zip
)

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if [ "$preset" = win32 ]; then
  packages+=(wine32:i386)
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding Debian's i386 architecture for 32-bit Wine"
    "${sudo[@]}" dpkg --add-architecture i386
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
