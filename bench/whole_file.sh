#!/usr/bin/env bash
# shellcheck disable=SC2016  # the cases are commands in single quotes, evaluated where their variables are set
# Whole-file speed of qeb against its peers, each qeb run paired with its
# peer's run: qeb, peer, qeb, peer, ... PAIRS times (7 unless told), the
# ratio taken pair by pair and its median given, so that a machine whose
# speed drifts between runs moves both halves of a pair alike. A ratio is
# qeb's speed as a multiple of the peer's (the peer's seconds over qeb's).
#
#   bench/whole_file.sh path/to/qeb [path/to/older/qeb]
#
# With a second qeb every round also runs it (new, peer, old), and every
# case gives the new program's speed as a multiple of the old one's too;
# CBC encryption, which has no peer here, is then paired new against old.
#
# The cases: the defaults (FEAL-8, ECB) encrypting and decrypting against
# cp; -a7 ECB both ways and -a7 -c2 decryption against cp; -e -a2 (DES,
# ECB) against openssl enc -des-ecb with a key (when the legacy provider is
# there); 1,000 files of 1 KiB in one qeb run against one cp of them, and,
# with FLOOR naming qeb_publication_floor, the floor under them; the
# moves, -e -s of the file against cp, sync and rm of it, and -e -s of the
# 1,000 files against one cp of them, a sync of the copies and an rm; a
# pipe encrypted into standard output that is a file against cat | cat; the
# round trip through pipes against cat | cat | cat; CBC encryption with
# every mask; many files in flight (below); peak resident memory at 1 GiB
# from /usr/bin/time -v. The file is SIZE_MIB MiB (256) of random bytes in the
# page cache; RSS_MIB (1024) sets the size for the memory figures. Each
# case shows the goal its median ratio is held to. CBC encryption's goal is
# the chain's latency: qeb_chain_bench (the bench preset) gives its cycles
# per block against the sum of the three ciphers' single-block latencies.
#
# Needs bash, coreutils, awk and /usr/bin/time; QEB_CIPHER_PATH in the
# environment forces the cipher path of every qeb run.
set -euo pipefail

if (($# < 1 || $# > 2)); then
  echo "usage: $0 path/to/qeb [path/to/older/qeb]" >&2
  exit 2
fi
qeb=$(realpath "$1")
old=''
(($# == 2)) && old=$(realpath "$2")
floor=''
[[ -n ${FLOOR:-} ]] && floor=$(realpath "$FLOOR")
for program in "$qeb" ${old:+"$old"} ${floor:+"$floor"}; do
  [[ -x $program ]] || { echo "$program: not an executable" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is needed for the memory figures" >&2; exit 2; }

size_mib=${SIZE_MIB:-256}
rss_mib=${RSS_MIB:-1024}
pairs=${PAIRS:-7}
small_files=1000
key=00112233445566778899AABBCCDDEEFF
des_key=0123456789ABCDEF

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Wall-clock microseconds, without a process where bash has the clock.
now_us() {
  if [[ -n ${EPOCHREALTIME:-} ]]; then
    printf -v "$1" '%s' "${EPOCHREALTIME/[.,]/}"
  else
    printf -v "$1" '%s' "$(($(date +%s%N) / 1000))"
  fi
}

# Runs the command line (a string for eval) once, its output thrown away;
# sets $elapsed to its wall-clock microseconds.
elapsed=0
timed() {
  local start end
  now_us start
  eval "$1" >/dev/null 2>&1 || { echo "failed: $1" >&2; exit 1; }
  now_us end
  elapsed=$((end - start))
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
divide() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
mbps() { awk -v b="$1" -v us="$2" 'BEGIN { printf (us > 0 && b / us < 10 ? "%.1f" : "%.0f"), (us > 0 ? b / us : 0) }'; }

machine=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
echo "qeb: $qeb${old:+; older qeb: $old}"
echo "machine: ${machine:-unknown}, $(nproc) processors; file: $size_mib MiB in the page cache;" \
  "$pairs pairs per case; cipher path: ${QEB_CIPHER_PATH:-best available}"
echo "ratio: qeb's speed as a multiple of the peer's, pair by pair, then the median (lowest-highest)"
echo

head -c $((size_mib * 1048576)) /dev/urandom >plain
bytes=$(stat -c %s plain)
mkdir small
for ((i = 0; i < small_files; i++)); do
  head -c 1024 /dev/urandom >"small/f$(printf %04d "$i")"
done
# shellcheck disable=SC2034  # read by the commands the cases evaluate
small=(small/*)
small_bytes=$((small_files * 1024))
sync

# The containers the decryption cases read, made once.
"$qeb" -e -m -k=$key -ofeal8.QEB plain
"$qeb" -e -m -k=$key -a7 -c1 -oecb7.QEB plain
"$qeb" -e -m -k=$key -a7 -c2 -ocbc7.QEB plain
cat plain ./*.QEB >/dev/null

# pair_case LABEL BYTES QEB_CLEANUP QEB_COMMAND PEER_CLEANUP PEER_COMMAND [CHECK]
# QEB_COMMAND has @QEB where the program goes; CHECK, when given, runs
# after the rounds and must succeed (the round trip gave the file back).
# An empty PEER_COMMAND pairs the new qeb with the old one alone.
summary=()
goal=''  # the bar the case's ratio against its peer is held to, shown beside it
pair_case() {
  local label=$1 size=$2 qclean=$3 qcmd=$4 pclean=$5 pcmd=$6 check=${7:-}
  local new_us=() peer_us=() old_us=() r
  for ((r = 0; r < pairs; r++)); do
    eval "$qclean"
    timed "${qcmd//@QEB/\"\$qeb\"}"
    new_us+=("$elapsed")
    if [[ -n $pcmd ]]; then
      eval "$pclean"
      timed "$pcmd"
      peer_us+=("$elapsed")
    fi
    if [[ -n $old ]]; then
      eval "$qclean"
      timed "${qcmd//@QEB/\"\$old\"}"
      old_us+=("$elapsed")
    fi
  done
  if [[ -n $check ]] && ! eval "$check"; then
    echo "$label: the output is not what it should be" >&2
    exit 1
  fi
  eval "$qclean"
  [[ -n $pcmd ]] && eval "$pclean"

  echo "$label"
  local i
  report() {  # report NAME NUMERATOR_TIMES... / DENOMINATOR_TIMES...
    local name=$1 ratios=() values
    shift
    local -n top=$1 bottom=$2
    for ((i = 0; i < pairs; i++)); do ratios+=("$(divide "${top[i]}" "${bottom[i]}")"); done
    values=$(printf '%s\n' "${ratios[@]}")
    local med low high
    med=$(median <<<"$values")
    low=$(sort -g <<<"$values" | head -n 1)
    high=$(sort -g <<<"$values" | tail -n 1)
    local bar=''
    [[ $name == "qeb / peer" && -n $goal ]] && bar="   goal $goal"
    printf '  %-22s %6.2f (%s-%s)   pairs: %s%s\n' "$name" "$med" "$low" "$high" "${ratios[*]}" "$bar"
    summary+=("$(printf '%-52s %-17s %6.2f (%s-%s)%s' "$label" "$name" "$med" "$low" "$high" "$bar")")
  }
  if [[ -n $pcmd ]]; then
    report "qeb / peer" peer_us new_us
    [[ -n $old ]] && report "older qeb / peer" peer_us old_us
  fi
  [[ -n $old ]] && report "qeb / older qeb" old_us new_us
  local rates
  rates="qeb $(mbps "$size" "$(printf '%s\n' "${new_us[@]}" | median)")"
  [[ -n $pcmd ]] && rates+=", peer $(mbps "$size" "$(printf '%s\n' "${peer_us[@]}" | median)")"
  [[ -n $old ]] && rates+=", older qeb $(mbps "$size" "$(printf '%s\n' "${old_us[@]}" | median)")"
  echo "  median MB/s on this machine: $rates"
}

goal='>= 0.9'
pair_case "qeb -e (FEAL-8, ECB) against cp" "$bytes" \
  'rm -f out.QEB' '@QEB -e -m -k=$key -oout.QEB plain' 'rm -f copy' 'cp plain copy'
pair_case "qeb -d (FEAL-8, ECB) against cp" "$bytes" \
  'rm -f out' '@QEB -d -m -k=$key -oout feal8.QEB' 'rm -f copy' 'cp feal8.QEB copy' 'cmp -s plain out'
goal='>= 0.8'
pair_case "qeb -e -a7 (ECB) against cp" "$bytes" \
  'rm -f out.QEB' '@QEB -e -m -k=$key -a7 -c1 -oout.QEB plain' 'rm -f copy' 'cp plain copy'
pair_case "qeb -d (-a7 ECB) against cp" "$bytes" \
  'rm -f out' '@QEB -d -m -k=$key -oout ecb7.QEB' 'rm -f copy' 'cp ecb7.QEB copy' 'cmp -s plain out'
pair_case "qeb -d (-a7 -c2) against cp" "$bytes" \
  'rm -f out' '@QEB -d -m -k=$key -oout cbc7.QEB' 'rm -f copy' 'cp cbc7.QEB copy' 'cmp -s plain out'

if command -v openssl >/dev/null &&
  openssl enc -des-ecb -provider legacy -provider default -K $des_key -nopad \
    -in /dev/null -out /dev/null 2>/dev/null; then
  goal='>= 12'
  pair_case "qeb -e -a2 (DES, ECB) against openssl enc -des-ecb" "$bytes" \
    'rm -f out.QEB' '@QEB -e -m -k=$key -a2 -c1 -oout.QEB plain' 'rm -f copy' \
    'openssl enc -des-ecb -provider legacy -provider default -K $des_key -nopad -in plain -out copy'
else
  echo "openssl enc -des-ecb with the legacy provider is not available: that case is left out"
fi

goal='>= 1.0'
pair_case "$small_files files of 1 KiB, one qeb -e against one cp" "$small_bytes" \
  'rm -rf out && mkdir out' '@QEB -e -m -k=$key -oout/ "${small[@]}"' \
  'rm -rf copies && mkdir copies' 'cp "${small[@]}" copies/'

# The floor under those files: qeb_publication_floor (the bench preset),
# named by FLOOR, makes the same outputs with the system calls of a safe
# publication alone, no cipher and no checks of held directories, on one
# thread and on two. Against cp it gives what any program publishing this
# way can reach; qeb against it, what qeb's own steps add.
if [[ -n $floor ]]; then
  goal=''
  for threads in 1 2; do
    pair_case "the publication floor on $threads thread(s) against cp" "$small_bytes" \
      'rm -rf out && mkdir out' "\"\$floor\" publish $threads small out" \
      'rm -rf copies && mkdir copies' 'cp "${small[@]}" copies/'
  done
  pair_case "$small_files files of 1 KiB, one qeb -e against the floor on one thread" "$small_bytes" \
    'rm -rf out && mkdir out' '@QEB -e -m -k=$key -oout/ "${small[@]}"' \
    'rm -rf copies && mkdir copies' '"$floor" publish 1 small copies'
fi

# Files in flight: 1,000 files of 1 MiB against one cp of them, and with
# -s against the copies made durable and the sources removed; 64 files of
# 16 MiB with -a7 -c2, one chain each, against the same run with its files
# one after another on one thread each (QEB_THREADS=1), whose goal is 0.8
# times the pass threads (at most 8). Each set is 1 GiB; FILES_IN_FLIGHT=0
# leaves them out.
if [[ ${FILES_IN_FLIGHT:-1} != 0 ]]; then
  mkdir mib sixteen
  for ((i = 0; i < 1000; i++)); do head -c 1048576 /dev/urandom >"mib/f$(printf %04d "$i")"; done
  for ((i = 0; i < 64; i++)); do head -c 16777216 /dev/urandom >"sixteen/f$(printf %02d "$i")"; done
  # shellcheck disable=SC2034  # read by the commands the cases evaluate
  mib=(mib/*)
  # shellcheck disable=SC2034  # read by the commands the cases evaluate
  sixteen=(sixteen/*)
  goal='>= 1.5'
  pair_case "1,000 files of 1 MiB, one qeb -e against one cp" $((1000 * 1048576)) \
    'rm -rf out && mkdir out' '@QEB -e -m -k=$key -oout/ "${mib[@]}"' \
    'rm -rf copies && mkdir copies' 'cp "${mib[@]}" copies/'
  remake_mib='rm -rf moved out copies && mkdir moved out copies && cp -l mib/* moved/'
  pair_case "1,000 files of 1 MiB, qeb -e -s against cp, sync, rm" $((1000 * 1048576)) \
    "$remake_mib" '@QEB -e -m -s -k=$key -oout/ moved/*' \
    "$remake_mib" 'cp moved/* copies/ && (cd copies && sync -- *) && rm moved/*'
  goal=">= $(awk -v n="$(nproc)" 'BEGIN { printf "%.1f", 0.8 * (n < 8 ? n : 8) }')"
  pair_case "64 files of 16 MiB, qeb -e -a7 -c2 against QEB_THREADS=1" $((64 * 16777216)) \
    'rm -rf out && mkdir out' '@QEB -e -m -a7 -c2 -k=$key -oout/ "${sixteen[@]}"' \
    'rm -rf out && mkdir out' 'QEB_THREADS=1 "$qeb" -e -m -a7 -c2 -k=$key -oout/ "${sixteen[@]}"'
  rm -rf mib sixteen moved out copies
  goal=''
fi

# The moves: the source goes once its replacement is on the disk. Each
# round starts from a fresh source in the page cache (made outside the
# timing); the peer is a copy made durable before the source is removed.
goal='>= 0.9'
pair_case "qeb -e -s against cp f g && sync g && rm f" "$bytes" \
  'rm -f src.QEB && cp plain src' '@QEB -e -m -s -k=$key src' \
  'rm -f dst && cp plain src' 'cp src dst && sync dst && rm src'
rm -f dst src src.QEB
goal='>= 0.8'
remake_moved='rm -rf moved out copies && mkdir out copies && cp -r small moved'
eval "$remake_moved"
# shellcheck disable=SC2034  # read by the commands the cases evaluate
moved=(moved/*)
pair_case "$small_files files of 1 KiB, qeb -e -s against cp, sync, rm" "$small_bytes" \
  "$remake_moved" '@QEB -e -m -s -k=$key -oout/ "${moved[@]}"' \
  "$remake_moved" 'cp "${moved[@]}" copies/ && (cd copies && sync -- *) && rm "${moved[@]}"'
rm -rf moved out copies
goal=''

# A pipe encrypted into standard output that is a regular file, written
# as it comes, against cat through a pipe into a file.
goal=''
pair_case "cat | qeb -e -o- - > file against cat | cat > file" "$bytes" \
  'rm -f out.QEB' 'cat plain | @QEB -e -m -k=$key -o- - > out.QEB' 'rm -f copy' 'cat plain | cat > copy'

# The round trip through pipes: the encrypting side holds the ciphertext
# back until its input ends, then the decrypting side takes it.
goal='>= 1.0'
pair_case "cat | qeb -e -o- - | qeb -d -o- - > file against cat | cat | cat > file" "$bytes" \
  'rm -f back' 'cat plain | @QEB -e -m -k=$key -o- - | @QEB -d -m -k=$key -o- - > back' 'rm -f copy' \
  'cat plain | cat | cat > copy' 'cmp -s plain back'
goal=''

# CBC encryption is one serial chain: nothing to pair it with but an
# older qeb, and its rate alone otherwise.
for mask in 1 2 3 4 5 6 7; do
  if [[ -n $old ]]; then
    pair_case "qeb -e -a$mask -c2" "$bytes" 'rm -f out.QEB' \
      "@QEB -e -m -k=\$key -a$mask -c2 -oout.QEB plain" '' ''
  else
    times=()
    for ((r = 0; r < pairs; r++)); do
      rm -f out.QEB
      timed "\"\$qeb\" -e -m -k=\$key -a$mask -c2 -oout.QEB plain"
      times+=("$elapsed")
    done
    rm -f out.QEB
    rate=$(mbps "$bytes" "$(printf '%s\n' "${times[@]}" | median)")
    echo "qeb -e -a$mask -c2: median $rate MB/s on this machine (no peer; give an older qeb to pair)"
    summary+=("$(printf '%-52s %-17s %6s MB/s' "qeb -e -a$mask -c2" "alone" "$rate")")
  fi
done

# Peak resident memory does not depend on pairing: one run of each.
echo
echo "peak resident memory at $rss_mib MiB (/usr/bin/time -v, KiB):"
rm -f ./*.QEB copy
for ((i = 0; i < rss_mib / size_mib; i++)); do cat plain; done >big
peak() {  # peak PROGRAM ARGS...: the run's maximum resident set size
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': *' '/Maximum resident set size/ { print $2 }'
}
for program in "$qeb" ${old:+"$old"}; do
  name=qeb
  [[ $program == "$old" && -n $old ]] && name='older qeb'
  for options in "-a1 -c1" "-a7 -c2"; do
    # shellcheck disable=SC2086
    enc=$(peak "$program" -e -m -k=$key $options -obig.QEB big)
    dec=$(peak "$program" -d -m -k=$key -oback big.QEB)
    cmp -s big back || { echo "$name $options: the round trip at $rss_mib MiB failed" >&2; exit 1; }
    rm -f big.QEB back
    printf '  %-10s %-8s -e %8s   -d %8s   goal <= 8192\n' "$name" "$options" "$enc" "$dec"
    summary+=("$(printf '%-52s %-17s %6s KiB   goal <= 8192' "$name $options peak RSS, $rss_mib MiB" "-e / -d" "$enc / $dec")")
  done
done

echo
echo "summary (median, lowest-highest pair):"
printf '  %s\n' "${summary[@]}"
