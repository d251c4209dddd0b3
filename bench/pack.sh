#!/usr/bin/env bash
# The benchmark of kovrast-pack, beside kovrast's own (bench/run.sh calls it).
#
# Usage: bench/pack.sh BUILD_DIR INPUTS_DIR
#   BUILD_DIR   an optimised build (build-bench); kovrast-pack and
#               kovrast_edit_frames are built there when missing
#   INPUTS_DIR  the inputs that bench_gen made (BUILD_DIR/bench-in): the
#               scenes' .dcc files and act1.dat
#
# Environment: RUNS (timed runs per figure, default 5; medians are printed),
# BENCH_OUT (where the folders are written, default /dev/shm).
#
# For the typical and large scenes:
#   unpack        kovrast's whole run (images written), the figure to meet
#   pack          kovrast-pack on the untouched folder, on all cores (it packs
#                 directions side by side) and on one core (taskset -c 0)
#   cells/s       frame cells packed per second, without reduction (one core)
#   output size   against the input file's; the round trip's images are
#                 compared with the first unpacking's, byte for byte
# and the reduction: one frame of 256 x 256 pixels whose every 4 x 4 cell
# holds 16 colours (kovrast_edit_frames canvas, then noise), packed on one
# core: the time kovrast-pack spends choosing the cells' colours (its
# summary), against 0.1 s, and cells per second with reduction.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:?usage: bench/pack.sh BUILD_DIR INPUTS_DIR}")
in=$(realpath "${2:?usage: bench/pack.sh BUILD_DIR INPUTS_DIR}")
runs=${RUNS:-5}
kovrast=$build/bin/kovrast
pack=$build/bin/kovrast-pack
edit=$build/bin/kovrast_edit_frames

if ! [ -x "$pack" ] || ! [ -x "$edit" ]; then
  cmake --build "$build" -j 2 --target kovrast-pack kovrast_edit_frames >/dev/null ||
    { echo "bench/pack.sh: can't build kovrast-pack in $build" >&2; exit 1; }
fi
for exe in "$kovrast" "$pack" "$edit"; do
  [ -x "$exe" ] || { echo "bench/pack.sh: $exe is not built" >&2; exit 1; }
done
one_core=(taskset -c 0)
command -v taskset >/dev/null 2>&1 || { one_core=(); echo "bench/pack.sh: no taskset: the one-core figures use every core" >&2; }

if [ -n "${BENCH_OUT:-}" ]; then
  out=$BENCH_OUT/kovrast-pack-bench.$$
elif [ -d /dev/shm ] && [ -w /dev/shm ]; then
  out=/dev/shm/kovrast-pack-bench.$$
else
  out=$build/bench-work/pack
fi
mkdir -p "$out"
out=$(realpath "$out")
trap 'rm -rf "$out"' EXIT
failed=0

source "$root/bench/stats.sh"

# unpack DCC DIR: kovrast's whole run in a fresh DIR with the palette.
unpack() {
  rm -rf "$2"
  mkdir -p "$2"
  cp "$in/act1.dat" "$2/"
  (cd "$2" && exec "$kovrast" "$1" >report.txt) || { echo "bench/pack.sh: kovrast failed on $1" >&2; failed=1; }
}

# times COMMAND...: RUNS timed runs, the seconds of each (after sync).
times_of() {
  local list="" t0 t1
  for ((i = 0; i < runs; i++)); do
    sync
    t0=$EPOCHREALTIME
    "$@" 2>"$out/last.log" || { echo "bench/pack.sh: failed: $*" >&2; cat "$out/last.log" >&2; failed=1; }
    t1=$EPOCHREALTIME
    list+=" $(calc %.6f "$t1 - $t0")"
  done
  echo "$list"
}

unpack_times() {
  local list="" t0 t1
  for ((i = 0; i < runs; i++)); do
    rm -rf "$2"
    mkdir -p "$2"
    cp "$in/act1.dat" "$2/"
    sync
    t0=$EPOCHREALTIME
    (cd "$2" && exec "$kovrast" "$1" >report.txt)
    t1=$EPOCHREALTIME
    list+=" $(calc %.6f "$t1 - $t0")"
  done
  echo "$list"
}

summary_cells() { sed -n 's/.*cells reduced to 4 colours: \([0-9]*\) of \([0-9]*\) .*/\1 \2/p' "$1"; }

echo "kovrast-pack benchmark: $(basename "$build"), $runs runs per figure (medians), $(nproc) cores"
echo

for s in typical large; do
  dcc=$in/$s.dcc
  [ -f "$dcc" ] || { echo "bench/pack.sh: $dcc is missing (bench_gen makes it)" >&2; failed=1; continue; }
  echo "== $s: $(stat -c %s "$dcc") bytes"
  tu=$(unpack_times "$dcc" "$out/unpacked")
  tp=$(times_of "$pack" "$out/unpacked" "$out/packed.dcc")
  t1=$(times_of "${one_core[@]}" "$pack" "$out/unpacked" "$out/packed.dcc")
  cp "$out/last.log" "$out/pack.log"
  u=$(echo "$tu" | median) p=$(echo "$tp" | median) p1=$(echo "$t1" | median)
  read -r _ cells < <(summary_cells "$out/pack.log")
  packed=$(stat -c %s "$out/packed.dcc") input=$(stat -c %s "$dcc")
  unpack "$out/packed.dcc" "$out/again"
  same=yes
  diff -rq -x report.txt -x act1.dat "$out/unpacked" "$out/again" >/dev/null || { same=no; failed=1; }
  cmp -s "$out/packed.dcc" "$dcc" && identical="yes" || identical="no"
  printf '   %-36s %9.3f s   (runs:%s)\n' "unpack (kovrast, whole run)" "$u" "$tu"
  printf '   %-36s %9.3f s   (runs:%s)\n' "pack (kovrast-pack, all cores)" "$p" "$tp"
  printf '   %-36s %9.3f s   (runs:%s)\n' "pack on one core" "$p1" "$t1"
  printf '   %-36s %9.2f   (target <= 1: %s)\n' "pack / unpack" "$(calc %.3f "$p / $u")" \
    "$(awk "BEGIN { print ($p <= $u) ? \"met\" : \"NOT met\" }")"
  printf '   %-36s %9.2f\n' "pack on one core / unpack" "$(calc %.3f "$p1 / $u")"
  printf '   %-36s %9.2f M (%s cells, one core, no reduction)\n' "cells/s" "$(calc %.3f "$cells / $p1 / 1e6")" "$cells"
  printf '   %-36s %9d bytes, %.3f x the input%s\n' "output size" "$packed" "$(calc %.4f "$packed / $input")" \
    "$([ "$identical" = yes ] && echo ', the very same bytes')"
  printf '   %-36s %s\n' "round trip: images the same" "$same"
  echo
done

echo "== reduction: one frame of 256 x 256 pixels, 16 colours in every 4 x 4 cell"
"$edit" canvas 256 256 "$out/canvas.dcc" >/dev/null
unpack "$out/canvas.dcc" "$out/canvas"
"$edit" noise "$out/canvas" >/dev/null
reduce=""
for ((i = 0; i < runs; i++)); do
  "${one_core[@]}" "$pack" "$out/canvas" "$out/noise.dcc" 2>"$out/noise.log" || { cat "$out/noise.log" >&2; failed=1; }
  reduce+=" $(sed -n 's/.*opaque pixels, \([0-9.]*\) s).*/\1/p' "$out/noise.log")"
done
tw=$(times_of "${one_core[@]}" "$pack" "$out/canvas" "$out/noise.dcc")
r=$(echo "$reduce" | median) w=$(echo "$tw" | median)
read -r reduced cells < <(summary_cells "$out/noise.log")
printf '   %-36s %9.3f s   (runs:%s; target < 0.1 s: %s)\n' "choosing the colours, one core" "$r" "$reduce" \
  "$(awk "BEGIN { print ($r < 0.1) ? \"met\" : \"NOT met\" }")"
printf '   %-36s %9.3f s   (runs:%s)\n' "whole kovrast-pack run, one core" "$w" "$tw"
printf '   %-36s %9.0f   (%s of %s cells reduced)\n' "cells/s with reduction" "$(calc %.1f "$reduced / $r")" "$reduced" \
  "$cells"
sed -n 's/^kovrast-pack: \(mean squared error.*\)/   \1/p' "$out/noise.log"
printf '   %-36s %9d bytes (the canvas: %d bytes)\n' "output size" "$(stat -c %s "$out/noise.dcc")" \
  "$(stat -c %s "$out/canvas.dcc")"

[ "$failed" -eq 0 ] || { echo "bench/pack.sh: some runs failed (see above)" >&2; exit 1; }
