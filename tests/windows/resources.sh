#!/usr/bin/env bash
# The resources built into qeb.exe, read back from the file itself: the
# manifest (run as the invoking user, UTF-8 as the active code page, long
# paths) as resource 1 of type 24, and the version resource with the
# project's version as file and product version.
# Arguments: the built qeb.exe and the project's version (1.2.3).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
exe=$1 version=$2
IFS=. read -r major minor patch <<<"$version"
QEB_CHECK_QUIET=1
source "$source_dir/tests/support/checks.sh"
rsrc=$(mktemp)
trap 'rm -f "$rsrc"' EXIT
x86_64-w64-mingw32-objcopy -O binary -j .rsrc "$exe" "$rsrc"
directory=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n '/The .rsrc Resource Directory section/,$p')

# The type table lists type 16 (version) and type 24 (manifest); below
# type 24, the name table holds resource 1, which Windows reads at start.
check "a manifest resource (type 24)" grep -q 'Entry: ID: 0x000018' <<<"$directory"
check "a version resource (type 16)" grep -q 'Entry: ID: 0x000010' <<<"$directory"
check "the manifest is resource 1" \
  bash -c 'sed -n "/ID: 0x000018/,/ID: 0x0000/p" <<<"$1" | grep -q "Entry: ID: 0x000001"' - "$directory"

manifest=$(strings -a "$rsrc" | tr -d '\r' | sed -n '/<assembly/,/<\/assembly>/p')
check "the manifest asks to run as the invoking user" \
  grep -q '<requestedExecutionLevel level="asInvoker"' <<<"$manifest"
check "the manifest makes UTF-8 the active code page" \
  grep -q '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>' <<<"$manifest"
check "the manifest declares long paths" \
  grep -q '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' <<<"$manifest"
check "the manifest is one whole XML document" grep -q '</assembly>' <<<"$manifest"

# Version strings are UTF-16: each name is followed by its value.
strings16=$(strings -a -n 3 -el "$rsrc")
value_of() { grep -A1 -x "$1" <<<"$strings16" | sed -n 2p; }
check "FileVersion is $version (got: $(value_of FileVersion))" test "$(value_of FileVersion)" = "$version"
check "ProductVersion is $version (got: $(value_of ProductVersion))" test "$(value_of ProductVersion)" = "$version"
check "ProductName is qeb" test "$(value_of ProductName)" = qeb
check "OriginalFilename is qeb.exe" test "$(value_of OriginalFilename)" = qeb.exe
# The fixed part: signature 0xFEEF04BD, then the structure version, then
# the file version as major<<16|minor, patch<<16|0, the same for the product.
fixed=$(od -An -tx4 -v -w4 "$rsrc" | tr -d ' ' | grep -A5 -x feef04bd | tr '\n' ' ')
expected=$(printf 'feef04bd 00010000 %08x %08x %08x %08x ' $(((major << 16) | minor)) $((patch << 16)) \
  $(((major << 16) | minor)) $((patch << 16)))
check "the fixed file and product version are $version (got: $fixed)" test "$fixed" = "$expected"

echo "resources: $passed checks passed, $failed failed"
((failed == 0))
