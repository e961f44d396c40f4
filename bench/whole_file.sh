#!/usr/bin/env bash
# Whole-file speed of qeb: encrypts and decrypts a file made on the fly
# (256 MiB unless SIZE_MIB says otherwise), first with several cascades and
# chainings, then beside a plain copy of the file (cp) and OpenSSL's
# command-line DES (openssl enc -des-ecb, legacy provider), and a copy in
# 20,480-byte reads and writes (dd), the pattern of the cipher pass without
# its cipher. Reports MB/s (10^6 bytes per second), the ratios to the peers,
# peak resident memory and CPU seconds in user space and in the kernel.
# Every timing is the best of RUNS runs (3 unless told), the file in the
# page cache.
#
#   bench/whole_file.sh [path/to/qeb]
#
# QEB_CIPHER_PATH=portable|sse2|avx2 in the environment forces the cipher
# path of every qeb run.
set -euo pipefail
qeb=$(realpath "${1:-build/release/qeb}")
size_mib=${SIZE_MIB:-256}
runs=${RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

head -c $((size_mib * 1048576)) /dev/urandom > plain
bytes=$(stat -c %s plain)
key=00112233445566778899AABBCCDDEEFF
sync

# Runs a command RUNS times after `cleanup` (a command line removing its
# outputs); prints the best wall-clock seconds, the largest peak resident
# KiB, and the user and system CPU seconds of the best run.
measure() {
  local cleanup=$1
  shift
  local best='' peak=0 user=0 sys=0 start end seconds kib u s
  for ((i = 0; i < runs; i++)); do
    eval "$cleanup"
    start=$EPOCHREALTIME
    /usr/bin/time -f '%M %U %S' -o time.txt "$@" >/dev/null 2>&1
    end=$EPOCHREALTIME
    seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }')
    read -r kib u s < time.txt
    if [[ -z $best ]] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$seconds user=$u sys=$s
    fi
    ((kib > peak)) && peak=$kib
  done
  echo "$best $peak $user $sys"
}

mbps() { awk -v b="$bytes" -v s="$1" 'BEGIN { printf "%.0f", b / (s > 0 ? s : 1e-6) / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo "qeb: $qeb; file: $size_mib MiB; best of $runs runs; cipher path: ${QEB_CIPHER_PATH:-best available}"
echo
printf '%-8s %-5s %10s %10s %14s\n' mask chain 'enc MB/s' 'dec MB/s' 'peak RSS KiB'
for mask in 1 2 4 7; do
  for chain in 1 2; do
    read -r enc_s enc_kb _ _ < <(measure 'rm -f plain.QEB' \
      "$qeb" -e -m -k=$key -a$mask -c$chain plain)
    read -r dec_s dec_kb _ _ < <(measure 'rm -f PLAIN' "$qeb" -d -m -k=$key plain.QEB)
    cmp -s plain PLAIN || { echo "round trip failed for -a$mask -c$chain" >&2; exit 1; }
    peak=$((enc_kb > dec_kb ? enc_kb : dec_kb))
    printf '%-8s %-5s %10s %10s %14d\n' "-a$mask" "$([[ $chain == 1 ]] && echo ECB || echo CBC)" \
      "$(mbps "$enc_s")" "$(mbps "$dec_s")" "$peak"
  done
done
rm -f plain.QEB PLAIN

echo
printf '%-44s %10s %14s %8s %8s\n' command 'MB/s' 'peak RSS KiB' 'user s' 'sys s'
row() { printf '%-44s %10s %14d %8s %8s\n' "$1" "$(mbps "$2")" "$3" "$4" "$5"; }

read -r cp_s cp_kb cp_u cp_y < <(measure 'rm -f copy' cp plain copy)
row 'cp plain copy' "$cp_s" "$cp_kb" "$cp_u" "$cp_y"
# The pass's own pattern of reads and writes (20,480 bytes each), without
# a cipher: the bound of a whole-file pass.
read -r dd_s dd_kb dd_u dd_y < <(measure 'rm -f copy' dd if=plain of=copy bs=20480 status=none)
row 'dd bs=20480 (the pass'"'"'s reads and writes)' "$dd_s" "$dd_kb" "$dd_u" "$dd_y"
read -r feal_s feal_kb feal_u feal_y < <(measure 'rm -f plain.QEB' "$qeb" -e -m -k=$key plain)
row 'qeb -e (FEAL-8, ECB: the defaults)' "$feal_s" "$feal_kb" "$feal_u" "$feal_y"
read -r fealdec_s fealdec_kb fealdec_u fealdec_y < <(measure 'rm -f PLAIN' "$qeb" -d -m -k=$key plain.QEB)
row 'qeb -d (FEAL-8, ECB)' "$fealdec_s" "$fealdec_kb" "$fealdec_u" "$fealdec_y"
cmp -s plain PLAIN || { echo "FEAL-8 round trip failed" >&2; exit 1; }
rm -f plain.QEB PLAIN copy

have_openssl=0
if command -v openssl >/dev/null &&
   openssl enc -des-ecb -provider legacy -provider default -K 0123456789ABCDEF -nopad \
     -in /dev/null -out /dev/null 2>/dev/null; then
  have_openssl=1
  read -r ossl_s ossl_kb ossl_u ossl_y < <(measure 'rm -f plain.des' openssl enc -des-ecb \
    -provider legacy -provider default -K 0123456789ABCDEF -nopad -in plain -out plain.des)
  row 'openssl enc -des-ecb (legacy provider)' "$ossl_s" "$ossl_kb" "$ossl_u" "$ossl_y"
  rm -f plain.des
else
  echo "openssl enc -des-ecb with the legacy provider is not available: left out"
fi
read -r des_s des_kb des_u des_y < <(measure 'rm -f plain.QEB' "$qeb" -e -m -k=$key -a2 plain)
row 'qeb -e -a2 (DES, ECB)' "$des_s" "$des_kb" "$des_u" "$des_y"
read -r desdec_s desdec_kb desdec_u desdec_y < <(measure 'rm -f PLAIN' "$qeb" -d -m -k=$key plain.QEB)
row 'qeb -d (DES, ECB)' "$desdec_s" "$desdec_kb" "$desdec_u" "$desdec_y"
cmp -s plain PLAIN || { echo "DES round trip failed" >&2; exit 1; }
rm -f plain.QEB PLAIN

echo
printf '%-44s %8s %8s\n' ratio value goal
printf '%-44s %8s %8s\n' 'qeb -e FEAL-8 ECB / cp' "$(ratio "$cp_s" "$feal_s")" 0.70
printf '%-44s %8s %8s\n' 'qeb -d FEAL-8 ECB / cp' "$(ratio "$cp_s" "$fealdec_s")" ''
printf '%-44s %8s %8s\n' 'dd bs=20480 / cp (bound of any pass)' "$(ratio "$cp_s" "$dd_s")" ''
printf '%-44s %8s %8s\n' 'qeb -e FEAL-8 ECB / dd bs=20480' "$(ratio "$dd_s" "$feal_s")" ''
if ((have_openssl)); then
  printf '%-44s %8s %8s\n' 'qeb -e DES ECB / openssl enc -des-ecb' "$(ratio "$ossl_s" "$des_s")" 8
  printf '%-44s %8s %8s\n' 'qeb -d DES ECB / openssl enc -des-ecb' "$(ratio "$ossl_s" "$desdec_s")" ''
fi
