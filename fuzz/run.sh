#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz) and runs each for a bounded time,
# starting from its seed corpus in fuzz/corpus/<target>/. Any finding (a
# crash, a sanitizer report, a leak, a timeout) fails the script; the
# reproducer is kept in build/fuzz/findings/.
#   FUZZ_SECONDS  time per target (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

seconds="${FUZZ_SECONDS:-30}"
cmake --workflow --preset fuzz >/dev/null

findings="$root/build/fuzz/findings"
mkdir -p "$findings"
status=0
for target in header config list_file options key; do
  binary="$root/build/fuzz/fuzz/qeb_${target}_fuzz"
  seeds="$root/fuzz/corpus/${target}"
  # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
  work="$(mktemp -d)"
  max_len=4096
  [ "$target" = header ] && max_len=45000
  echo "== fuzzing ${target} for ${seconds} s"
  if ! "$binary" "$work" "$seeds" -max_total_time="$seconds" -max_len="$max_len" \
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
