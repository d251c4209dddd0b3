#!/usr/bin/env bash
# The benchmark: what `make bench` prints.
#
# Usage: bench/run.sh [BUILD_DIR]      (default: build-bench, built beforehand)
#
# Environment: RUNS (timed runs per figure, default 5; medians are printed),
# BENCH_OUT (where the images are written, default /dev/shm),
# BATCH_FILES (default 300), BATCH_RUNS (default 3), CALLGRIND=0 to skip the
# instruction counts, BASELINE=DIR to end with bench/compare.sh against the
# build in DIR (e.g. of an earlier commit, in a worktree of its own).
#
# Inputs are made by bench_gen (the project's DCC writer) into
# BUILD_DIR/bench-in; the runs write their images into a fresh folder on
# /dev/shm (BENCH_OUT=DIR to choose another place), logs and callgrind files
# go to BUILD_DIR/bench-work. Per input:
#
#   whole run      kovrast with act1.dat in the working directory (images written)
#   decode only    the same without act1.dat: every frame decoded, the report
#                  printed, no image written
#   floor          bench_floor: the very frames made beforehand, then per frame
#                  only the palette file read and save_pcx (its timed part)
#   frames/s, output pixels/s   of the whole run
#   peak memory    maximum resident set size of the whole run (/usr/bin/time -v),
#                  against input size + kept frame copies (direction box x frames) + 16 MiB
#   instructions per output pixel   decode-only run under valgrind --tool=callgrind
#   whole / floor, decode only / whole
#
# Each timed run starts in a fresh output folder, after `sync` has flushed
# the writes of the runs before it. Every image that kovrast writes is compared with the floor's (byte for byte),
# and the report with and without act1.dat must be the same. Then the
# linearity check (twice the frames, twice the pixels), in time and in
# callgrind's instruction counts of the decode-only runs, and the batch: many
# small files through kovrast-batch, with and without its exports, and through
# the plain xargs -P recipe of the README, on one core and on all cores.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$root/build-bench}")
runs=${RUNS:-5}
batch_files=${BATCH_FILES:-300}
batch_runs=${BATCH_RUNS:-3}
callgrind=${CALLGRIND:-1}

kovrast=$build/bin/kovrast
kovrast_batch=$build/bin/kovrast-batch
gen=$build/bench/bench_gen
floor=$build/bench/bench_floor
in=$build/bench-in
work=$build/bench-work
# Where the runs write their images: a tmpfs when there is one, so that the
# timings do not depend on the history of the disk's file system (ext4 scans
# past recently deleted inodes when it allocates new ones, which makes runs
# that create thousands of files slower the more files were deleted shortly
# before). BENCH_OUT=DIR writes there instead (e.g. a folder on the disk).
if [ -n "${BENCH_OUT:-}" ]; then
  out=$BENCH_OUT/kovrast-bench.$$
elif [ -d /dev/shm ] && [ -w /dev/shm ]; then
  out=/dev/shm/kovrast-bench.$$
else
  out=$work/out
fi
cores=$(nproc 2>/dev/null || echo 1)

for exe in "$kovrast" "$kovrast_batch" "$gen" "$floor"; do
  [ -x "$exe" ] || { echo "bench: $exe is not built (make bench builds it)" >&2; exit 1; }
done

# Tools the figures need; what is missing is told and its figures left out.
have_time=1 have_valgrind=1
if ! [ -x /usr/bin/time ]; then
  have_time=0
  echo "bench: /usr/bin/time is missing (Debian package 'time'): no peak memory figures" >&2
fi
if [ "$callgrind" = 1 ] && ! command -v valgrind >/dev/null 2>&1; then
  have_valgrind=0
  echo "bench: valgrind is missing (Debian package 'valgrind'): no instruction counts" >&2
fi
[ "$callgrind" = 1 ] || have_valgrind=0

# --- inputs ------------------------------------------------------------------
stamp=$in/.made-by
want="$(stat -c %Y "$gen") $batch_files"
if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  rm -rf "$in"
  echo "making the inputs with the project's DCC writer (bench_gen)..."
  "$gen" "$in" "$batch_files" | sed 's/^/  /' || { echo "bench: bench_gen failed" >&2; exit 1; }
  echo "$want" >"$stamp"
  echo
fi

# --- helpers -----------------------------------------------------------------
tool_version() { # the commit, and whether the decoder's sources differ from it
  local head
  head=$(git -C "$root" rev-parse --short HEAD 2>/dev/null) || { echo "an unknown commit (no git)"; return; }
  if git -C "$root" diff --quiet HEAD -- lib cmd 2>/dev/null; then echo "$head"; else echo "$head with local changes"; fi
}
info() { awk -v k="$2" '$1 == k { print $2 }' "$in/$1.info"; }
source "$root/bench/stats.sh"
clean_dir() { # a fresh, empty working directory (optionally with the palette)
  rm -rf "$1"
  mkdir -p "$1"
  [ "${2:-}" = palette ] && cp "$in/act1.dat" "$1/act1.dat"
  return 0
}
flag=$work/failed  # set by any run that fails, also from inside $( )
fail_flag() { touch "$flag"; }
source "$root/bench/recipe.sh"

# kovrast_times SCENE DIR palette|none: RUNS timed runs in DIR, made anew for
# each (so that every image is a new file); prints the seconds of each.
kovrast_times() {
  local scene=$1 dir=$2 pal=$3 t0 t1 rc list=""
  for ((i = 0; i < runs; i++)); do
    clean_dir "$dir" "$pal"
    sync
    t0=$EPOCHREALTIME
    (cd "$dir" && exec "$kovrast" "$in/$scene.dcc" >report.txt)
    rc=$?
    t1=$EPOCHREALTIME
    if [ $rc -ne 0 ]; then
      echo "bench: kovrast failed on $scene (status $rc), see $dir/report.txt" >&2
      fail_flag
    fi
    list+=" $(calc %.6f "$t1 - $t0")"
  done
  echo "$list"
}

floor_times() {
  local scene=$1 dir=$2 list="" s
  for ((i = 0; i < runs; i++)); do
    clean_dir "$dir" palette
    sync
    s=$("$floor" "$scene" "$dir" | awk '{ print $2 }')
    list+=" $s"
  done
  echo "$list"
}

peak_kib() { # whole run under /usr/bin/time -v; prints the maximum resident set size in KiB
  local scene=$1 dir=$2
  clean_dir "$dir" palette
  (cd "$dir" && /usr/bin/time -v "$kovrast" "$in/$scene.dcc" >report.txt 2>"$work/time-v.txt")
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time-v.txt"
}

instructions() { # decode-only run under callgrind; prints the instruction total
  local scene=$1 dir=$2
  clean_dir "$dir"
  (cd "$dir" && valgrind --tool=callgrind --dump-instr=no --callgrind-out-file="$work/callgrind.$scene.out" \
     "$kovrast" "$in/$scene.dcc" >report.txt 2>"$work/callgrind.$scene.log")
  awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind.$scene.out"
}

declare -A whole_med floor_med ir_of
mkdir -p "$work" "$out"
out=$(realpath "$out")
trap 'rm -rf "$out"' EXIT
rm -f "$flag"

# --- per input ---------------------------------------------------------------
measure() {
  local s=$1 targets=$2
  local images pixels bytes kept frames dirs box
  images=$(info "$s" images) pixels=$(info "$s" pixels) bytes=$(info "$s" file_bytes)
  kept=$(info "$s" kept_bytes) frames=$(info "$s" frames) dirs=$(info "$s" directions) box=$(info "$s" box)
  echo "== $s: $dirs directions x $frames frames, box $box, $images images, $pixels output pixels, input $bytes bytes"

  local tw td tf w d f
  tw=$(kovrast_times "$s" "$out/whole" palette)
  td=$(kovrast_times "$s" "$out/decode" none)
  tf=$(floor_times "$s" "$out/floor")
  w=$(echo "$tw" | median) d=$(echo "$td" | median) f=$(echo "$tf" | median)
  whole_med[$s]=$w floor_med[$s]=$f

  # The same images as the floor's, byte for byte; the same report without the palette.
  local same=yes nb
  nb=$(find "$out/whole" -name '*.pcx' | wc -l)
  [ "$nb" -eq "$images" ] || same="no ($nb images written, $images expected)"
  diff -rq -x report.txt -x act1.dat "$out/whole" "$out/floor" >/dev/null || same=no
  local report_same=yes
  cmp -s "$out/whole/report.txt" "$out/decode/report.txt" || report_same=no
  [ "$same" = yes ] && [ "$report_same" = yes ] || fail_flag

  printf '   %-34s %9.3f s   (runs:%s)\n' "whole run (act1.dat present)" "$w" "$tw"
  printf '   %-34s %9.3f s   (runs:%s)\n' "decode only (no act1.dat)" "$d" "$td"
  printf '   %-34s %9.3f s   (runs:%s)\n' "floor (palette file + save_pcx)" "$f" "$tf"
  printf '   %-34s %9.0f\n' "frames/s (whole run)" "$(calc %.3f "$images / $w")"
  printf '   %-34s %9.1f M\n' "output pixels/s (whole run)" "$(calc %.3f "$pixels / $w / 1e6")"
  if [ $have_time = 1 ]; then
    local peak budget verdict
    peak=$(peak_kib "$s" "$out/whole")
    budget=$(calc %.0f "($bytes + $kept) / 1024 + 16 * 1024")
    verdict=$([ "$peak" -le "$budget" ] && echo within || echo OVER)
    printf '   %-34s %9.1f MiB (%s budget of %.1f MiB = input + kept frames + 16 MiB)\n' "peak memory (whole run)" \
      "$(calc %.3f "$peak / 1024")" "$verdict" "$(calc %.3f "$budget / 1024")"
  fi
  if [ $have_valgrind = 1 ]; then
    local ir
    ir=$(instructions "$s" "$out/callgrind")
    ir_of[$s]=$ir
    printf '   %-34s %9.1f   (%s instructions, callgrind, decode only)\n' "instructions per output pixel" \
      "$(calc %.3f "$ir / $pixels")" "$ir"
  fi
  local r1 r2
  r1=$(calc %.3f "$w / $f") r2=$(calc %.3f "100 * $d / $w")
  if [ "$targets" = yes ]; then
    printf '   %-34s %9.2f   (target <= 1.10: %s)\n' "whole / floor" "$r1" "$(awk "BEGIN { print ($r1 <= 1.10) ? \"met\" : \"NOT met\" }")"
    printf '   %-34s %9.1f %% (target <= 15 %%: %s)\n' "decode only / whole" "$r2" "$(awk "BEGIN { print ($r2 <= 15) ? \"met\" : \"NOT met\" }")"
  else
    printf '   %-34s %9.2f\n' "whole / floor" "$r1"
    printf '   %-34s %9.1f %%\n' "decode only / whole" "$r2"
  fi
  printf '   %-34s %s; report the same without act1.dat: %s\n' "images identical to the floor's" "$same" "$report_same"
  echo
}

echo "kovrast benchmark: $(basename "$build"), $runs runs per figure (medians), $cores cores,"
echo "images written under $(dirname "$out") ($(stat -f -c %T "$out")); tool at $(tool_version)"
echo "load average before the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
measure typical no
measure large yes
measure varied yes
measure widest yes

# --- linearity ---------------------------------------------------------------
# Twice the frames should take twice the time (within 10 %, or within 10 % of
# the floor's own ratio when the machine is too busy for the floor to show 2
# itself); twice the pixels
# costs the floor itself less than twice (save_pcx has a cost per file), so
# there the tool's ratio is held against the floor's.
echo "== linearity (medians of the whole run; the floor beside it)"
linear() {
  local small=$1 big=$2 what=$3 ws wb fs fb
  ws=$(kovrast_times "$small" "$out/whole" palette | median)
  wb=${whole_med[$big]:-$(kovrast_times "$big" "$out/whole" palette | median)}
  fs=$(floor_times "$small" "$out/floor" | median)
  fb=${floor_med[$big]:-$(floor_times "$big" "$out/floor" | median)}
  local r rf verdict
  r=$(calc %.3f "$wb / $ws") rf=$(calc %.3f "$fb / $fs")
  if [ "$what" = "frames x 2" ]; then
    verdict=$(awk "BEGIN { d = $r / $rf; print (($r >= 1.8 && $r <= 2.2) || (d >= 0.9 && d <= 1.1)) ? \"linear (within 10 % of 2 or of the floor)\" : \"NOT linear\" }")
  else
    verdict=$(awk "BEGIN { d = $r / $rf; print (d >= 0.9 && d <= 1.1) ? \"as the floor (within 10 %)\" : \"NOT as the floor\" }")
  fi
  printf '   %-12s -> %-13s (%s) %7.3f s -> %7.3f s: x %.2f  (floor x %.2f)  %s\n' "$small" "$big" "$what" "$ws" "$wb" \
    "$r" "$rf" "$verdict"
  # The same with instruction counts of the decode-only runs, which no busy machine disturbs.
  if [ $have_valgrind = 1 ]; then
    local is ib ri
    is=$(instructions "$small" "$out/callgrind")
    ib=${ir_of[$big]:-$(instructions "$big" "$out/callgrind")}
    ri=$(calc %.3f "$ib / $is")
    # Twice the frames, twice the instructions; twice the pixels in as many
    # frames, less than twice (each file and each frame has costs of its
    # own), which the time check above holds against the floor's ratio.
    local iverdict=""
    [ "$what" = "frames x 2" ] &&
      iverdict=$(awk "BEGIN { print ($ri >= 1.8 && $ri <= 2.2) ? \"(within 10 % of 2)\" : \"(NOT within 10 % of 2)\" }")
    printf '   %30s decode-only instructions %s -> %s: x %.2f  %s\n' "" "$is" "$ib" "$ri" "$iverdict"
  fi
}
linear large-half large "frames x 2"
linear widest-half widest "frames x 2"
linear varied-half varied "frames x 2"
linear typical typical-wide "pixels x 2"
echo

# --- batch -------------------------------------------------------------------
# kovrast-batch on the batch files, with and without its exports, beside the
# README's recipe with plain tools (find | xargs -P, a shell per file), which
# writes the same PCX images (compared byte for byte) and nothing else.
echo "== batch: $batch_files writer-made files (1 to 8 directions x 4 to 16 frames)"
batch_once() { # JOBS [EXPORT OPTIONS...]: prints the seconds of one kovrast-batch run
  local jobs=$1 t0 t1
  shift
  rm -rf "$out/batch"
  sync
  t0=$EPOCHREALTIME
  "$kovrast_batch" -q -j "$jobs" --kovrast "$kovrast" --palette "$in/act1.dat" "$@" -o "$out/batch" "$in/batch" \
    >"$work/batch-summary.txt" || { echo "bench: kovrast-batch failed: $(tail -n +2 "$work/batch-summary.txt")" >&2; fail_flag; }
  t1=$EPOCHREALTIME
  calc %.6f "$t1 - $t0"
}
batch_row() { # LABEL COMMAND...: the median of BATCH_RUNS runs, in seconds and files/s
  local label=$1 times="" t
  shift
  for ((i = 0; i < batch_runs; i++)); do times+=" $("$@")"; done
  t=$(echo "$times" | median)
  printf '   %-44s %8.3f s = %7.1f files/s   (runs:%s)\n' "$label" "$t" "$(calc %.3f "$batch_files / $t")" "$times"
}
for jobs in 1 "$cores"; do
  batch_row "xargs -P recipe, -P $jobs" recipe_once "$jobs"
  batch_row "kovrast-batch -j $jobs" batch_once "$jobs"
  batch_row "kovrast-batch -j $jobs --png --sheet --gif" batch_once "$jobs" --png --sheet --gif
done
pcx=$(find "$out/batch" -name '*.pcx' | wc -l)
exports=$(find "$out/batch" \( -name '*.png' -o -name '*.gif' \) | wc -l)
same=yes
diff -rq -x '*.png' -x '*.gif' -x 'sheet.json' "$out/batch" "$out/recipe/out" >/dev/null || { same=no; fail_flag; }
echo "   ($pcx PCX images per conversion, $exports PNG and GIF files more with the exports;"
echo "    kovrast-batch's folders the same as the recipe's, byte for byte, but for the exports: $same)"
echo "   kovrast-batch's summary: $(head -n 1 "$work/batch-summary.txt")"

echo; bash "$root/bench/batch.sh" "$build" ${BASELINE:+"$BASELINE"} || fail_flag

# --- kovrast-pack --------------------------------------------------------------
echo
bash "$root/bench/pack.sh" "$build" "$in" || fail_flag
echo; bash "$root/bench/python.sh" "$build" "$in" || fail_flag

echo
echo "load average after the runs: $(cut -d' ' -f1-3 /proc/loadavg)"

# --- against a baseline build --------------------------------------------------
if [ -n "${BASELINE:-}" ]; then
  echo
  echo "== against the baseline build $BASELINE (bench/compare.sh)"
  "$root/bench/compare.sh" "$BASELINE" "$build" || fail_flag
fi

if [ -e "$flag" ]; then
  echo
  echo "bench: some runs failed or wrote other images than expected (see above)" >&2
  exit 1
fi
