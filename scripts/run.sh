#!/usr/bin/env bash
# Builds Zodado and starts it under Wine. On your own display when there is
# one; otherwise on a private Xvfb display, where nobody sees it: then a
# picture of the desktop is saved once the icon is in the notification area,
# and the commands to look again, press the hotkeys, open the menu and read
# Explorer's values from another terminal are printed. The Wine prefix is a
# fresh one in the temporary directory (TMPDIR, else /tmp), removed when Zodado ends (Quit from its menu, Ctrl+C
# here, or `kill` of this script's process id). With CI set, Zodado is closed
# once it is ready, and the run ends with its exit code.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-env.sh"
zodado_env_begin "$@"
build=$root/build/win64
"$root/scripts/build.sh" win64

trap zodado_env_stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
if [ -n "${DISPLAY:-}" ]; then
  zodado_env_start user
  echo "Zodado runs in a Wine desktop window on $DISPLAY; its icon is in that desktop's notification area."
else
  zodado_env_start private
  echo "No display: Zodado runs on a private Xvfb display $DISPLAY, in a Wine virtual desktop (1024x768)."
fi
# A new Wine prefix has no Explorer settings yet, which Windows always has:
# start from Windows' own defaults (hidden files, protected system files and
# extensions all hidden).
cat >"$ZODADO_ENV_DIR/explorer.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced]
"Hidden"=dword:00000002
"ShowSuperHidden"=dword:00000000
"HideFileExt"=dword:00000001
REG
wine regedit /S "$(winepath -w "$ZODADO_ENV_DIR/explorer.reg" 2>/dev/null)" >/dev/null 2>&1
# In the background, so that a signal to this script ends the run at once.
wine "$build/zodado.exe" &
app=$!

# Waits until the icon is in the notification area (the probe's "ready").
if wine "$build/tests/zodado_probe.exe" ready </dev/null 2>/dev/null | grep -q '^ready'; then
  ready=yes
else
  ready=no
  echo "Zodado did not get ready within 60 s; it may have ended or be showing a message box."
fi

# Without TMPDIR, which another terminal may well have (see zodado_env_begin).
env="env -u TMPDIR WINEPREFIX=$WINEPREFIX WINEDEBUG=-all"
# The desktop's X window by what it is, the visible top-level window of
# explorer.exe: Wine 8 titles it "Default - Wine desktop", Wine 10 "Wine Desktop".
desktop="xdotool search --maxdepth 1 --onlyvisible --class '^explorer\\.exe\$' windowfocus --sync"
advanced='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced'
if [ -n "$ZODADO_XVFB_PID" ] && [ "$ready" = yes ]; then
  picture=$build/run-desktop.png
  /usr/bin/import -window root "$picture"
  echo "A picture of the desktop with the icon in the notification area (bottom right): $picture"
fi
cat <<EOF

From another terminal (the display and the prefix are this run's own):
  Look at the desktop now:
    DISPLAY=$DISPLAY /usr/bin/import -window root /tmp/zodado-desktop.png
  Press the hotkeys (hidden files, file-name extensions), typed into the Wine desktop window:
    DISPLAY=$DISPLAY $desktop key ctrl+alt+h
    DISPLAY=$DISPLAY $desktop key ctrl+alt+e
  Open the tray menu (right-click on the icon; a click elsewhere closes it):
    DISPLAY=$DISPLAY xdotool mousemove 1012 758 click 3
  Read Explorer's three values (Hidden 1 shows hidden files, 2 hides them;
  ShowSuperHidden 1 shows protected system files; HideFileExt 0 shows extensions):
    for v in Hidden ShowSuperHidden HideFileExt; do $env wine reg query '$advanced' /v \$v; done

Quit Zodado from its menu, press Ctrl+C here, or run: kill $$
EOF

if [ -n "${CI:-}" ]; then
  # A CI machine (CI set, as CI services and scripts like
  # ../shared/tools/fresh-machine set it) has nobody to quit Zodado: once it is
  # ready it is closed as another program would close it (WM_CLOSE), and the
  # run ends with Zodado's exit code; not ready, the run fails.
  if [ "$ready" = yes ]; then
    echo "CI is set: closing Zodado now that it is ready."
    wine "$build/tests/zodado_probe.exe" post 16 0 0 </dev/null >/dev/null 2>&1 || true
  else
    kill "$app" 2>/dev/null || true
  fi
fi
set +e
wait "$app"
code=$?
echo "Zodado ended with exit code $code."
[ "$ready" = yes ] || exit 1
exit $code
