#!/usr/bin/env bash
# Two builds of kovrast side by side, in the same run: a baseline (e.g. a
# build of an earlier commit in a worktree of its own) and the build under
# test. A busy machine slows both alike when their runs alternate, so every
# figure is taken round-robin (base, new, new, base, ...) on one core, and the
# ratio new / base is what to read. Beside the elapsed time: the CPU time
# (perf stat's task clock, user and system, of the run and all it starts),
# which time spent waiting for the core does not inflate, where perf runs;
# and callgrind's instruction counts, which no busy machine disturbs.
#
# Usage: bench/compare.sh BASE_BUILD [NEW_BUILD]     (default NEW_BUILD: build-bench)
#
#   git worktree add ../kovrast-base <commit>
#   (cd ../kovrast-base && cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVRAST_TESTS=OFF &&
#    cmake --build build-bench --target kovrast)
#   make bench                                       # builds build-bench/ and its inputs
#   bench/compare.sh ../kovrast-base/build-bench
#
# Environment: ROUNDS (runs of each build per figure, default 11; medians),
# BATCH_ROUNDS (default 5), CPU (the core every run is pinned to with
# taskset, default the last one), CALLGRIND=0 to skip the instruction counts,
# SCENES (default "typical large varied widest"), BENCH_OUT (default /dev/shm).
#
# Both builds decode the inputs of NEW_BUILD/bench-in (bench/run.sh makes
# them). Figures: per scene the decode-only run (no act1.dat) and the whole
# run; the batch of NEW_BUILD/bench-in/batch through kovrast-batch -j 1 in
# files per second; and per scene the decode-only instructions, with those of
# the whole run of one batch file. Before the timings, every report and every
# image of both builds are compared byte for byte (scenes and batch); any
# difference fails the run.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -ge 1 ] && [ $# -le 2 ] || { sed -n '2,/^set -u/p' "${BASH_SOURCE[0]}" | grep '^#' | sed 's/^# \{0,1\}//' >&2; exit 2; }
base_build=$(realpath "$1")
new_build=$(realpath "${2:-$root/build-bench}")
rounds=${ROUNDS:-11}
batch_rounds=${BATCH_ROUNDS:-5}
cores=$(nproc 2>/dev/null || echo 1)
cpu=${CPU:-$((cores - 1))}
callgrind=${CALLGRIND:-1}
read -r -a scenes <<<"${SCENES:-typical large varied widest}"

base=$base_build/bin/kovrast
new=$new_build/bin/kovrast
in=$new_build/bench-in
for exe in "$base" "$new"; do
  [ -x "$exe" ] || { echo "compare: $exe is not built" >&2; exit 1; }
done
[ -f "$in/act1.dat" ] && [ -d "$in/batch" ] || { echo "compare: no inputs in $in (run bench/run.sh $new_build first)" >&2; exit 1; }
command -v taskset >/dev/null || { echo "compare: taskset is missing (Debian package util-linux)" >&2; exit 1; }
if [ "$callgrind" = 1 ] && ! command -v valgrind >/dev/null; then
  echo "compare: valgrind is missing: no instruction counts" >&2
  callgrind=0
fi

have_perf=0
if command -v perf >/dev/null 2>&1 && perf stat -x, -e task-clock -o /dev/null true >/dev/null 2>&1; then
  have_perf=1
else
  echo "compare: perf stat does not run here: no CPU times" >&2
fi

# Every process of the run, this script's included, on one core.
taskset -cp "$cpu" $$ >/dev/null || { echo "compare: can't pin to core $cpu" >&2; exit 1; }

out=${BENCH_OUT:-/dev/shm}/kovrast-compare.$$
[ -d "$(dirname "$out")" ] && [ -w "$(dirname "$out")" ] || out=$new_build/bench-work/compare.$$
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT
failed=0

source "$root/bench/stats.sh"
fresh() { # DIR [palette]
  rm -rf "$1" && mkdir -p "$1"
  [ "${2:-}" = palette ] && cp "$in/act1.dat" "$1/"
  return 0
}
commit_of() { # the commit of the source tree a build was made from, as far as CMake knows it
  local src top
  src=$(awk -F= '/^CMAKE_HOME_DIRECTORY:/ { print $2 }' "$1/CMakeCache.txt" 2>/dev/null)
  [ -n "$src" ] || { echo "an unknown commit"; return; }
  # A tree unpacked from a commit (git archive) inside another work tree is
  # not that tree's HEAD.
  top=$(git -C "$src" rev-parse --show-toplevel 2>/dev/null)
  if [ -n "$top" ] && [ "$(realpath "$top")" = "$(realpath "$src")" ]; then
    git -C "$src" rev-parse --short HEAD
  else
    echo "the sources in $src"
  fi
}
# one KOVRAST SCENE DIR palette|none: one timed run in DIR made anew; prints seconds.
one() {
  fresh "$3" "$4"
  sync
  local t0 t1
  t0=$EPOCHREALTIME
  (cd "$3" && exec "$1" "$in/$2.dcc" >report.txt)
  t1=$EPOCHREALTIME
  calc %.6f "$t1 - $t0"
}
# cpu_of FILE: the task clock, in seconds, that perf stat -x, wrote into FILE.
cpu_of() { awk -F, '$3 == "task-clock" { printf "%.6f", $1 / 1000 }' "$1"; }
# one_cpu KOVRAST SCENE DIR palette|none: the CPU seconds of one run (in runs of its own,
# since perf's start would weigh on the elapsed time).
one_cpu() {
  fresh "$3" "$4"
  sync
  (cd "$3" && exec perf stat -x, -e task-clock -o "$out/cpu.txt" -- "$1" "$in/$2.dcc" >report.txt)
  cpu_of "$out/cpu.txt"
}
batch_convert() { # JOBS KOVRAST OUTDIR: the batch files through kovrast-batch with that kovrast
  "$new_build/bin/kovrast-batch" -q -j "$1" --kovrast "$2" --palette "$in/act1.dat" -o "$3" "$in/batch" >/dev/null
}
batch_once() { # KOVRAST [cpu]: prints the seconds (elapsed, or CPU) of one conversion of the batch on one core
  rm -rf "$out/batch"
  sync
  local t0 t1
  if [ "${2:-}" = cpu ]; then
    perf stat -x, -e task-clock -o "$out/cpu.txt" -- "$new_build/bin/kovrast-batch" -q -j 1 --kovrast "$1" \
      --palette "$in/act1.dat" -o "$out/batch" "$in/batch" >/dev/null || failed=1
    cpu_of "$out/cpu.txt"
    return
  fi
  t0=$EPOCHREALTIME
  batch_convert 1 "$1" "$out/batch" || failed=1
  t1=$EPOCHREALTIME
  calc %.6f "$t1 - $t0"
}
instructions() { # KOVRAST FILE palette|none
  fresh "$out/cg" "$3"
  (cd "$out/cg" && valgrind --tool=callgrind --dump-instr=no --callgrind-out-file="$out/cg.out" \
     "$1" "$2" >report.txt 2>/dev/null)
  awk '/^(summary|totals):/ { print $2; exit }' "$out/cg.out"
}
# row LABEL "BASE_TIMES" "NEW_TIMES" ["BASE_CPU" "NEW_CPU"]: medians and their ratios.
row() {
  local b n
  b=$(echo "$2" | median) n=$(echo "$3" | median)
  printf '   %-28s %10.4f s %10.4f s   x %.3f' "$1" "$b" "$n" "$(calc %.4f "$n / $b")"
  if [ -n "${4:-}" ]; then
    b=$(echo "$4" | median) n=$(echo "$5" | median)
    printf '   %10.4f s %10.4f s   x %.3f' "$b" "$n" "$(calc %.4f "$n / $b")"
  fi
  echo
}

echo "kovrast: baseline $(commit_of "$base_build") ($base_build) against $(commit_of "$new_build") ($new_build)"
echo "on core $cpu of $cores, $rounds runs of each per figure (batch: $batch_rounds), round-robin; medians"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

# --- the same bytes ------------------------------------------------------------
same=yes
for s in "${scenes[@]}"; do
  for mode in palette none; do
    fresh "$out/b-$s" "$mode"; fresh "$out/n-$s" "$mode"
    (cd "$out/b-$s" && "$base" "$in/$s.dcc" >report.txt); rb=$?
    (cd "$out/n-$s" && "$new" "$in/$s.dcc" >report.txt); rn=$?
    if [ $rb -ne $rn ] || ! diff -rq "$out/b-$s" "$out/n-$s" >/dev/null; then
      echo "compare: $s ($mode): the two builds differ (status $rb, $rn)" >&2
      same=no
    fi
  done
done
rm -rf "$out/b-batch"
batch_convert 2 "$base" "$out/b-batch" || failed=1
batch_convert 2 "$new" "$out/n-batch" || failed=1
diff -rq "$out/b-batch" "$out/n-batch" >/dev/null || { echo "compare: the batch outputs differ" >&2; same=no; }
images=$(find "$out/n-batch" -name '*.pcx' | wc -l)
rm -rf "$out"/b-* "$out"/n-*
echo "== every report and image of ${scenes[*]} and of the $(ls "$in/batch" | wc -l) batch files ($images images) the same: $same"
[ $same = yes ] || failed=1
echo

# --- times ----------------------------------------------------------------------
printf '   %-28s %12s %12s   %-14s' "elapsed:" "baseline" "new" "new / baseline"
[ $have_perf = 1 ] && printf '   %12s %12s   %s' "CPU: baseline" "new" "new / baseline"
echo
for s in "${scenes[@]}"; do
  for mode in none palette; do
    tb="" tn="" cb="" cn=""
    for ((i = 0; i < rounds; i++)); do
      if ((i % 2 == 0)); then
        tb+=" $(one "$base" "$s" "$out/run" "$mode")"; tn+=" $(one "$new" "$s" "$out/run" "$mode")"
        if [ $have_perf = 1 ]; then
          cb+=" $(one_cpu "$base" "$s" "$out/run" "$mode")"; cn+=" $(one_cpu "$new" "$s" "$out/run" "$mode")"
        fi
      else
        tn+=" $(one "$new" "$s" "$out/run" "$mode")"; tb+=" $(one "$base" "$s" "$out/run" "$mode")"
        if [ $have_perf = 1 ]; then
          cn+=" $(one_cpu "$new" "$s" "$out/run" "$mode")"; cb+=" $(one_cpu "$base" "$s" "$out/run" "$mode")"
        fi
      fi
    done
    row "$s, $([ $mode = none ] && echo "decode only" || echo "whole run")" "$tb" "$tn" "$cb" "$cn"
  done
done
tb="" tn="" cb="" cn=""
for ((i = 0; i < batch_rounds; i++)); do
  if ((i % 2 == 0)); then
    tb+=" $(batch_once "$base")"; tn+=" $(batch_once "$new")"
    [ $have_perf = 1 ] && cb+=" $(batch_once "$base" cpu)" cn+=" $(batch_once "$new" cpu)"
  else
    tn+=" $(batch_once "$new")"; tb+=" $(batch_once "$base")"
    [ $have_perf = 1 ] && cn+=" $(batch_once "$new" cpu)" cb+=" $(batch_once "$base" cpu)"
  fi
done
nb=$(ls "$in/batch" | wc -l)
row "batch -j 1, $nb files" "$tb" "$tn" "$cb" "$cn"
b=$(echo "$tb" | median) n=$(echo "$tn" | median)
printf '   %-28s %10.1f   %10.1f     x %.3f' "  files/s" "$(calc %.3f "$nb / $b")" "$(calc %.3f "$nb / $n")" \
  "$(calc %.4f "$b / $n")"
if [ $have_perf = 1 ]; then
  b=$(echo "$cb" | median) n=$(echo "$cn" | median)
  printf '     %10.1f   %10.1f     x %.3f' "$(calc %.3f "$nb / $b")" "$(calc %.3f "$nb / $n")" "$(calc %.4f "$b / $n")"
fi
echo
echo

# --- instructions ---------------------------------------------------------------
if [ "$callgrind" = 1 ]; then
  echo "== instructions (callgrind)"
  for s in "${scenes[@]}"; do
    ib=$(instructions "$base" "$in/$s.dcc" none) in_=$(instructions "$new" "$in/$s.dcc" none)
    printf '   %-28s %12s %12s   x %.3f\n' "$s, decode only" "$ib" "$in_" "$(calc %.4f "$in_ / $ib")"
  done
  f=$(ls "$in/batch"/*.dcc | head -1)
  ib=$(instructions "$base" "$f" palette) in_=$(instructions "$new" "$f" palette)
  printf '   %-28s %12s %12s   x %.3f\n' "$(basename "$f"), whole run" "$ib" "$in_" "$(calc %.4f "$in_ / $ib")"
  echo
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $failed
