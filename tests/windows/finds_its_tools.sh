#!/usr/bin/env bash
# The Windows scripts as doc/windows.md has them run: cmake/wine-run.sh
# finds Wine where the wine64 package puts no `wine` on PATH, and
# tests/windows/run.sh, given no Linux build it can use, says which build
# to make. Argument: the built qeb.exe.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
windows_qeb=$(realpath "$1")
export QEB_WINEPREFIX=${QEB_WINEPREFIX:-$(dirname "$windows_qeb")/wineprefix}
QEB_CHECK_QUIET=1
source "$source_dir/tests/support/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The system's own folders only: Debian's wine64 package puts its programs
# in /usr/lib/wine, on no such PATH.
bare_path=/usr/sbin:/usr/bin:/sbin:/bin
runs_version() {
  [ "$(cd "$work" && PATH=$bare_path "$source_dir/cmake/wine-run.sh" "$windows_qeb" --version </dev/null 2>/dev/null | head -1 | tr -d '\r')" = "qeb $1" ]
}
version=$(sed -n 's/^project(qeb VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
check "wine-run.sh runs qeb.exe with PATH=$bare_path" runs_version "$version"

advice=$(bash "$source_dir/tests/windows/run.sh" "$work/no-such-qeb" 2>&1 >/dev/null) && status=0 || status=$?
check "run.sh without a Linux build fails (exit $status)" test "$status" = 1
check "run.sh names the build to make (got: $advice)" grep -q -F "cmake --preset debug && cmake --build --preset debug" <<<"$advice"

echo "scripts: $passed checks passed, $failed failed"
((failed == 0))
