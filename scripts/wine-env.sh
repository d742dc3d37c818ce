# Sourced by the run and test scripts: a throw-away Wine prefix with a virtual
# desktop (taskbar and notification area), and a private X display when asked.
# Every process started here is stopped by its own id or by `wineserver -k`
# for this prefix alone.

zodado_env_start() {  # $1: "private" for an own Xvfb display, "user" to keep $DISPLAY
  ZODADO_ENV_DIR=$(mktemp -d /tmp/zodado-env.XXXXXX)
  export WINEPREFIX="$ZODADO_ENV_DIR/pfx"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  ZODADO_XVFB_PID=
  if [ "${1:-private}" = private ] || [ -z "${DISPLAY:-}" ]; then
    # Xvfb picks a free display itself and names it once it listens there: a
    # number that looks free may be taken in another root on this machine
    # (Xvfb's abstract sockets are shared), and a server that gave up on it
    # must not leave this run talking to the other root's display.
    local n
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$ZODADO_ENV_DIR/display" >/dev/null 2>&1 &
    ZODADO_XVFB_PID=$!
    while ! n=$(grep -x '[0-9][0-9]*' "$ZODADO_ENV_DIR/display"); do
      if ! kill -0 "$ZODADO_XVFB_PID" 2>/dev/null; then
        ZODADO_XVFB_PID=
        echo "Could not start an Xvfb display." >&2
        return 1
      fi
      sleep 0.05
    done
    export DISPLAY=":$n"
  fi
  wineboot -i >/dev/null 2>&1
  wineserver -w
  # No crash dialog that would hang a test; every program in one virtual
  # desktop named Default, which brings a taskbar with a notification area.
  cat >"$ZODADO_ENV_DIR/setup.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1024x768"
REG
  wine regedit /S "$(winepath -w "$ZODADO_ENV_DIR/setup.reg" 2>/dev/null)" >/dev/null 2>&1
  wineserver -w
  # Keep one wineserver for the whole run: key security survives only while it
  # runs, and each test starts in ~50 ms instead of seconds.
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# Holds the prefix's desktop for the whole run with the test probe ($1, by
# default the one of $ZODADO_BUILD_DIR) and waits until its notification area
# takes icons. Wine closes a desktop about a second after its last program has
# ended (explorer.exe goes, with the taskbar, the tray and the X window), and
# the next program starts a new one: without a holder, every test would start
# against a desktop that is closing or still coming up.
zodado_env_hold_desktop() {
  local probe=${1:-${ZODADO_PROBE64:-$ZODADO_BUILD_DIR/tests/zodado_probe.exe}} loader=wine
  # A 64-bit program gets the 64-bit loader (see wine_loader in tests/desktop/harness.py).
  local pe machine
  pe=$(od -An -tu4 -j60 -N4 "$probe" | tr -d ' ')
  machine=$(od -An -tx2 -j$((pe + 4)) -N2 "$probe" | tr -d ' ')
  [ "$machine" = 8664 ] && [ -x /usr/lib/wine/wine64 ] && loader=/usr/lib/wine/wine64
  "$loader" "$probe" desktop </dev/null >"$ZODADO_ENV_DIR/desktop.out" 2>&1 &
  ZODADO_DESKTOP_PID=$!
  # The probe gives up by itself when no notification area comes.
  while ! grep -q '^desktop ready' "$ZODADO_ENV_DIR/desktop.out"; do
    if ! kill -0 "$ZODADO_DESKTOP_PID" 2>/dev/null; then
      echo "The Wine desktop did not come up: $(cat "$ZODADO_ENV_DIR/desktop.out")" >&2
      return 1
    fi
    sleep 0.1
  done
}

zodado_env_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  if [ -n "${ZODADO_DESKTOP_PID:-}" ]; then
    kill "$ZODADO_DESKTOP_PID" 2>/dev/null || true
    wait "$ZODADO_DESKTOP_PID" 2>/dev/null || true
  fi
  if [ -n "${ZODADO_XVFB_PID:-}" ]; then
    kill "$ZODADO_XVFB_PID" 2>/dev/null || true
    wait "$ZODADO_XVFB_PID" 2>/dev/null || true
  fi
  [ -n "${ZODADO_ENV_DIR:-}" ] && rm -rf "$ZODADO_ENV_DIR"
  return 0
}
