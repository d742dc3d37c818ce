#!/usr/bin/env bash
# A test run stopped early leaves nothing outside its own folders: no shard's
# folder (prefix, display, desktop) in the temporary folder, no folder of
# wineserver's sockets for a shard's prefix, no process of its prefixes.
# The real scripts/shards.py and scripts/shard.sh run a small ctest project
# of two tests, one on each kind of desktop, so that two shards run at once:
#   - with --stop-on-failure, one test fails once the other has started;
#   - with both running, the run gets SIGINT, as from Ctrl+C at a terminal.
# Each test notes its prefix's socket folder when it starts.
# Usage: tests/check_stopped_run.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-env.sh"
zodado_env_begin "$@"
work=$(mktemp -d "$ZODADO_TMPDIR/zodado-stopped-run.XXXXXX")
run_pid=
cleanup() {
  if [ -n "$run_pid" ] && kill -0 "$run_pid" 2>/dev/null; then
    kill -TERM -- "-$run_pid" 2>/dev/null || true
    wait "$run_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
python=$(python3 -c 'import sys; print(sys.executable)')
# Without a test run's prepared prefixes (this check started by hand), its own.
if [ -z "${ZODADO_PREFIXES:-}" ]; then
  ZODADO_PREFIXES=$work/prefixes
  zodado_env_make_prefixes "$ZODADO_PREFIXES" >/dev/null 2>&1
fi
export ZODADO_PREFIXES
export ZODADO_PROBE64=${ZODADO_PROBE64:-${ZODADO_BUILD_DIR:?}/tests/zodado_probe.exe}
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Waits until every file named exists; the run's own deadline is ctest's.
wait_for() {
  local file
  for file in "$@"; do
    until [ -e "$file" ]; do
      kill -0 "$run_pid" 2>/dev/null || { fail "the run ended before $file came"; return 1; }
      sleep 0.05
    done
  done
}

# A test (a script in the project) that notes its prefix's socket folder in
# $project/$name and then waits to be stopped, or runs $2 instead.
a_test() {  # NAME [WHAT IT DOES THEN]
  cat >"$project/$1.sh" <<EOF
. "$root/scripts/wine-env.sh"
zodado_env_socket_dir "\$WINEPREFIX" >"$project/$1.new" && mv "$project/$1.new" "$project/$1"
${2:-exec sleep 300}
EOF
  echo "add_test(runs_on_the_$1 bash $project/$1.sh)" >>"$project/build/CTestTestfile.cmake"
}

stopped_run() {  # CASE CTEST_ARGUMENTS...
  local case=$1 project=$work/$1 code=0 left socket
  shift
  mkdir -p "$project/build" "$project/tmp"
  if [ "$case" = stop-on-failure ]; then
    # The taskbar's test fails once the tray's runs: its shard ends, and the
    # run stops the other in the middle of its test.
    a_test taskbar "until [ -e '$project/tray' ]; do sleep 0.05; done; exit 1"
  else
    a_test taskbar
  fi
  a_test tray
  echo "set_tests_properties(runs_on_the_tray PROPERTIES LABELS desktop-tray)" >>"$project/build/CTestTestfile.cmake"
  ZODADO_TMPDIR=$project/tmp ZODADO_SHARDS=2 setsid "$python" "$root/scripts/shards.py" \
    "x=$project/build" -- "$@" >"$project/output" 2>&1 &
  run_pid=$!
  wait_for "$project/taskbar" "$project/tray" || return 0
  [ "$case" = interrupted ] && kill -INT "$run_pid"
  wait "$run_pid" || code=$?
  run_pid=
  case $case in
    stop-on-failure) [ "$code" = 1 ] || fail "$case: the run ended with $code, not 1" ;;
    interrupted) [ "$code" = 130 ] || fail "$case: the run ended with $code, not 130" ;;
  esac
  grep -q "runs_on_the_tray (no result)" "$project/output" ||
    fail "$case: the tray's test was not stopped in the middle: $(cat "$project/output")"
  left=$(ls -A "$project/tmp")
  [ -z "$left" ] || fail "$case: left in the temporary folder: $left"
  for socket in "$(cat "$project/taskbar")" "$(cat "$project/tray")"; do
    [ -n "$socket" ] || fail "$case: a shard's prefix names no socket folder"
    [ ! -e "$socket" ] || fail "$case: left $socket"
  done
  if grep -lsz "^WINEPREFIX=$project/" /proc/[0-9]*/environ >/dev/null; then
    fail "$case: processes of its prefixes still run"
  fi
}

stopped_run stop-on-failure --stop-on-failure
stopped_run interrupted
if [ "$failures" != 0 ]; then
  exit 1
fi
echo "a run stopped by a failure or by Ctrl+C leaves nothing behind"
