# Sourced by the run and test scripts: a throw-away Wine prefix with a virtual
# desktop (taskbar and notification area), and a private X display when asked.
# Every process started here is stopped by its own id or by `wineserver -k`
# for this prefix alone.

# What every script that starts Wine, or a program that does (ctest, the
# harness, scripts/shards.py), calls first, with its own arguments: Wine's
# environment without TMPDIR, and no address-space randomisation.
zodado_env_begin() {
  zodado_env_without_tmpdir
  zodado_env_without_aslr "$@"
}

# Wine 10.0 (Debian 13) crashes at start whenever TMPDIR is in its
# environment, whatever its value (wineboot ends with a segmentation fault or
# glibc's "free(): invalid pointer"); Debian sets TMPDIR for every login where
# pam_tmpdir is installed. The scripts keep using that directory for their own
# files, as ZODADO_TMPDIR, and take TMPDIR out of the environment, so that no
# Wine program they start, directly or through ctest and the harness, sees it.
# A script started by another finds TMPDIR gone and ZODADO_TMPDIR kept.
zodado_env_without_tmpdir() {
  export ZODADO_TMPDIR=${TMPDIR:-${ZODADO_TMPDIR:-/tmp}}
  unset TMPDIR
}

# Runs the calling script again, once, without address-space randomisation
# (its children inherit that). Wine maps the shared user data page at a fixed
# address in every process it starts; with randomisation, Linux now and then
# has put something there first, and the process dies at start with exit
# code 1 and, with WINEDEBUG=-all, not a word ("failed to map the shared user
# data: c0000018" with err+all). Wine's preloader would reserve the address,
# but Debian's Wine comes without one. Call it with the script's arguments.
zodado_env_without_aslr() {
  [ -n "${ZODADO_ASLR_OFF:-}" ] && return 0
  export ZODADO_ASLR_OFF=1
  setarch "$(uname -m)" -R true 2>/dev/null || return 0
  exec setarch "$(uname -m)" -R bash "$0" "$@"
}

zodado_env_start() {  # $1: "private" for an own Xvfb display, "user" to keep $DISPLAY
  ZODADO_ENV_DIR=$(mktemp -d "${ZODADO_TMPDIR:-/tmp}/zodado-env.XXXXXX")
  # Exported for the harness, which holds the desktop again after a logoff
  # and notes the holder's id in desktop.pids (see zodado_env_stop).
  export ZODADO_ENV_DIR
  export WINEPREFIX="$ZODADO_ENV_DIR/pfx"
  zodado_env_wine_variables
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
  # A test run makes its prefixes once, one for each kind of desktop, while
  # it builds (scripts/test.sh), and every shard starts from a copy of one:
  # ZODADO_PREFIXES names their directory. Without it, the prefix is made here.
  local kind=${ZODADO_DESKTOP:-taskbar}
  ZODADO_ENV_OWN_SOCKETS=
  if [ -n "${ZODADO_PREFIXES:-}" ] && [ -z "${ZODADO_DPI:-}" ]; then
    [ -f "$ZODADO_PREFIXES/$kind/ready" ] || { echo "No prepared $kind prefix in $ZODADO_PREFIXES." >&2; return 1; }
    zodado_env_copy_prefix "$ZODADO_PREFIXES/$kind/pfx" "$WINEPREFIX"
  else
    ZODADO_ENV_OWN_SOCKETS=1
    zodado_env_make_prefix "$kind" "$ZODADO_ENV_DIR" || return 1
  fi
  # Keep one wineserver for the whole run: key security survives only while it
  # runs, and each test starts in ~50 ms instead of seconds.
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# What every Wine program of a prefix made here runs with: quiet, and without
# Mono and Gecko, which no test needs and whose installers would hang.
zodado_env_wine_variables() {
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
}

# Makes the prefix $WINEPREFIX for a desktop of kind $1 (taskbar or tray),
# with the files of its set-up in the directory $2; ZODADO_DPI, when set,
# gives its display that DPI. Ends with the prefix's wineserver gone.
zodado_env_make_prefix() {
  local kind=$1 work=$2
  wineboot -i >/dev/null 2>&1
  wineserver -w
  zodado_env_fonts || return 1
  # No crash dialog that would hang a test; every program in one virtual
  # desktop named Default, with its shell switched on: a taskbar with a
  # notification area along the bottom. Wine 8 gives a named desktop the shell
  # by itself; Wine 10 only when asked (EnableShell), and otherwise puts the
  # icons in a small window of their own at the top left, its stand-alone
  # tray, the only place where Wine 10 shows balloons. ZODADO_DESKTOP=tray
  # asks for that one (the scenarios that read balloons run there; Wine 8
  # ignores EnableShell and keeps its taskbar, with balloons).
  # The faces the desktop draws with are named, not left to fontconfig: menus,
  # captions, message boxes, status bars and balloons in Tahoma (bold for
  # captions). The dialogs' faces map as on Windows, where MS Shell Dlg is
  # Microsoft Sans Serif and MS Shell Dlg 2 is Tahoma: Microsoft Sans Serif
  # (the Settings dialog's MS Shell Dlg and the About box's own face) becomes
  # MS Sans Serif, the face it grew from, with its widths.
  local shell=1
  case $kind in
    taskbar) ;;
    tray) shell=0 ;;
    *) echo "ZODADO_DESKTOP must be taskbar or tray, is '$kind'." >&2; return 1 ;;
  esac
  {
    cat <<REG
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1024x768"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops\Default]
"EnableShell"=dword:0000000$shell

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]
"MS Shell Dlg"="MS Sans Serif"
"MS Shell Dlg 2"="Tahoma"
"Microsoft Sans Serif"="MS Sans Serif"

REG
    zodado_window_fonts Tahoma
  } >"$work/setup.reg"
  # ZODADO_DPI=144 (or 192): the display's DPI for every program of the prefix,
  # read when a program starts.
  if [ -n "${ZODADO_DPI:-}" ]; then
    printf '\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:%08x\n' "$ZODADO_DPI" >>"$work/setup.reg"
  fi
  wine regedit /S "$(winepath -w "$work/setup.reg" 2>/dev/null)" >/dev/null 2>&1
  wineserver -w
}

# The prefixes of a test run, one for each kind of desktop, in the directory
# $1 (each in $1/KIND/pfx, with $1/KIND/ready once it is whole), made side by
# side with no display: wineboot is the costliest step of a shard's start
# (20 to 30 s on a busy machine), and it is the same for every shard.
zodado_env_make_prefixes() {
  local dir=$1 kind pids=() failed=0
  for kind in taskbar tray; do
    mkdir -p "$dir/$kind"
    (
      unset DISPLAY
      export WINEPREFIX="$dir/$kind/pfx"
      zodado_env_wine_variables
      zodado_env_make_prefix "$kind" "$dir/$kind" && touch "$dir/$kind/ready"
    ) &
    pids+=($!)
  done
  for kind in "${pids[@]}"; do wait "$kind" || failed=1; done
  return $failed
}

# A prefix of its own at $2 from the prepared one at $1, in a moment and
# nearly without disk: the programs and libraries (nearly all of its 1.3 GB),
# which Wine only ever reads, are hard links to the prepared prefix's;
# everything else (the registry, the ini files, the links of the fonts) is a
# copy, which the programs of this prefix alone change.
zodado_env_copy_prefix() {
  cp -a --link "$1" "$2"
  find "$2" -type f -links +1 ! -iname '*.dll' ! -iname '*.exe' ! -iname '*.drv' ! -iname '*.sys' \
    ! -iname '*.ocx' ! -iname '*.acm' ! -iname '*.cpl' ! -iname '*.tlb' ! -iname '*.nls' -print0 |
    while IFS= read -r -d '' file; do
      cp -p "$file" "$file.copy" && mv -f "$file.copy" "$file"
    done
}

# wineserver keeps its socket outside the prefix: in /tmp/wine-XXXXXX, a
# folder made at the prefix's first start and named in its file
# `wineserver` (every copy of a prefix has the name of the original's), with a
# folder server-DEV-INODE in it for each prefix that has run there; neither
# goes when the wineserver ends. $1: a prefix; prints its server-DEV-INODE
# folder, or nothing when the prefix names none.
zodado_env_socket_dir() {
  local name
  name=$(cat "$1/wineserver" 2>/dev/null) || return 0
  [[ $name =~ ^wine-[A-Za-z0-9]+$ ]] || return 0
  # shellcheck disable=SC2046  # stat prints the two numbers
  printf '%s/%s/server-%x-%x\n' "${TMPDIR:-/tmp}" "$name" $(stat -c '%d %i' "$1")
}

# Removes what the ended wineserver of the prefix $1 left in /tmp: its
# server-DEV-INODE folder, and with "whole" as $2 the wine-XXXXXX folder too,
# which only the owner of the original prefix may do (the copies' wineservers
# share it, and one starting would find it gone under it).
zodado_env_forget_sockets() {
  local dir
  dir=$(zodado_env_socket_dir "$1")
  [ -n "$dir" ] || return 0
  if [ "${2:-}" = whole ]; then
    rm -rf "$(dirname "$dir")"
  else
    rm -rf "$dir"
  fi
}

# Debian's Wine 8 neither reads fonts-wine's files in /usr/share/wine/fonts
# nor copies them into a new prefix: without them Wine draws its menus and
# dialogs with whatever fontconfig offers (Liberation Sans or DejaVu Sans) and
# the caption buttons, which are Marlett glyphs, as letters. Wine does load
# every font in C:\windows\Fonts, so they are linked there.
zodado_env_fonts() {
  local dir=/usr/share/wine/fonts fonts="$WINEPREFIX/drive_c/windows/Fonts" f
  for f in tahoma.ttf tahomabd.ttf marlett.ttf; do
    [ -e "$dir/$f" ] || { echo "Missing $dir/$f: install fonts-wine (scripts/install-deps.sh)." >&2; return 1; }
  done
  mkdir -p "$fonts"
  for f in "$dir"/*; do
    [ -e "$fonts/$(basename "$f")" ] || ln -s "$f" "$fonts/"
  done
}

# The WindowMetrics fonts as a .reg section: every one in the face $1 at 8
# points (11 pixels at 96 dpi), captions bold.
zodado_window_fonts() {
  local face=$1 name weight hex i
  echo '[HKEY_CURRENT_USER\Control Panel\Desktop\WindowMetrics]'
  for name in CaptionFont SmCaptionFont MenuFont MessageFont StatusFont IconFont; do
    weight=400
    [ "$name" = CaptionFont ] && weight=700
    # LOGFONTW: height -11, width, escapement, orientation, weight; italic,
    # underline, strike-out, charset, precisions, quality; variable-pitch
    # Swiss; then 32 UTF-16 units of face name.
    hex=$(printf 'f5,ff,ff,ff,00,00,00,00,00,00,00,00,00,00,00,00,%02x,%02x,00,00,00,00,00,00,00,00,00,22' \
      $((weight & 255)) $((weight >> 8)))
    for ((i = 0; i < 32; i++)); do
      if [ "$i" -lt "${#face}" ]; then hex+=$(printf ',%02x,00' "'${face:i:1}"); else hex+=',00,00'; fi
    done
    echo "\"$name\"=hex:$hex"
  done
  echo
}

# Whether process $1 is a probe of the prefix $2: its command line names the
# probe and its environment that prefix.
zodado_env_owns() {
  grep -qa zodado_probe "/proc/$1/cmdline" 2>/dev/null &&
    grep -qzxF "WINEPREFIX=$2" "/proc/$1/environ" 2>/dev/null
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
  local prefix=${WINEPREFIX:-} pid
  if [ -n "$prefix" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    zodado_env_forget_sockets "$prefix" ${ZODADO_ENV_OWN_SOCKETS:+whole}
  fi
  # The desktop's holders: the one started here, and those the harness
  # started after a logoff (tests/desktop/harness.py, logoff), noted in
  # desktop.pids. `wineserver -k` has ended them with the prefix; one still
  # there is stopped by its id, and only while that id is still a probe of
  # this prefix: a holder the harness started is no child of this shell, so
  # its id is free again once it has ended, and where ids come round quickly
  # (32768 of them, a run starting thousands of processes a minute) the next
  # to have it may be another shard's probe.
  for pid in ${ZODADO_DESKTOP_PID:-} $(cat "${ZODADO_ENV_DIR:-/nonexistent}/desktop.pids" 2>/dev/null); do
    if [ -n "$prefix" ] && zodado_env_owns "$pid" "$prefix"; then
      kill "$pid" 2>/dev/null || true
    fi
  done
  if [ -n "${ZODADO_DESKTOP_PID:-}" ]; then
    wait "$ZODADO_DESKTOP_PID" 2>/dev/null || true
  fi
  if [ -n "${ZODADO_XVFB_PID:-}" ]; then
    kill "$ZODADO_XVFB_PID" 2>/dev/null || true
    wait "$ZODADO_XVFB_PID" 2>/dev/null || true
  fi
  [ -n "${ZODADO_ENV_DIR:-}" ] && rm -rf "$ZODADO_ENV_DIR"
  # Stopped once: a second call (the exit trap after a script stopped it
  # itself) must not touch ids that other processes may have by now.
  ZODADO_DESKTOP_PID= ZODADO_XVFB_PID= ZODADO_ENV_DIR=
  unset WINEPREFIX
  return 0
}
