#!/usr/bin/env bash
# Two builds' kovrast-batch on the benchmark's batch files, in pairs: ROUNDS
# runs of each (default 5), alternating (base, new, new, base, ...), every run
# pinned to CORES (default 8 for -j 1, 8-11 otherwise), into a fresh folder
# on the disk (BUILD/bench-work, where bench/batch.sh writes) after a sync;
# prints the medians of the elapsed and the CPU seconds (all processes) and
# new / base. For one lever of the batch, with the same options for both.
#
# Usage: bench/batch_pair.sh BASE_BUILD NEW_BUILD JOBS [OPTIONS...]
#   e.g. bench/batch_pair.sh build-main build 1 --png --sheet --gif
#   the inputs: NEW_BUILD/bench-in (made by bench/run.sh or bench/batch.sh)
set -uo pipefail
[ $# -ge 3 ] || { sed -n '2,/^set -u/p' "${BASH_SOURCE[0]}" | grep '^#' | sed 's/^# \{0,1\}//' >&2; exit 2; }
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
base=$(realpath "$1") new=$(realpath "$2") jobs=$3
shift 3
rounds=${ROUNDS:-5}
cores=${CORES:-8}; [ "$jobs" = 1 ] || cores=${CORES:-8-11}
in=$new/bench-in
[ -d "$in/batch" ] || { echo "batch_pair: no inputs in $in (bench/batch.sh makes them)" >&2; exit 1; }
mkdir -p "$new/bench-work" || exit 1
work=$(mktemp -d "$new/bench-work/batch-pair.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
source "$root/bench/stats.sh"
run() { # BUILD: prints "elapsed cpu" of one run
  rm -rf "$work/out"
  sync
  local t0=$EPOCHREALTIME cpu
  cpu=$( { TIMEFORMAT='%U %S'; time taskset -c "$cores" "$1/bin/kovrast-batch" -q -j "$jobs" \
    --palette "$in/act1.dat" "${opts[@]}" -o "$work/out" "$in/batch" >/dev/null ||
    echo "batch_pair: $1 failed" >&2; } 2>&1 )
  local t1=$EPOCHREALTIME
  echo "$(calc %.3f "$t1 - $t0") $(echo "$cpu" | tail -1 | awk '{ print $1 + $2 }')"
}
opts=("$@")
eb="" en="" cb="" cn=""
for ((i = 0; i < rounds; i++)); do
  for who in $( ((i % 2)) && echo "new base" || echo "base new"); do
    read -r e c < <(run "${!who}")
    if [ "$who" = base ]; then eb+=" $e" cb+=" $c"; else en+=" $e" cn+=" $c"; fi
  done
done
printf 'elapsed: base %.3f s, new %.3f s, new / base %.3f   (base:%s; new:%s)\n' "$(echo "$eb" | median)" \
  "$(echo "$en" | median)" "$(calc %.3f "$(echo "$en" | median) / $(echo "$eb" | median)")" "$eb" "$en"
printf 'CPU:     base %.3f s, new %.3f s, new / base %.3f   (base:%s; new:%s)\n' "$(echo "$cb" | median)" \
  "$(echo "$cn" | median)" "$(calc %.3f "$(echo "$cn" | median) / $(echo "$cb" | median)")" "$cb" "$cn"
