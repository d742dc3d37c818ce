#!/usr/bin/env bash
# zodado_env_stop (scripts/wine-env.sh) ends the desktop holders noted in
# desktop.pids by their ids only while each is still a probe of its own
# prefix: an id noted there may by then be another shard's probe, which must
# live on. Real processes stand in for the probes (their command lines name
# zodado_probe, their environments a prefix), one of this prefix and one of
# another; no Wine is started.
# Usage: tests/check_env_stop.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-env.sh"
zodado_env_begin "$@"
work=$(mktemp -d "${ZODADO_TMPDIR:-${TMPDIR:-/tmp}}/zodado-env-stop.XXXXXX")
others=()
cleanup() {
  local pid
  for pid in "${others[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# A probe's stand-in: its command line starts with the probe's name.
stand_in() {  # PREFIX
  WINEPREFIX=$1 bash -c 'exec -a zodado_probe.exe sleep 300' &
  others+=($!)
}
stand_in "$work/mine/pfx"
mine=$!
stand_in "$work/other/pfx"
other=$!
stand_in "$work/mine/pfx-and-more"
longer=$!
WINEPREFIX=$work/mine/pfx bash -c 'exec -a something-else sleep 300' &
others+=($!)
unrelated=$!
mkdir -p "$work/env"
printf '%s\n' "$mine" "$other" "$longer" "$unrelated" >"$work/env/desktop.pids"
# Once all four are sleep with their environments (bash has exec'd it).
for pid in "$mine" "$other" "$longer" "$unrelated"; do
  until [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = sleep ]; do sleep 0.01; done
done
ZODADO_ENV_DIR=$work/env WINEPREFIX=$work/mine/pfx ZODADO_DESKTOP_PID= ZODADO_XVFB_PID= zodado_env_stop
wait "$mine" 2>/dev/null || true
problems=0
if kill -0 "$mine" 2>/dev/null; then echo "the probe of this prefix was left running"; problems=1; fi
for pid in "$other" "$longer" "$unrelated"; do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "process $pid was stopped: it is no probe of this prefix"
    problems=1
  fi
done
[ "$problems" = 0 ] && echo "zodado_env_stop ends the probes of its own prefix alone"
exit $problems
