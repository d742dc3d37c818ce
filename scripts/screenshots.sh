#!/usr/bin/env bash
# Makes the README's pictures in docs/: builds Zodado, starts a throw-away Wine
# desktop on a private X display and runs every desktop scenario whose name
# begins with screenshot_, each saving its picture there; then the menu and
# the dialogs again in a desktop at 144 DPI, as NAME-144dpi.png.
# Usage: scripts/screenshots.sh [win64|win32]
# ZODADO_BUILD_DIR picks another build directory than build/<preset>.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-env.sh"
zodado_env_begin "$@"
preset=${1:-win64}
export ZODADO_BUILD_DIR=${ZODADO_BUILD_DIR:-$root/build/$preset}
"$root/scripts/build.sh" "$preset"

trap 'zodado_env_stop; rm -rf "${shots:-}"' EXIT
trap 'exit 130' INT TERM
# Each kind of desktop its own (the balloon's is one without a taskbar, where
# Wine 10 shows balloons; see tests/desktop/harness.py, DESKTOPS).
names=$(python3 "$root/tests/desktop/run.py" --list taskbar | grep '^screenshot_' || true)
tray_names=$(python3 "$root/tests/desktop/run.py" --list tray | grep '^screenshot_' || true)
[ -n "$names$tray_names" ] || { echo "No screenshot scenarios found." >&2; exit 1; }
failed=0

# Runs the screenshot scenarios $3... in a fresh desktop of kind $2 at $1 DPI,
# each saving its picture into $ZODADO_SCREENSHOT_DIR.
shoot() {
  local dpi=$1 name
  export ZODADO_DESKTOP=$2
  shift 2
  [ $# -gt 0 ] || return 0
  ZODADO_DPI=$dpi zodado_env_start private
  zodado_env_hold_desktop
  for name in "$@"; do
    python3 "$root/tests/desktop/run.py" "$name" || failed=1
  done
  zodado_env_stop
}

# At the usual 96 DPI, every picture.
export ZODADO_SCREENSHOT_DIR="$root/docs"
mkdir -p "$ZODADO_SCREENSHOT_DIR"
shoot 96 taskbar $names
shoot 96 tray $tray_names

# At 144 DPI the menu and the dialogs, named NAME-144dpi.png.
shots=$(mktemp -d "$ZODADO_TMPDIR/zodado-shots.XXXXXX")
export ZODADO_SCREENSHOT_DIR=$shots
shoot 144 taskbar screenshot_tray_menu screenshot_settings_dialog screenshot_about_dialog
for picture in "$shots"/*.png; do
  [ -e "$picture" ] && cp "$picture" "$root/docs/$(basename "$picture" .png)-144dpi.png"
done
exit "$failed"
