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
    # The first free display from a random start, so that runs side by side
    # do not race for the same number; a display that Xvfb refuses is skipped.
    local n tries
    n=$((100 + RANDOM % 400))
    for tries in $(seq 40); do
      n=$((n + 1))
      [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
      Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
      ZODADO_XVFB_PID=$!
      for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        kill -0 "$ZODADO_XVFB_PID" 2>/dev/null || break
        sleep 0.1
      done
      kill -0 "$ZODADO_XVFB_PID" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ] && break
      ZODADO_XVFB_PID=
    done
    [ -n "$ZODADO_XVFB_PID" ] || { echo "Could not start an Xvfb display." >&2; return 1; }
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
  # ZODADO_DPI=144 (or 192): the display's DPI for every program of the prefix,
  # read when a program starts.
  if [ -n "${ZODADO_DPI:-}" ]; then
    printf '\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:%08x\n' "$ZODADO_DPI" >>"$ZODADO_ENV_DIR/setup.reg"
  fi
  wine regedit /S "$(winepath -w "$ZODADO_ENV_DIR/setup.reg" 2>/dev/null)" >/dev/null 2>&1
  wineserver -w
  # Keep one wineserver for the whole run: key security survives only while it
  # runs, and each test starts in ~50 ms instead of seconds.
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

zodado_env_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  if [ -n "${ZODADO_XVFB_PID:-}" ]; then
    kill "$ZODADO_XVFB_PID" 2>/dev/null || true
    wait "$ZODADO_XVFB_PID" 2>/dev/null || true
  fi
  [ -n "${ZODADO_ENV_DIR:-}" ] && rm -rf "$ZODADO_ENV_DIR"
  return 0
}
