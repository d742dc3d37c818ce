#!/usr/bin/env bash
# A real start of Wine through the scripts' environment with TMPDIR set, as a
# Debian login with pam_tmpdir has it: a new prefix (wineboot), its desktop,
# and a desktop scenario that starts zodado.exe and quits it. Wine 10.0
# (Debian 13) crashes at start with TMPDIR in its environment; Wine 8 does
# not, so the check also reads the environment of every process of the
# prefix (wineserver, explorer.exe, the desktop's holder and the rest): none
# may have TMPDIR. The prefix itself must be made in that TMPDIR, which the
# scripts keep using for their own files.
# Usage: tests/check_wine_tmpdir.sh BUILD_DIR (ctest runs it in a shard).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
if [ -z "${ZODADO_TMPDIR_CHECK:-}" ]; then
  # The TMPDIR a login would have: a directory of its own, made here.
  ZODADO_TMPDIR_CHECK=$(mktemp -d "${ZODADO_TMPDIR:-${TMPDIR:-/tmp}}/zodado-tmpdir.XXXXXX")
  export ZODADO_TMPDIR_CHECK
  set +e
  TMPDIR=$ZODADO_TMPDIR_CHECK ZODADO_TMPDIR= bash "$0" "$@"
  code=$?
  set -e
  rm -rf "$ZODADO_TMPDIR_CHECK"
  exit $code
fi
. "$root/scripts/wine-env.sh"
zodado_env_begin "$@"
[ -z "${TMPDIR+set}" ] || { echo "TMPDIR is still in the environment after zodado_env_begin"; exit 1; }
[ "$ZODADO_TMPDIR" = "$ZODADO_TMPDIR_CHECK" ] ||
  { echo "ZODADO_TMPDIR is '$ZODADO_TMPDIR', not the TMPDIR given ($ZODADO_TMPDIR_CHECK)"; exit 1; }
export ZODADO_BUILD_DIR=$build
trap zodado_env_stop EXIT
zodado_env_start private
zodado_env_hold_desktop
case $ZODADO_ENV_DIR in
  "$ZODADO_TMPDIR_CHECK"/*) ;;
  *) echo "the prefix is not in the TMPDIR given: $ZODADO_ENV_DIR"; exit 1 ;;
esac
echo "prefix $WINEPREFIX, desktop ready"
python3 "$root/tests/desktop/run.py" quit_removes_the_icon_and_exits_0
# Every process of this prefix, by the WINEPREFIX in its environment.
seen=0 bad=0
for dir in /proc/[0-9]*; do
  environment=$({ tr '\0' '\n' <"$dir/environ"; } 2>/dev/null) || continue
  grep -qxF "WINEPREFIX=$WINEPREFIX" <<<"$environment" || continue
  seen=$((seen + 1))
  if grep -q '^TMPDIR=' <<<"$environment"; then
    echo "started with TMPDIR: $(tr '\0' ' ' <"$dir/cmdline")"
    bad=1
  fi
done
echo "$seen processes of the prefix, $([ "$bad" = 0 ] && echo none || echo some) with TMPDIR"
# wineserver, explorer.exe and the desktop's holder at least.
[ "$seen" -ge 3 ] || { echo "only $seen processes of the prefix found"; exit 1; }
exit "$bad"
