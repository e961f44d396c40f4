#!/usr/bin/env bash
# Builds the Debian package from the release build, unpacks it into a
# temporary root and runs the qeb it holds: the help with its version, a
# configuration file beside the installed program, and an encrypt/decrypt
# round trip.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake --workflow --preset release
rm -f build/release/qeb_*.deb
(cd build/release && cpack -G DEB)
shopt -s nullglob
packages=(build/release/qeb_*.deb)
if ((${#packages[@]} != 1)); then
  echo "package: expected one .deb, found ${#packages[@]}" >&2
  exit 1
fi
package=${packages[0]}

root=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$root" "$work"' EXIT
dpkg-deb -x "$package" "$root"
qeb="$root/usr/bin/qeb"

source tests/support/checks.sh

files_installed() {
  [ -x "$root/usr/bin/qeb" ] &&
    [ -f "$root/usr/share/man/man1/qeb.1" ] &&
    [ -f "$root/usr/share/doc/qeb/qeb.cfg.example" ] &&
    [ -f "$root/usr/share/doc/qeb/README.md" ] &&
    [ -f "$root/usr/share/doc/qeb/doc/format.md" ] &&
    [ -f "$root/usr/share/doc/qeb/doc/usage.md" ] &&
    [ -f "$root/usr/share/bash-completion/completions/qeb" ]
}

# The installed completion loads in bash and offers the cipher values.
completion_works() {
  local offered
  offered=$(bash -c 'source "$1" && COMP_WORDS=(qeb -a) COMP_CWORD=1 && _qeb && echo "${COMPREPLY[*]}"' \
    _ "$root/usr/share/bash-completion/completions/qeb")
  [ "$offered" = "-a1 -a2 -a3 -a4 -a5 -a6 -a7" ]
}

# The help ends with status 0; its first line names the package's version,
# which both take from the project version.
help_shows_version() {
  local version status=0 help
  version=$(dpkg-deb -f "$package" Version)
  help=$("$qeb" </dev/null) || status=$?
  [ "$status" -eq 0 ] && [ "$(head -n 1 <<<"$help")" = "qeb $version - encrypts, decrypts and lists files with FEAL-N, DES and IDEA" ]
}

round_trip() {
  head -c 50000 /dev/urandom >"$work/data.bin"
  mkdir -p "$work/back"
  (cd "$work" && "$qeb" -e -m -a7 -c2 -k'package check' data.bin) &&
    (cd "$work/back" && "$qeb" -d -m -k'package check' ../data.QEB) &&
    cmp "$work/data.bin" "$work/back/data.bin"
}

# The installed program reads qeb.cfg from its own directory when the user
# has none of their own (and the system none in /etc).
config_beside_program() {
  printf '[OPTION]\nOpt0=-a4 -c2\n' >"$root/usr/bin/qeb.cfg"
  printf 'configured\n' >"$work/conf.txt"
  local listing
  (cd "$work" && XDG_CONFIG_HOME="$work/no-config" "$qeb" -e -m -k'package check' conf.txt) &&
    listing=$(cd "$work" && "$qeb" conf.QEB 2>/dev/null) &&
    grep -q ' CBC    4 ' <<<"$listing"
  local status=$?
  rm -f "$root/usr/bin/qeb.cfg"
  return $status
}

# A configuration of the user's own comes before the one beside the program.
config_of_the_user() {
  mkdir -p "$work/config/qeb"
  printf '[OPTION]\nOpt0=-a2\n' >"$work/config/qeb/qeb.cfg"
  chmod 644 "$work/config/qeb/qeb.cfg"
  printf '[OPTION]\nOpt0=-a4 -c2\n' >"$root/usr/bin/qeb.cfg"
  printf 'configured\n' >"$work/user.txt"
  local listing named
  (cd "$work" && XDG_CONFIG_HOME="$work/config" "$qeb" -e -m -k'package check' user.txt) &&
    listing=$(cd "$work" && "$qeb" user.QEB 2>/dev/null) &&
    grep -q ' ECB    2 ' <<<"$listing" &&
    named=$(XDG_CONFIG_HOME="$work/config" "$qeb" --version) &&
    grep -qx "configuration file: $work/config/qeb/qeb.cfg" <<<"$named"
  local status=$?
  rm -f "$root/usr/bin/qeb.cfg"
  return $status
}

# The package's dependency list is what the installed program loads: the
# package of every shared library it needs is named, and nothing else is
# (the C++ runtime is linked into the program, so it is not among them).
owner_of() {  # the package that installed a library, under /usr or not
  local path=$1 alternative
  case $path in
    /usr/*) alternative=${path#/usr} ;;
    *) alternative=/usr$path ;;
  esac
  { dpkg -S "$path" 2>/dev/null || dpkg -S "$alternative" 2>/dev/null; } | head -n 1 | cut -d: -f1
}
dependencies_match_libraries() {
  local loaded named
  loaded=$(ldd "$qeb" | awk '/=>/ { print $3; next } $1 ~ /^\// { print $1 }' |
    while read -r library; do owner_of "$library"; done | sort -u)
  # Alternatives count as names of their own: both sides of a | are listed.
  named=$(dpkg-deb -f "$package" Depends | sed 's/[,|]/\n/g' | awk '{ print $1 }' | grep . | sort -u)
  if [ -z "$loaded" ] || [ "$loaded" != "$named" ] || grep -q '^libstdc++' <<<"$named"; then
    echo "loads libraries of: ${loaded//$'\n'/ }; the package depends on: ${named//$'\n'/ }" >&2
    return 1
  fi
}

check "the package holds the program, its manual page, the example configuration, the README with its pages and the bash completion" files_installed
check "the bash completion is installed and completes" completion_works
check "help with status 0 and the package version" help_shows_version
check "the dependency list names the packages of the libraries the program loads" dependencies_match_libraries
check "encrypt and decrypt give back the file" round_trip
check "the configuration beside the installed program is read" config_beside_program
check "the user's own configuration comes first" config_of_the_user

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
