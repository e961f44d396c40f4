#!/usr/bin/env bash
# Whole-file speed of qeb: encrypts and decrypts a file made on the fly
# (256 MiB unless SIZE_MIB says otherwise) with several cascades and
# chainings, and reports MB/s (10^6 bytes per second) and peak memory.
#
#   bench/whole_file.sh [path/to/qeb]
set -euo pipefail
qeb=$(realpath "${1:-build/release/qeb}")
size_mib=${SIZE_MIB:-256}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

head -c $((size_mib * 1048576)) /dev/urandom > plain
bytes=$(stat -c %s plain)
sync

# Runs one qeb command, prints seconds and peak resident KiB.
measure() {
  /usr/bin/time -f '%e %M' -o time.txt "$qeb" "$@" >/dev/null 2>&1
  cat time.txt
}

printf '%-8s %-5s %10s %10s %14s\n' mask chain 'enc MB/s' 'dec MB/s' 'peak RSS KiB'
for mask in 1 2 4 7; do
  for chain in 1 2; do
    rm -f plain.QEB PLAIN
    read -r enc_s enc_kb < <(measure -e -m -k=00112233445566778899AABBCCDDEEFF -a$mask -c$chain plain)
    read -r dec_s dec_kb < <(measure -d -m -k=00112233445566778899AABBCCDDEEFF plain.QEB)
    cmp -s plain PLAIN || { echo "round trip failed for -a$mask -c$chain" >&2; exit 1; }
    peak=$(( enc_kb > dec_kb ? enc_kb : dec_kb ))
    awk -v b="$bytes" -v e="$enc_s" -v d="$dec_s" -v m="$mask" -v c="$chain" -v p="$peak" \
      'BEGIN { printf "%-8s %-5s %10.0f %10.0f %14d\n", "-a" m, (c == 1 ? "ECB" : "CBC"), b / (e > 0 ? e : 0.001) / 1e6, b / (d > 0 ? d : 0.001) / 1e6, p }'
  done
done
