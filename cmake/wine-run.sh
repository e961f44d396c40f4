#!/usr/bin/env bash
# Runs a Windows program under Wine for the build and its tests. The prefix
# lives in the build tree (the directory this is run from upwards holding
# CMakeCache.txt, else $QEB_WINEPREFIX); it is made once, under a lock, so
# that parallel test discovery does not race. The server is started first
# with its output sent away: a server started by the program itself would
# inherit the test's output pipes and keep ctest waiting for their end.
set -euo pipefail

find_tool() {
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null 2>&1; then command -v "$name"; return 0; fi
    if [ -x "/usr/lib/wine/$name" ]; then echo "/usr/lib/wine/$name"; return 0; fi
  done
  echo "wine-run.sh: none of $* found" >&2
  exit 127
}
wine=$(find_tool wine64 wine)
wineserver=$(find_tool wineserver64 wineserver)

if [ -z "${QEB_WINEPREFIX:-}" ]; then
  dir=$PWD
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ -f "$dir/CMakeCache.txt" ] || dir=${TMPDIR:-/tmp}
  QEB_WINEPREFIX="$dir/wineprefix"
fi
export WINEPREFIX="$QEB_WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
(
  flock 9
  # The server lingers a minute after its last program, so one serves a
  # whole run; neither it nor what wineboot starts may keep the lock open.
  # The first program of a new server starts the system's services, which
  # live as long as the server and inherit that program's descriptors: a
  # quiet program starts them, or the caller would wait for the server's
  # end to see the end of its output.
  started=false
  if "$wineserver" -p60 </dev/null >/dev/null 2>&1 9>&-; then started=true; fi
  if [ ! -f "$WINEPREFIX/.booted" ]; then
    "$wine" wineboot -i </dev/null >/dev/null 2>&1 9>&-
    touch "$WINEPREFIX/.booted"
  elif $started; then
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX/.lock"
exec "$wine" "$@"
