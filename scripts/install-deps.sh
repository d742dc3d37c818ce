#!/usr/bin/env bash
# Installs the Debian packages that building, testing and releasing Zodado
# need, when any is missing. Usage: install-deps.sh [win64|win32|release]
#   win64 (the default): the mingw-w64 cross compilers (x64 and x86), CMake with Ninja,
#     Wine, a virtual X display with xdotool, ImageMagick for the icon and
#     screenshots, GoogleTest's sources, the fonts the Wine desktop draws with,
#     and what the release and its tests use;
#   win32: the same and 32-bit Wine, which needs Debian's i386 architecture;
#   release: only what scripts/release.sh needs (the compilers, CMake and Ninja, the
#     signing tools, git, python3-yaml): no Wine and no test stack.
# Uses sudo when not run as root. Debian 12 (Wine 8, mingw-w64 10) and Debian
# 13 (Wine 10, mingw-w64 12) name these packages alike, so one list serves
# both (installed and run on bare roots of each).
#
# Every package is named: they are installed without Debian's recommended
# packages, and Wine's fonts are only recommended by it. fonts-wine brings
# Tahoma (menus, captions, balloons), MS Sans Serif (the dialogs) and Marlett
# (the caption buttons), which scripts/wine-env.sh links into each prefix; fonts-liberation
# stands in for the Windows faces nothing maps (Arial and the like);
# fonts-ipafont-gothic (IPA P Gothic), fonts-wqy-microhei (WenQuanYi Micro
# Hei), fonts-arphic-uming (AR PL UMing TW) and fonts-nanum (NanumGothic)
# stand in for the faces a Japanese, a Chinese (Simplified), a Chinese
# (Traditional) and a Korean Windows gives the dialogs, MS UI Gothic, SimSun,
# PMingLiU and Gulim (tests/desktop/languages.py).
# locales-all has the locales of every language the tests run Zodado under
# made already (a bare root has only C.UTF-8; make_locale in tests/desktop/
# harness.py falls back to localedef and the sources in locales, at about two
# seconds of processor time a locale), and x11-xkb-utils setxkbmap, for
# the desktop scenario on a German keyboard.
#
# For scripts/release.sh and its tests: osslsigncode signs and verifies the
# exe (Debian 12 has 2.5, Debian 13 2.9), openssl checks the certificate and
# makes the tests' throw-away ones, git dates the zips by the commit, python3
# writes the zips and, with python3-yaml, the winget manifests.
set -euo pipefail
preset=${1:-win64}

case $preset in
  win64|win32|release) ;;
  *) echo "usage: scripts/install-deps.sh [win64|win32|release]" >&2; exit 2 ;;
esac

packages=(
  cmake make ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools binutils-mingw-w64-x86-64
  osslsigncode openssl git python3 python3-yaml
)
if [ "$preset" != release ]; then
  packages+=(
    wine wine64 xvfb xdotool x11-utils imagemagick googletest zip
    fonts-wine fonts-liberation fontconfig fonts-ipafont-gothic fonts-wqy-microhei fonts-arphic-uming fonts-nanum
    locales locales-all x11-xkb-utils
  )
fi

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
