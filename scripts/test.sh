#!/usr/bin/env bash
# Builds Zodado and runs the whole test suite under Wine, in a throw-away
# prefix on a private X display. Exits non-zero when any test fails.
# Usage: scripts/test.sh [win64|win32] [extra ctest arguments]
# A first argument that starts with "-" is a ctest argument for win64
# (`scripts/test.sh -R fits`).
# ZODADO_BUILD_DIR picks another build directory than build/<preset>.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-env.sh"
zodado_env_without_aslr "$@"
preset=win64
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  preset=${1:-win64}
  shift
fi
export ZODADO_BUILD_DIR=${ZODADO_BUILD_DIR:-$root/build/$preset}
"$root/scripts/build.sh" "$preset"
if [ "$preset" = win32 ]; then
  # Balloons live in explorer.exe, a 64-bit process: reading their text takes
  # the 64-bit probe.
  probe_build=${ZODADO_PROBE64_BUILD_DIR:-$root/build/win64}
  (cd "$root" && cmake --preset win64 -B "$probe_build" >/dev/null && cmake --build "$probe_build" --target zodado_probe >/dev/null)
  export ZODADO_PROBE64="$probe_build/tests/zodado_probe.exe"
fi

trap zodado_env_stop EXIT
trap 'exit 130' INT TERM
zodado_env_start private
zodado_env_hold_desktop
cd "$root"
# Serial: the tests share one registry and one desktop.
ctest --test-dir "$ZODADO_BUILD_DIR" --output-on-failure --timeout 300 "$@"
