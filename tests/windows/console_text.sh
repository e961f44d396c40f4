#!/usr/bin/env bash
# qeb.exe's text sent to a file by cmd's redirection, as a Windows user
# runs it from a batch file: messages stand between the listing lines they
# belong to (> log.txt 2>&1), and the text is in the code page of the
# console (chcp), '?' for what that lacks, or UTF-8 without a console.
# Wine gives a program a console only on a terminal, so the runs with one
# go through a pseudo-terminal (script). Argument: the built qeb.exe.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
windows_qeb=$(realpath "$1")
wine_run="$source_dir/cmake/wine-run.sh"
# The build's prefix; the runs happen in a folder of their own.
export QEB_WINEPREFIX=${QEB_WINEPREFIX:-$(dirname "$windows_qeb")/wineprefix}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
QEB_CHECK_QUIET=1
source "$source_dir/tests/support/checks.sh"

exe=$("$wine_run" winepath -w "$windows_qeb" 2>/dev/null </dev/null | tr -d '\r')
key=-k=00112233445566778899AABBCCDDEEFF

# batch CONSOLE LINES...: runs the lines as run.bat through cmd /c, on a
# pseudo-terminal (a console) when CONSOLE is yes, else without one.
batch() {
  local console=$1
  shift
  printf '@echo off\r\n' >run.bat
  printf '%s\r\n' "$@" >>run.bat
  if [ "$console" = yes ]; then
    script -qec "'$wine_run' cmd /c run.bat" /dev/null </dev/null >/dev/null 2>&1
  else
    "$wine_run" cmd /c run.bat </dev/null >/dev/null 2>&1
  fi
}

printf alpha >'café.txt'
printf beta >'報告.txt'
printf gamma >b.txt
mkdir docs
check "the files encrypt" "$wine_run" "$windows_qeb" -e $key -m -- '*.txt' </dev/null >/dev/null 2>&1

# The listing of CAFé.TXT, the folder's message, then the listing of B.TXT.
in_order() {  # in_order FILE
  local a m b
  a=$(grep -n -a -F ' CAF' "$1" | head -1 | cut -d: -f1)
  m=$(grep -n -a -F 'qeb: docs: cannot be read' "$1" | head -1 | cut -d: -f1)
  b=$(grep -n -a -F ' B.TXT ' "$1" | head -1 | cut -d: -f1)
  [ -n "$a" ] && [ -n "$m" ] && [ -n "$b" ] && ((a < m && m < b))
}
for console in no yes; do
  rm -f log.txt
  batch "$console" "\"$exe\" caf*.QEB docs b.QEB > log.txt 2>&1" || true
  check "console $console: the message stands between the listings (got: $(tr -d '\r' <log.txt 2>/dev/null | grep -a -E 'CAF|B.TXT|docs' | tr '\n' '|'))" \
    in_order log.txt
done

# has FILE BYTES: the file holds these bytes (printf escapes) in a listing line.
has() { grep -a -q -F -- " $(printf "$2") " "$1"; }
utf8_cafe='CAF\xc3\xa9.TXT' utf8_report='\xe5\xa0\xb1\xe5\x91\x8a.TXT'
# console, code page (chcp; - for none), CAFé.TXT and 報告.TXT as written
cases=(
  "no - $utf8_cafe $utf8_report"
  "yes 850 CAF\x82.TXT ??.TXT"
  "yes 1252 CAF\xe9.TXT ??.TXT"
  "yes 65001 $utf8_cafe $utf8_report"
)
for row in "${cases[@]}"; do
  read -r console page cafe report <<<"$row"
  lines=()
  [ "$page" = - ] || lines+=("chcp $page > NUL")
  rm -f list.txt found.txt
  batch "$console" "${lines[@]}" "\"$exe\" *.QEB > list.txt 2>&1" "\"$exe\" caf*.QEB | find \"TXT\" > found.txt" || true
  shown=$(grep -a -F '.TXT' list.txt 2>/dev/null | od -An -c | tr -s ' \n' ' ')
  check "console $console, code page $page: CAFé.TXT written as $cafe (got: $shown)" has list.txt "$cafe"
  check "console $console, code page $page: 報告.TXT written as $report" has list.txt "$report"
  check "console $console, code page $page: through a pipe, find sees CAFé.TXT as $cafe" has found.txt "$cafe"
done

echo "console text: $passed checks passed, $failed failed"
((failed == 0))
