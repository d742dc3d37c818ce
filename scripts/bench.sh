#!/usr/bin/env bash
# Builds Zodado with its benchmarks and runs them under Wine on one CPU, in a
# throw-away prefix on a private X display: toggle cost against the bare
# platform calls, growth with the number of windows, a hung folder view, idle
# CPU, size, imports, memory and handles. Prints the figures and writes them
# into docs/benchmark-results.md; its first line says how long the run took.
# Usage: scripts/bench.sh [--quick] [--no-write]
#   --quick     few repetitions, to check that everything runs (rough figures)
#   --no-write  print the figures, leave docs/benchmark-results.md alone
# ZODADO_BUILD_DIR picks another build directory than build/win64.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-env.sh"
zodado_env_begin "$@"
command="scripts/bench.sh${*:+ $*}"
[ -n "${ZODADO_BUILD_DIR:-}" ] && command="ZODADO_BUILD_DIR=$ZODADO_BUILD_DIR $command"
export ZODADO_BUILD_DIR=${ZODADO_BUILD_DIR:-$root/build/win64}
"$root/scripts/build.sh" win64 >&2

# Everything from here on runs on one CPU, the last this script may use:
# Xvfb, wineserver, explorer and the benchmarks. Nearly every Windows call
# under Wine is a round trip to wineserver, and on a virtual machine whose idle
# CPUs sleep, waking a process on another CPU costs ten times what the round
# trip costs on one (docs/PERFORMANCE.md, "How the figures are taken").
cpu=$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')
taskset -cp "$cpu" $$ >/dev/null
export ZODADO_BENCH_CPU=$cpu

trap zodado_env_stop EXIT
zodado_env_start private
# The desktop is held for the whole run by a probe whose output goes to a file
# of its own. The first program to start on a Wine desktop starts its
# explorer.exe, which inherits that program's standard handles: started by one
# of the benchmarks, it would hold the pipes bench.py reads to their end, and
# every later run of that program would wait for explorer to close them.
zodado_env_hold_desktop "$ZODADO_BUILD_DIR/tests/zodado_probe.exe"
export ZODADO_BENCH_COMMAND="$command"
python3 "$root/tests/bench/bench.py" "$@"
