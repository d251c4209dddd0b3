#!/usr/bin/env bash
# The batch's cost: kovrast-batch against the plain xargs -P recipe (a shell
# per file running kovrast, as the README gives it), and the exports against
# those of a baseline build, in one run.
#
# Usage: bench/batch.sh [BUILD] [BASE_BUILD]      (default BUILD: build-bench)
#
#   conversion   kovrast-batch -j N and the recipe -P N, at N = 1 and N = the
#                cores, on the benchmark's batch files (BUILD/bench-in/batch,
#                made by bench/run.sh or here with bench_gen); every run in a
#                fresh output folder; the folders of both compared byte for
#                byte; kovrast-batch's time as a share of the recipe's
#                (target: at most 0.6)
#   exports      kovrast-batch -j N --png --sheet --gif of BUILD and, given
#                BASE_BUILD (e.g. a build of an earlier commit), of the
#                baseline, runs alternating so that a busy machine slows both
#                alike: files per second, the bytes written, the ratio
#                (target: at least 3 times the baseline's files per second)
#   --sync       the same conversion with one syncfs at the end; and the
#                baseline's conversion, given BASE_BUILD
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

# batch_once BUILD DEST JOBS [OPTIONS...]: one kovrast-batch run into a fresh DEST; prints its seconds.
batch_once() {
  local b=$1 dest=$2 jobs=$3 t0 t1
  shift 3
  rm -rf "$dest"
  sync
  t0=$EPOCHREALTIME
  "$b/bin/kovrast-batch" -q -j "$jobs" --kovrast "$b/bin/kovrast" --palette "$in/act1.dat" "$@" -o "$dest" \
    "$in/batch" >"$out/summary.txt" || { echo "bench/batch.sh: kovrast-batch failed: $(cat "$out/summary.txt")" >&2; fail_flag; }
  t1=$EPOCHREALTIME
  calc %.6f "$t1 - $t0"
}

row() { # LABEL SECONDS-LIST [BYTES]
  local t
  t=$(echo "$2" | median)
  printf '   %-46s %8.3f s = %7.1f files/s%s   (runs:%s)\n' "$1" "$t" "$(calc %.3f "$files / $t")" \
    "${3:+, $(calc %.1f "$3 / 1e6") MB written}" "$2"
}

echo "== batch: $files files, $runs runs per figure (medians), $cores cores; output under $(dirname "$out") ($(stat -f -c %T "$out"))"
echo "   load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for jobs in 1 "$cores"; do
  tr="" tb="" ts="" tbase=""
  for ((i = 0; i < runs; i++)); do
    tr+=" $(recipe_once "$jobs")"
    tb+=" $(batch_once "$build" "$out/batch" "$jobs")"
    ts+=" $(batch_once "$build" "$out/sync" "$jobs" --sync)"
    [ -n "$base" ] && tbase+=" $(batch_once "$base" "$out/batch-base" "$jobs")"
  done
  same=yes
  diff -rq "$out/batch" "$out/recipe/out" >/dev/null || { same=no; failed=1; }
  mr=$(echo "$tr" | median)
  row "xargs -P $jobs recipe" "$tr"
  mb=$(echo "$tb" | median)
  row "kovrast-batch -j $jobs" "$tb"
  ms=$(echo "$ts" | median)
  row "kovrast-batch -j $jobs --sync" "$ts"
  [ -n "$base" ] && row "baseline kovrast-batch -j $jobs" "$tbase"
  r=$(calc %.3f "$mb / $mr")
  printf '   %-46s %8.2f   (target <= 0.6: %s); --sync / plain: %.2f\n' "kovrast-batch / recipe" "$r" \
    "$(awk "BEGIN { print ($r <= 0.6) ? \"met\" : \"NOT met\" }")" "$(calc %.3f "$ms / $mb")"
  echo "   folders the same as the recipe's, byte for byte: $same"
done

echo
echo "== exports: --png --sheet --gif${base:+, against the baseline $base}"
for jobs in 1 "$cores"; do
  tn="" tbase=""
  for ((i = 0; i < runs; i++)); do
    [ -n "$base" ] && tbase+=" $(batch_once "$base" "$out/exports-base" "$jobs" --png --sheet --gif)"
    tn+=" $(batch_once "$build" "$out/exports" "$jobs" --png --sheet --gif)"
  done
  mn=$(echo "$tn" | median)
  row "this build, -j $jobs" "$tn" "$(bytes_in "$out/exports")"
  printf '   %-46s %s bytes\n' "   of which sheet.png" "$(find "$out/exports" -name sheet.png -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')"
  if [ -n "$base" ]; then
    mbase=$(echo "$tbase" | median)
    row "baseline, -j $jobs" "$tbase" "$(bytes_in "$out/exports-base")"
    printf '   %-46s %s bytes\n' "   of which sheet.png" "$(find "$out/exports-base" -name sheet.png -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')"
    r=$(calc %.3f "$mbase / $mn")
    printf '   %-46s %8.2f   (target >= 3: %s)\n' "files/s, this build / baseline" "$r" \
      "$(awk "BEGIN { print ($r >= 3) ? \"met\" : \"NOT met\" }")"
  fi
done
echo "   load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
bash "$root/bench/index_page.sh" "$build" || failed=1
[ -e "$flag" ] && failed=1
exit "$failed"
