#!/usr/bin/env bash
# One shard of a test run (scripts/shards.py starts them): its own Wine prefix
# (a copy of the run's prepared one), Xvfb display, held Wine desktop and
# wineserver, in which it takes tests from the run's queue and runs them, a
# batch at a time, one ctest each (`shards.py --work`), so that all its tests
# share that registry and desktop as a serial run's do. Once no test of its
# kind of desktop waits, it may start again, prefix and all, on the other
# kind (the queue says which: SHARD_DIR/next).
# Usage: scripts/shard.sh SHARD_DIR KIND -- [ctest arguments]
# SHARD_DIR holds a directory for each build, with a CTestTestfile.cmake that
# takes in that build's tests (so that its ctests keep their own Testing/
# directory, cost data and logs, apart from the other shards' over the same
# build) and the build's directory in the file `build`; ctest writes its
# results there, a JUnit file for each batch.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-env.sh"
zodado_env_begin "$@"
shard_dir=$1 kind=$2
shift 2
[ "${1:-}" = -- ] && shift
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
# The desktop's holder is the 64-bit probe (scripts/test.sh names it), whatever
# the builds.
for part in "$shard_dir"/*/build; do
  ZODADO_BUILD_DIR=$(cat "$part")
  break
done
export ZODADO_BUILD_DIR
cd "$root"
code=0
while [ -n "$kind" ]; do
  echo "$kind desktop: started at $(date -u +%T)"
  export ZODADO_DESKTOP=$kind
  zodado_env_start private
  zodado_env_hold_desktop
  echo "prefix $WINEPREFIX, display $DISPLAY, desktop ready at $(date -u +%T)"
  python3 "$root/scripts/shards.py" --work "$shard_dir" "$kind" -- "$@" || code=$?
  zodado_env_stop
  kind=$(cat "$shard_dir/next")
done
exit $code
