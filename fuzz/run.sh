#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz) and runs each for a bounded time,
# starting from its seed corpus in fuzz/corpus/<target>/. Any finding (a
# crash, a sanitizer report, a leak, a timeout) fails the script; the
# reproducer is kept in build/fuzz/findings/.
# The targets are the fuzz/*_fuzz.cpp files, a seed corpus each.
#   FUZZ_SECONDS  time per target (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

seconds="${FUZZ_SECONDS:-30}"
cmake --workflow --preset fuzz >/dev/null

findings="$root/build/fuzz/findings"
mkdir -p "$findings"
status=0
# One target per fuzz/<target>_fuzz.cpp, as fuzz/CMakeLists.txt builds them.
shopt -s nullglob
targets=()
for source in "$root"/fuzz/*_fuzz.cpp; do
  name="$(basename "$source" .cpp)"
  targets+=("${name%_fuzz}")
done
[ "${#targets[@]}" -gt 0 ] || { echo "no fuzz targets in fuzz/" >&2; exit 1; }
for target in "${targets[@]}"; do
  binary="$root/build/fuzz/fuzz/qeb_${target}_fuzz"
  [ -x "$binary" ] || { echo "!! ${target}: no program $binary" >&2; status=1; continue; }
  seeds="$root/fuzz/corpus/${target}"
  # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
  work="$(mktemp -d)"
  max_len=4096
  [ "$target" = header ] && max_len=45000
  echo "== fuzzing ${target} for ${seconds} s"
  corpora=("$work")
  [ -d "$seeds" ] && corpora+=("$seeds")  # a new target may have no seeds yet
  if ! "$binary" "${corpora[@]}" -max_total_time="$seconds" -max_len="$max_len" \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/${target}-" >"$findings/${target}.log" 2>&1; then
    echo "!! ${target}: finding, see $findings/${target}.log"
    tail -n 40 "$findings/${target}.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$findings/${target}.log" | tail -n 2 || true
  fi
  rm -rf "$work"
done
exit "$status"
