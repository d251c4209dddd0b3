#!/usr/bin/env bash
# Two kovrast binaries on one input, in pairs: ROUNDS runs of each (default
# 11), alternating (base, new, new, base, ...), every run pinned to the cores
# CORES (default 8-11, taskset's list) and started in a fresh folder under
# OUT (default /dev/shm); prints the medians in ms and new / base. Quicker
# than bench/compare.sh for one lever on one input.
#
# Usage: bench/pair.sh BASE_KOVRAST NEW_KOVRAST INPUT.dcc decode|whole [PALETTE]
#   decode: no act1.dat in the folder (no image written); whole: PALETTE
#   copied in as act1.dat (default: act1.dat beside INPUT).
set -uo pipefail
[ $# -ge 4 ] || { sed -n '2,/^set -u/p' "${BASH_SOURCE[0]}" | grep '^#' | sed 's/^# \{0,1\}//' >&2; exit 2; }
base=$(realpath "$1") new=$(realpath "$2") input=$(realpath "$3") mode=$4 palette=${5:-$(dirname "$(realpath "$3")")/act1.dat}
rounds=${ROUNDS:-11} cores=${CORES:-8-11}
work=$(mktemp -d "${OUT:-/dev/shm}/kovrast-pair.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
run() { # KOVRAST: prints the ms of one run
  rm -rf "$work/run" && mkdir "$work/run"
  [ "$mode" = whole ] && cp "$palette" "$work/run/act1.dat"
  sync
  local t0=$EPOCHREALTIME
  (cd "$work/run" && taskset -c "$cores" "$1" "$input" >/dev/null) || echo "pair: $1 failed on $input" >&2
  local t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", (b - a) * 1000 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
tb="" tn=""
for ((i = 0; i < rounds; i++)); do
  if ((i % 2)); then tb+=" $(run "$base")"; tn+=" $(run "$new")"; else tn+=" $(run "$new")"; tb+=" $(run "$base")"; fi
done
mb=$(echo $tb | tr ' ' '\n' | median) mn=$(echo $tn | tr ' ' '\n' | median)
awk -v s="$(basename "$input" .dcc)" -v m="$mode" -v b="$mb" -v n="$mn" \
  'BEGIN { printf "%-10s %-6s base %8.2f ms  new %8.2f ms  new / base %.3f\n", s, m, b, n, n / b }'
