#!/usr/bin/env bash
# Converts many DCC files at once, in parallel, each into its own folder.
#
# Usage: bench/batch.sh [-j JOBS] [-k KOVRAST] PALETTE OUTDIR INPUT...
#
#   PALETTE  the palette file; every output folder gets its own copy as act1.dat
#   OUTDIR   created if needed; file NAME.dcc is converted in OUTDIR/NAME/,
#            which receives the images d00-f000.pcx ..., act1.dat and
#            report.txt (what kovrast printed)
#   INPUT    DCC files, or folders whose *.dcc files are all taken
#   -j JOBS  processes at once (default: the number of cores)
#   -k PATH  the kovrast to run (default: kovrast from build/, else from PATH)
#
# kovrast writes fixed names into its working directory, so each file needs
# a folder of its own; one kovrast process runs per file, JOBS at a time
# (xargs -P). Files must have distinct names. The exit status is 0 when every
# file was converted; otherwise the files that failed are listed on standard
# error (their report.txt tells why) and the status is 1.
set -euo pipefail

usage() { sed -n '2,/^set -e/p' "${BASH_SOURCE[0]}" | grep '^#' | sed 's/^# \{0,1\}//' >&2; }

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
kovrast=
while getopts "j:k:" opt; do
  case $opt in
    j) jobs=$OPTARG ;;
    k) kovrast=$OPTARG ;;
    *) usage; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 3 ]; then
  usage
  exit 2
fi
palette=$1
out=$2
shift 2

if [ -z "$kovrast" ]; then
  if [ -x "$root/build/bin/kovrast" ]; then kovrast=$root/build/bin/kovrast; else kovrast=$(command -v kovrast || true); fi
fi
[ -n "$kovrast" ] && [ -x "$kovrast" ] || { echo "batch: no kovrast to run (give -k PATH)" >&2; exit 2; }
[ -f "$palette" ] || { echo "batch: palette file $palette not found" >&2; exit 2; }
kovrast=$(realpath "$kovrast")

files=()
for arg in "$@"; do
  if [ -d "$arg" ]; then
    shopt -s nullglob
    files+=("$arg"/*.dcc)
    shopt -u nullglob
  else
    files+=("$arg")
  fi
done
[ ${#files[@]} -gt 0 ] || { echo "batch: no DCC file given" >&2; exit 2; }
mapfile -d '' files < <(printf '%s\0' "${files[@]}" | xargs -0 realpath -z --)

mkdir -p "$out"
out=$(realpath "$out")

# The folders and their palettes first, in bulk: one tee writes many copies.
dirs=()
for f in "${files[@]}"; do
  name=${f##*/}
  dirs+=("$out/${name%.dcc}")
done
printf '%s\0' "${dirs[@]}" | xargs -0 mkdir -p
printf '%s/act1.dat\0' "${dirs[@]}" | xargs -0 -n 256 sh -c 'tee "$@" <"$0" >/dev/null' "$(realpath "$palette")"

# One kovrast per file, in its folder; a small sh does the cd and the
# redirection ($0 = OUTDIR, $1 = kovrast, $2 = the file that xargs appends).
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P "$jobs" sh -c '
    n=${2##*/}; d=$0/${n%.dcc}
    cd "$d" && "$1" "$2" >report.txt || { echo "batch: $2 failed (see $d/report.txt)" >&2; exit 1; }
  ' "$out" "$kovrast" || status=1
exit $status
