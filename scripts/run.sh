#!/usr/bin/env bash
# Builds Zodado and starts it under Wine. On your own display when there is
# one; otherwise on a private Xvfb display. The Wine prefix is a fresh one in
# /tmp, removed when Zodado ends (Quit from its menu, or Ctrl+C here).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/build.sh" win64

. "$root/scripts/wine-env.sh"
trap zodado_env_stop EXIT
trap 'exit 130' INT TERM
if [ -n "${DISPLAY:-}" ]; then
  zodado_env_start user
  echo "Zodado runs in a Wine desktop window on $DISPLAY; its icon is in that desktop's notification area."
else
  zodado_env_start private
  echo "No display: Zodado runs on a private Xvfb display $DISPLAY, in a Wine virtual desktop (1024x768)."
fi
echo "Prefix: $WINEPREFIX. Quit Zodado from its menu, or press Ctrl+C."
set +e
wine "$root/build/win64/zodado.exe"
code=$?
echo "Zodado ended with exit code $code."
exit $code
