#!/usr/bin/env bash
# After the windows workflow, which packs the ZIP into build/windows: checks
# that it holds one folder, named as its README says, with qeb.exe
# (importing system DLLs only), the example configuration and the README
# for Windows, with Windows paths and CR LF line ends, and the README's
# advice for cmd and PowerShell; and that containers cross both ways
# between the Linux qeb (first argument, default build/debug/qeb, else
# build/release/qeb) and the packed qeb.exe run under Wine: each decrypts,
# byte for byte, what the other wrote, under the same restored name.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
linux_qeb=${1:-}
if [ -z "$linux_qeb" ]; then
  for candidate in build/debug/qeb build/release/qeb; do
    if [ -x "$candidate" ]; then linux_qeb=$candidate; break; fi
  done
fi
if [ -z "$linux_qeb" ] || [ ! -x "$linux_qeb" ]; then
  echo "windows: no Linux qeb at ${linux_qeb:-build/debug/qeb or build/release/qeb}; build it first:" \
    "cmake --preset debug && cmake --build --preset debug (or cmake --workflow --preset release)" >&2
  exit 1
fi
linux_qeb=$(realpath "$linux_qeb")
wine_run="$source_dir/cmake/wine-run.sh"
export QEB_WINEPREFIX="$source_dir/build/windows/wineprefix"

shopt -s nullglob
zips=(build/windows/qeb-*.zip)
if ((${#zips[@]} != 1)); then
  echo "windows: expected one ZIP from cmake --workflow --preset windows, found ${#zips[@]}; run that first" >&2
  exit 1
fi

root=$(mktemp -d)
work=$(mktemp -d)
original=$(mktemp)
trap 'rm -rf "$root" "$work" "$original"' EXIT
unzip -q "${zips[0]}" -d "$root"
folder=("$root"/*)
windows_qeb="${folder[0]}/qeb.exe"
readme="${folder[0]}/README.txt"

# Eighty-odd checks: only the failures are named.
QEB_CHECK_QUIET=1
source tests/support/checks.sh

contents=$(cd "${folder[0]}" && ls | sort | tr '\n' ' ')
check "the ZIP holds qeb.exe, the example and the README (got: $contents)" \
  test "$contents" = "README.txt qeb.cfg.example qeb.exe "
for text in README.txt qeb.cfg.example; do
  file="${folder[0]}/$text"
  check "$text: every line ends in CR LF" \
    test "$(grep -c $'\r$' "$file")" = "$(wc -l <"$file")"
  check "$text: nothing of Linux in it (/usr/bin, /home, chmod)" \
    bash -c '! grep -E -q "/usr/bin|/home/|chmod" "$1"' - "$file"
done
check "the ZIP holds one folder (got: $(cd "$root" && ls | tr '\n' ' '))" test "${#folder[@]}" = 1
check "README.txt names the ZIP's folder, ${folder[0]##*/}" grep -q -F "one folder, ${folder[0]##*/}," "$readme"
check "doc/windows.md names the ZIP's folder as the README does" \
  grep -q -F "\`$(sed 's/-[0-9][0-9.]*-/-<version>-/' <<<"${folder[0]##*/}")\`" doc/windows.md
check "README.txt: the cmd form of a quoted folder" grep -q -F -- '-o"D:\Safe copies"\ ' "$readme"
# What a Windows user needs from the README, in cmd and PowerShell.
readme_says=(
  "-a7 -c2"                  # the strong choice
  "-k#FILE" "-k=HEX" '-k"a phrase with spaces"'
  "cmd drops a"              # ^ in an unquoted word
  "@files.txt"               # a list file
  "set QEB=" '$env:QEB' "setx QEB"
  "beside qeb.exe" "set PATH=%PATH%;" '$env:Path'
  "%ERRORLEVEL%" '$LASTEXITCODE' "if errorlevel 1" "-1073741510"
)
for phrase in "${readme_says[@]}"; do
  check "README.txt says $phrase" grep -q -F -- "$phrase" "$readme"
done
# The weak defaults and the strong choice come before the first example.
first_example=$(grep -n -m1 '^  qeb ' "$readme" | cut -d: -f1)
strong=$(grep -n -m1 -F -- '-a7 -c2' "$readme" | cut -d: -f1)
weak=$(grep -n -m1 -F 'The defaults are weak' "$readme" | cut -d: -f1)
check "README.txt: the weak defaults and -a7 -c2 before the first example" \
  test -n "$weak" -a -n "$strong" -a "${weak:-0}" -lt "${first_example:-0}" -a "${strong:-0}" -lt "${first_example:-0}"
# Only DLLs every Windows has: nothing needs to be shipped beside qeb.exe.
imports=$(x86_64-w64-mingw32-objdump -p "$windows_qeb" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
check "qeb.exe imports system DLLs only (got: $imports)" \
  test "$imports" = "kernel32.dll msvcrt.dll shell32.dll "

linux() { (cd "$work" && "$linux_qeb" "$@" >/dev/null 2>&1); }
windows() { (cd "$work" && "$wine_run" "$windows_qeb" "$@" >/dev/null 2>&1); }
key=-k=00112233445566778899AABBCCDDEEFF

# Sizes around the pass's chunk and four-chunk transfers; every form of
# container the options make.
sizes=(0 1 8 20481 81925)
forms=("-a1" "-a7 -c2 -r=16 -f" "-a6 -c2" "-a3 -n-")
cross() {  # cross WRITER READER
  local writer=$1 reader=$2 size form n=0
  for form in "${forms[@]}"; do
    for size in "${sizes[@]}"; do
      n=$((n + 1))
      local name="x$n.bin" what="$writer -> $reader, $form, $size bytes"
      rm -rf "${work:?}"/*
      head -c "$size" /dev/urandom >"$work/$name"
      cp "$work/$name" "$work/original"
      # shellcheck disable=SC2086
      if ! $writer -e $key -m $form "$name"; then
        check "$what: encrypts" false
        continue
      fi
      rm "$work/$name"
      if [[ $form == *-n-* ]]; then
        # shellcheck disable=SC2086
        check "$what: decrypts" $reader -d $key -m $form "x$n.QEB"
        check "$what: same bytes" cmp -s "$work/original" "$work/x$n.OUT"
      else
        check "$what: decrypts" $reader -d $key -m "x$n.QEB"
        check "$what: same bytes" cmp -s "$work/original" "$work/x$n.bin"
      fi
    done
  done
}
cross linux windows
cross windows linux

# Names beyond ASCII: each build stores them cut between characters and
# restores them whole, under the same long name.
names=("報告書.docx:報告書.DOC" "Annecy_été.txt:Annecy_été.txt")
for writer in linux windows; do
  for reader in linux windows; do
    for pair in "${names[@]}"; do
      plain=${pair%%:*} restored=${pair#*:} what="$writer -> $reader, $plain"
      rm -rf "${work:?}"/*
      head -c 1000 /dev/urandom >"$work/$plain"
      cp "$work/$plain" "$original"
      check "$what: encrypts" $writer -e $key -m -s "$plain"
      check "$what: decrypts" $reader -d $key -m "${plain%.*}.QEB"
      check "$what: restored as $restored, nothing else beside the container" \
        test "$(cd "$work" && ls | sort | tr '\n' ' ')" = "$(printf '%s\n' "${plain%.*}.QEB" "$restored" | sort | tr '\n' ' ')"
      check "$what: same bytes" cmp -s "$original" "$work/$restored"
    done
  done
done

echo "windows: $passed checks passed, $failed failed"
((failed == 0))
