#!/usr/bin/env bash
# One shard of a test run (scripts/shards.py starts them): its own throw-away
# Wine prefix, Xvfb display, held Wine desktop and wineserver, and one serial
# ctest over the tests it was given, which share that registry and desktop.
# Usage: scripts/shard.sh SHARD_DIR BUILD_DIR [ctest arguments]
# SHARD_DIR holds a CTestTestfile.cmake that takes in BUILD_DIR's tests, so
# that this ctest keeps its own Testing/ directory (cost data, logs) apart from
# the other shards' over the same build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-env.sh"
zodado_env_begin "$@"
shard_dir=$1
export ZODADO_BUILD_DIR=$2
shift 2
trap zodado_env_stop EXIT
trap 'exit 130' INT TERM
echo "shard started at $(date -u +%T)"
zodado_env_start private
zodado_env_hold_desktop
echo "prefix $WINEPREFIX, display $DISPLAY, desktop ready at $(date -u +%T)"
cd "$root"
ctest --test-dir "$shard_dir" --output-on-failure --timeout 300 --output-junit "$shard_dir/junit.xml" "$@"
