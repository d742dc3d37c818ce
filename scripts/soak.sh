#!/usr/bin/env bash
# The soak in full: one life of the real zodado.exe through 10,000 hotkey
# toggles, 1,000 menu openings and 200 Settings/About cycles, in a throw-away
# Wine prefix on a private X display. Fails when the registry does not end at
# its start values, when memory, handles or windows grow, or when the program
# no longer answers. Writes the figures into docs/soak-results.md. Takes about
# 2 minutes; CI runs the same scenario at a tenth of the load.
# Usage: scripts/soak.sh [--no-write]
# ZODADO_SOAK_SCALE sets the share of the full load (default 1);
# ZODADO_BUILD_DIR picks another build directory than build/win64.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-env.sh"
zodado_env_begin "$@"
export ZODADO_SOAK_SCALE=${ZODADO_SOAK_SCALE:-1}
command="scripts/soak.sh${*:+ $*}"
[ "$ZODADO_SOAK_SCALE" != 1 ] && command="ZODADO_SOAK_SCALE=$ZODADO_SOAK_SCALE $command"
[ -n "${ZODADO_BUILD_DIR:-}" ] && command="ZODADO_BUILD_DIR=$ZODADO_BUILD_DIR $command"
export ZODADO_BUILD_DIR=${ZODADO_BUILD_DIR:-$root/build/win64}
"$root/scripts/build.sh" win64

output=$(mktemp "$ZODADO_TMPDIR/zodado-soak.XXXXXX")
trap 'zodado_env_stop; rm -f "$output"' EXIT
zodado_env_start private
zodado_env_hold_desktop
set +e
python3 "$root/tests/desktop/run.py" soak_hotkeys_menus_and_dialogs_leave_no_trace 2>&1 | tee "$output"
code=${PIPESTATUS[0]}
set -e
ZODADO_SOAK_COMMAND="$command" python3 "$root/tests/bench/soak_report.py" "$output" "$code" "$@"
exit "$code"
