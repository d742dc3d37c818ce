#!/usr/bin/env bash
# Makes the README's pictures in docs/: builds Zodado, starts a throw-away Wine
# desktop on a private X display and runs every desktop scenario whose name
# begins with screenshot_, each saving its picture there.
# Usage: scripts/screenshots.sh [win64|win32]
# ZODADO_BUILD_DIR picks another build directory than build/<preset>.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preset=${1:-win64}
export ZODADO_BUILD_DIR=${ZODADO_BUILD_DIR:-$root/build/$preset}
"$root/scripts/build.sh" "$preset"

. "$root/scripts/wine-env.sh"
trap zodado_env_stop EXIT
trap 'exit 130' INT TERM
zodado_env_start private
zodado_env_hold_desktop
export ZODADO_SCREENSHOT_DIR="$root/docs"
mkdir -p "$ZODADO_SCREENSHOT_DIR"

names=$(python3 "$root/tests/desktop/run.py" --list | grep '^screenshot_' || true)
[ -n "$names" ] || { echo "No screenshot scenarios found." >&2; exit 1; }
failed=0
for name in $names; do
  python3 "$root/tests/desktop/run.py" "$name" || failed=1
done
exit "$failed"
