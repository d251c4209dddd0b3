#!/usr/bin/env bash
# The batch's cost: kovrast-batch against the plain xargs -P recipe (a shell
# per file running kovrast, as the README gives it), and its exports against
# the same batch without them, in one run.
#
# Usage: bench/batch.sh [BUILD] [BASE_BUILD]      (default BUILD: build-bench)
#
#   conversion   kovrast-batch -j N and the recipe -P N, at N = 1 and 4, on
#                the benchmark's batch files (BUILD/bench-in/batch, made by
#                bench/run.sh or here with bench_gen); every run in a fresh
#                output folder; the folders of both compared byte for byte;
#                kovrast-batch's time as a share of the recipe's (targets: at
#                most 0.40 at -j 1, 0.45 at -j 4); the CPU time of all its
#                processes as a share of the same batch running the kovrast
#                binary with --kovrast (target: at most 0.8)
#   exports      kovrast-batch -j N --png --sheet --gif against the same batch
#                without exports (target: at most 1.5 times its time); and,
#                given BASE_BUILD (e.g. a build of an earlier commit), the
#                baseline's, runs alternating so that a busy machine slows
#                both alike
#   --sync       the same conversion with one syncfs at the end
#
# The output goes to the disk (BUILD/bench-work/batch-out), where users
# write it: on a tmpfs every sync is free and the figures would hide its
# cost. BENCH_OUT=DIR writes into DIR instead.
#
# Environment: BATCH_RUNS (runs per figure, default 3; medians), BENCH_OUT,
# BATCH_FILES (default 300).
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$root/build-bench}")
base=${2:+$(realpath "$2")}
runs=${BATCH_RUNS:-3}
files=${BATCH_FILES:-300}
cores=$(nproc 2>/dev/null || echo 1)
in=$build/bench-in

kovrast=$build/bin/kovrast batch=$build/bin/kovrast-batch gen=$build/bench/bench_gen
for exe in "$kovrast" "$batch"; do
  [ -x "$exe" ] || { echo "bench/batch.sh: $exe is not built (make bench builds it)" >&2; exit 1; }
done
if [ -n "$base" ]; then
  for exe in "$base/bin/kovrast" "$base/bin/kovrast-batch"; do
    [ -x "$exe" ] || { echo "bench/batch.sh: $exe is not built" >&2; exit 1; }
  done
fi
if ! [ -d "$in/batch" ]; then
  [ -x "$gen" ] || { echo "bench/batch.sh: no inputs in $in and no $gen to make them" >&2; exit 1; }
  "$gen" "$in" "$files" >/dev/null || { echo "bench/batch.sh: bench_gen failed" >&2; exit 1; }
fi
files=$(find "$in/batch" -name '*.dcc' | wc -l)

if [ -n "${BENCH_OUT:-}" ]; then out=$BENCH_OUT/kovrast-batch-bench.$$
else out=$build/bench-work/batch-out.$$; fi
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT
failed=0
flag=$out/failed  # set by any run that fails, also from inside $( )
fail_flag() { touch "$flag"; }

source "$root/bench/stats.sh"
bytes_in() { find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'; }
source "$root/bench/recipe.sh"

# batch_once BUILD DEST JOBS [OPTIONS...]: one kovrast-batch run into a fresh
# DEST; prints its seconds, and the CPU seconds of all its processes into
# $out/cpu.
batch_once() {
  local b=$1 dest=$2 jobs=$3 t0 t1 cpu
  shift 3
  rm -rf "$dest"
  sync
  t0=$EPOCHREALTIME
  cpu=$( { TIMEFORMAT='%U %S'; time "$b/bin/kovrast-batch" -q -j "$jobs" --palette "$in/act1.dat" "$@" -o "$dest" \
    "$in/batch" >"$out/summary.txt" || { echo "bench/batch.sh: kovrast-batch failed: $(cat "$out/summary.txt")" >&2; fail_flag; }; } 2>&1 )
  t1=$EPOCHREALTIME
  calc %.6f "$(echo "$cpu" | tail -1 | awk '{ print $1 + $2 }')" >"$out/cpu"
  calc %.6f "$t1 - $t0"
}

# target LABEL RATIO OP LIMIT: the ratio and whether it meets its target.
target() {
  printf '   %-46s %8.2f   (target %s %s: %s)\n' "$1" "$2" "$3" "$4" \
    "$(awk "BEGIN { print ($2 $3 $4) ? \"met\" : \"NOT met\" }")"
}

row() { # LABEL SECONDS-LIST [BYTES]
  local t
  t=$(echo "$2" | median)
  printf '   %-46s %8.3f s = %7.1f files/s%s   (runs:%s)\n' "$1" "$t" "$(calc %.3f "$files / $t")" \
    "${3:+, $(calc %.1f "$3 / 1e6") MB written}" "$2"
}

echo "== batch: $files files, $runs runs per figure (medians), $cores cores; output under $(dirname "$out") ($(stat -f -c %T "$out"))"
echo "   load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for jobs in 1 4; do
  tr="" tb="" cb="" tk="" ck="" ts="" tn="" tbase=""
  for ((i = 0; i < runs; i++)); do
    tr+=" $(recipe_once "$jobs")"
    tb+=" $(batch_once "$build" "$out/batch" "$jobs")"; cb+=" $(cat "$out/cpu")"
    tk+=" $(batch_once "$build" "$out/binary" "$jobs" --kovrast "$kovrast")"; ck+=" $(cat "$out/cpu")"
    ts+=" $(batch_once "$build" "$out/sync" "$jobs" --sync)"
    tn+=" $(batch_once "$build" "$out/exports" "$jobs" --png --sheet --gif)"
    [ -n "$base" ] && tbase+=" $(batch_once "$base" "$out/exports-base" "$jobs" --png --sheet --gif)"
  done
  same=yes
  diff -rq "$out/batch" "$out/recipe/out" >/dev/null || { same=no; failed=1; }
  diff -rq "$out/batch" "$out/binary" >/dev/null || { same=no; failed=1; }
  mr=$(echo "$tr" | median) mb=$(echo "$tb" | median) ms=$(echo "$ts" | median) mn=$(echo "$tn" | median)
  row "xargs -P $jobs recipe" "$tr"
  row "kovrast-batch -j $jobs" "$tb"
  row "kovrast-batch -j $jobs --kovrast (the binary)" "$tk"
  row "kovrast-batch -j $jobs --sync" "$ts"
  row "kovrast-batch -j $jobs --png --sheet --gif" "$tn" "$(bytes_in "$out/exports")"
  [ -n "$base" ] && row "baseline -j $jobs --png --sheet --gif" "$tbase" "$(bytes_in "$out/exports-base")"
  printf '   %-46s %8.3f s against %.3f s   (runs:%s /%s)\n' "CPU, all processes: batch, --kovrast" \
    "$(echo "$cb" | median)" "$(echo "$ck" | median)" "$cb" "$ck"
  limit=0.40; [ "$jobs" = 1 ] || limit=0.45
  target "kovrast-batch / recipe" "$(calc %.3f "$mb / $mr")" "<=" "$limit"
  target "CPU: kovrast-batch / with --kovrast" "$(calc %.3f "$(echo "$cb" | median) / $(echo "$ck" | median)")" "<=" 0.8
  target "--png --sheet --gif / no exports" "$(calc %.3f "$mn / $mb")" "<=" 1.5
  printf '   %-46s %8.2f\n' "--sync / plain" "$(calc %.3f "$ms / $mb")"
  echo "   folders the same as the recipe's and --kovrast's, byte for byte: $same"
done
echo "   load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
bash "$root/bench/index_page.sh" "$build" || failed=1
[ -e "$flag" ] && failed=1
exit "$failed"
