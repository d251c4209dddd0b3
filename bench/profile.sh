#!/usr/bin/env bash
# Where the time goes: callgrind (instructions, stable on a busy machine) and,
# where it samples, perf (time, kernel included) on benchmark inputs, with and
# without act1.dat.
#
# Usage: bench/profile.sh [BUILD_DIR] [SCENE|FILE.dcc...]   (default: build-bench, large widest)
#
# A SCENE is one of bench/run.sh's inputs (BUILD_DIR/bench-in/SCENE.dcc); a
# path to a DCC file is taken as it is, e.g. one of the batch's small files,
# where the costs of every process (start, exit, one image per frame) show:
#
#   bench/profile.sh build-bench build-bench/bench-in/batch/batch-000.dcc
#
# Needs the inputs of bench/run.sh (BUILD_DIR/bench-in). Writes into
# BUILD_DIR/bench-profile: callgrind.SCENE.{whole,decode}.out with the top
# functions (self and inclusive) in *.txt beside them, and perf.SCENE.*.data
# with perf's report in perf.*.txt.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$root/build-bench}")
shift $(($# > 0 ? 1 : 0))
scenes=("$@")
[ ${#scenes[@]} -gt 0 ] || scenes=(large widest)
kovrast=$build/bin/kovrast
in=$build/bench-in
prof=$build/bench-profile
[ -x "$kovrast" ] && [ -f "$in/act1.dat" ] || { echo "profile: run make bench first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "profile: valgrind is missing" >&2; exit 1; }
mkdir -p "$prof"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kovrast-profile.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

has_perf=0
if command -v perf >/dev/null && perf record -o "$scratch/probe" true >/dev/null 2>&1; then has_perf=1; fi

for scene in "${scenes[@]}"; do
  if [ -f "$scene" ]; then
    file=$(realpath "$scene") s=$(basename "$scene" .dcc)
  else
    file=$in/$scene.dcc s=$scene
  fi
  [ -f "$file" ] || { echo "profile: no input $file" >&2; exit 1; }
  for mode in whole decode; do
    dir=$scratch/$s.$mode
    mkdir -p "$dir"
    [ $mode = whole ] && cp "$in/act1.dat" "$dir/"
    cg=$prof/callgrind.$s.$mode.out
    (cd "$dir" && valgrind --tool=callgrind --dump-instr=no --callgrind-out-file="$cg" \
       "$kovrast" "$file" >/dev/null 2>"$prof/callgrind.$s.$mode.log")
    {
      echo "# $s, $mode run: instructions by function, self"
      callgrind_annotate --inclusive=no "$cg" 2>/dev/null | grep -E '^ *[0-9,]+ \(' | sed -n 1,25p
      echo
      echo "# inclusive"
      callgrind_annotate --inclusive=yes "$cg" 2>/dev/null | grep -E '^ *[0-9,]+ \(' | sed -n 1,40p
    } | sed 's/ \[[^]]*\]$//' >"$prof/callgrind.$s.$mode.txt"
    echo "== $s, $mode: $(awk '/^(summary|totals):/ { print $2; exit }' "$cg") instructions ($prof/callgrind.$s.$mode.txt)"
    grep -E '^ *[0-9,]+ \(' "$prof/callgrind.$s.$mode.txt" | sed -n 2,9p

    if [ $has_perf = 1 ]; then
      rm -rf "$dir" && mkdir -p "$dir"
      [ $mode = whole ] && cp "$in/act1.dat" "$dir/"
      data=$prof/perf.$s.$mode.data
      (cd "$dir" && perf record -q -F 2000 --call-graph dwarf,16384 -o "$data" "$kovrast" "$file" >/dev/null 2>&1)
      perf report -i "$data" --children --stdio -g none 2>/dev/null | grep -E '^ +[0-9]' | sed -n 1,40p >"$prof/perf.$s.$mode.txt"
      echo "   perf (time, with children): $prof/perf.$s.$mode.txt"
    fi
    rm -rf "$dir"
  done
done
