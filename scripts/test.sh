#!/usr/bin/env bash
# Builds Zodado and runs its test suite under Wine, in shards side by side
# (scripts/shards.py): each shard has a throw-away prefix, a private X display,
# a Wine desktop and a wineserver of its own. Exits non-zero when any test
# fails or does not run; the last line says how many passed and failed.
# Usage: scripts/test.sh [win64|win32] [extra ctest arguments]
# Without an architecture, the 64-bit and the 32-bit program are built at once
# and both tested; a first argument that starts with "-" is a ctest argument
# (`scripts/test.sh -R fits` runs the matching tests of both).
# ZODADO_BUILD_DIR picks another build directory than build/<preset> (with an
# architecture named). ZODADO_SHARDS sets how many shards run at once (by
# default one per processor this run may use, as many as the free memory holds).
set -euo pipefail
# Wine gives a program the language of its Unix locale: the tests expect
# Zodado's English, whatever the machine's locale, and run it under the
# locale of each language themselves (tests/desktop/test_languages.py).
export LANG=C.UTF-8
unset LC_ALL LC_MESSAGES LANGUAGE
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Every desktop scenario is a Python process that imports the harness and the
# scenario files: compiled once and kept in the build tree (not beside the
# sources), instead of compiled again in each of them, which took a tenth of
# a two-processor run's processor time where the environment said not to
# keep compiled files (PYTHONDONTWRITEBYTECODE).
unset PYTHONDONTWRITEBYTECODE
export PYTHONPYCACHEPREFIX="$root/build/pycache"
. "$root/scripts/wine-env.sh"
zodado_env_begin "$@"
presets=(win64 win32)
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  presets=("$1")
  shift
fi
if [ ${#presets[@]} -gt 1 ] && [ -n "${ZODADO_BUILD_DIR:-}" ]; then
  echo "ZODADO_BUILD_DIR names one build: name its architecture too (scripts/test.sh win64 ...)." >&2
  exit 2
fi

# Once, before the builds: two installs at once would meet at apt's lock. The
# 32-bit packages include the 64-bit ones.
"$root/scripts/install-deps.sh" "${presets[-1]}"

# Everything this run keeps outside the build trees is in one folder, removed
# on every way out: the end, a failure, --stop-on-failure, Ctrl+C or a kill.
# Each step that runs beside this shell (the builds, the prefixes, the
# shards) is a process group of its own, stopped by its id on the way out
# while it is this run's: until it has been waited for, its id can be no other
# process's.
run=$(mktemp -d "$ZODADO_TMPDIR/zodado-run.XXXXXX")
steps=()
step() {  # starts "$@" in a process group of its own; its id in $step_pid
  setsid "$@" &
  step_pid=$!
  steps+=("$step_pid")
}
finish() {  # waits for the step $1 and returns its exit code
  local code=0 pid kept=()
  wait "$1" || code=$?
  for pid in "${steps[@]}"; do
    [ "$pid" = "$1" ] || kept+=("$pid")
  done
  steps=("${kept[@]}")
  return "$code"
}
clean_up() {
  local pid kind
  for pid in "${steps[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then kill -TERM -- "-$pid" 2>/dev/null || true; fi
  done
  for pid in "${steps[@]}"; do wait "$pid" 2>/dev/null || true; done
  for kind in "$run"/prefixes/*/pfx; do
    [ -d "$kind" ] || continue
    WINEPREFIX=$kind wineserver -k 2>/dev/null || true
    WINEPREFIX=$kind wineserver -w 2>/dev/null || true
    zodado_env_forget_sockets "$kind" whole
  done
  rm -rf "$run"
}
trap clean_up EXIT
trap 'exit 130' INT TERM HUP
# The Wine prefixes every shard starts from a copy of, made while the programs
# build (scripts/wine-env.sh, zodado_env_make_prefixes).
prefixes=$run/prefixes
mkdir "$prefixes"
prefixes_log="$run/prefixes.log"
step bash -c '. "$1/scripts/wine-env.sh" && zodado_env_make_prefixes "$2"' make "$root" "$prefixes" >"$prefixes_log" 2>&1
prefixes_pid=$step_pid
builds=() pids=() logs=()
for preset in "${presets[@]}"; do
  build=${ZODADO_BUILD_DIR:-$root/build/$preset}
  builds+=("$preset=$build")
  logs+=("$run/build-$preset.log")
  ZODADO_BUILD_DIR=$build step "$root/scripts/build.sh" "$preset" >"${logs[-1]}" 2>&1
  pids+=("$step_pid")
done
failed=0
for i in "${!presets[@]}"; do
  if ! finish "${pids[$i]}"; then
    cat "${logs[$i]}"
    echo "The ${presets[$i]} build failed." >&2
    failed=1
  fi
done
if ! finish "$prefixes_pid"; then
  cat "$prefixes_log"
  echo "The Wine prefixes for the shards could not be made." >&2
  failed=1
fi
[ "$failed" = 0 ] || exit 1
export ZODADO_PREFIXES=$prefixes

if [ "${presets[*]}" = win32 ]; then
  # Balloons live in explorer.exe, a 64-bit process: reading their text takes
  # the 64-bit probe.
  probe_build=${ZODADO_PROBE64_BUILD_DIR:-$root/build/win64}
  (cd "$root" && cmake --preset win64 -B "$probe_build" >/dev/null && cmake --build "$probe_build" --target zodado_probe >/dev/null)
else
  probe_build=${ZODADO_BUILD_DIR:-$root/build/win64}
fi
export ZODADO_PROBE64="$probe_build/tests/zodado_probe.exe"
# In the background, so that a signal to this shell is handled at once (and
# passed on to the run, which stops its shards) rather than after the run.
# The interpreter itself, not a wrapper that would end before it on a signal.
step "$(python3 -c 'import sys; print(sys.executable)')" "$root/scripts/shards.py" "${builds[@]}" -- "$@"
code=0
finish "$step_pid" || code=$?
exit $code
