#!/usr/bin/env bash
# The index page of a large tree: 5,000 converted files (the benchmark's
# batch files converted as many times as it takes into folders of OUTDIR),
# the time that --index takes for them (a run of one file with and without
# it), and the page's own figures in headless Chromium
# (bench/index_page.mjs), where tests/browser's npm packages and chromium
# are installed (scripts/setup.sh test).
#
# Usage: bench/index_page.sh [BUILD]      (default: build-bench)
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$root/build-bench}")
in=$build/bench-in
batch=$build/bin/kovrast-batch
[ -x "$batch" ] && [ -d "$in/batch" ] || { echo "bench/index_page.sh: run bench/batch.sh first (inputs, build)" >&2; exit 1; }
out=$build/bench-work/index-out.$$
trap 'rm -rf "$out"' EXIT
files=$(find "$in/batch" -name '*.dcc' | wc -l)

entries=${INDEX_ENTRIES:-5000}
convert() { # OUTDIR INPUT [OPTIONS...]: one kovrast-batch run; prints its seconds
  local dest=$1 input=$2 t0 t1
  shift 2
  t0=$EPOCHREALTIME
  "$batch" -q --kovrast "$build/bin/kovrast" --palette "$in/act1.dat" "$@" -o "$dest" "$input" >/dev/null ||
    echo "bench/index_page.sh: kovrast-batch failed" >&2
  t1=$EPOCHREALTIME
  awk "BEGIN { printf \"%.3f\", $t1 - $t0 }"
}

runs=$(((entries + files - 1) / files))
echo "== index page: $((runs * files)) files ($runs conversions of the $files batch files)"
for ((i = 0; i < runs; i++)); do convert "$out/run-$i" "$in/batch" --sheet >/dev/null; done
t_plain=$(convert "$out/one" "$in/typical.dcc")
t_index=$(convert "$out" "$in/typical.dcc" --index)
printf '   %-30s %s s, without it %s s\n' "one more file with --index" "$t_index" "$t_plain"
printf '   %-30s %s bytes, index.json %s bytes\n' "index.html" "$(stat -c %s "$out/index.html")" "$(stat -c %s "$out/index.json")"
if [ -d "$root/tests/browser/node_modules/puppeteer-core" ] && command -v node >/dev/null; then
  node "$root/bench/index_page.mjs" "$out/index.html" || echo "bench/index_page.sh: the page's figures failed" >&2
else
  echo "   (no tests/browser/node_modules or node: the page's figures left out; scripts/setup.sh test installs them)"
fi
