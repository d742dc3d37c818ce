#!/usr/bin/env bash
# Builds Zodado (and its tests) with a CMake preset: win64 by default, or win32.
# ZODADO_BUILD_DIR picks another build directory than build/<preset>.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preset=${1:-win64}
build=${ZODADO_BUILD_DIR:-$root/build/$preset}
"$root/scripts/install-deps.sh" "$preset"
cd "$root"
cmake --preset "$preset" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"
