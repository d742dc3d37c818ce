#!/usr/bin/env bash
# One shard of a test run (scripts/shards.py starts them): its own Wine prefix
# (a copy of the run's prepared one), Xvfb display, held Wine desktop and
# wineserver, and for each build whose tests it was given one serial ctest
# over them, one after the other, so that all its tests share that registry
# and desktop as a serial run's do.
# Usage: scripts/shard.sh SHARD_DIR PART_DIR... -- [ctest arguments]
# Each PART_DIR holds a CTestTestfile.cmake that takes in one build's tests
# (so that its ctest keeps its own Testing/ directory, cost data and logs,
# apart from the other shards' over the same build), that build's directory
# in the file `build` and the ctest positions of the tests in `positions`;
# ctest writes its results there, to junit.xml.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-env.sh"
zodado_env_begin "$@"
shard_dir=$1
shift
parts=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  parts+=("$1")
  shift
done
[ $# -gt 0 ] && shift
trap zodado_env_stop EXIT
trap 'exit 130' INT TERM
# The whole shard on one processor (ZODADO_SHARD_CPU, which scripts/shards.py
# deals round the ones the run may use): nearly every Wine call is a round
# trip between the program and its wineserver, and on a virtual machine
# waking a process on another, idle processor costs about ten times as much
# as handing over on the same one (docs/PERFORMANCE.md, "How the figures are
# taken"). A shard's programs take turns anyway.
if [ -n "${ZODADO_SHARD_CPU:-}" ]; then
  taskset -cp "$ZODADO_SHARD_CPU" $$ >/dev/null
fi
echo "shard started at $(date -u +%T)"
# The desktop's holder is the 64-bit probe (scripts/test.sh names it), whatever
# the builds.
ZODADO_BUILD_DIR=$(cat "${parts[0]}/build")
export ZODADO_BUILD_DIR
zodado_env_start private
zodado_env_hold_desktop
echo "prefix $WINEPREFIX, display $DISPLAY, desktop ready at $(date -u +%T)"
cd "$root"
code=0
for part in "${parts[@]}"; do
  ZODADO_BUILD_DIR=$(cat "$part/build")
  ctest --test-dir "$part" --output-on-failure --timeout 300 --output-junit "$part/junit.xml" "$@" \
    -I "0,0,0,$(cat "$part/positions")" || code=$?
  if [ "$code" != 0 ] && [[ " $* " == *" --stop-on-failure "* ]]; then
    break
  fi
done
exit $code
