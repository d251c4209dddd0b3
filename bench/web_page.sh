#!/usr/bin/env bash
# bench/web_page.sh BUILD [REPEATS]: decoding in kovrast-view.html (Chromium,
# the library compiled to WebAssembly, in the page's worker) against the
# native library, on the benchmark's typical and large scenes; and the time
# until the page is usable after it starts loading.
#
# BUILD is a build tree with the page (BUILD/web/kovrast-view.html) and
# web_page_native; the scenes are written by BUILD/bin/bench_gen, or
# bench/bench_gen where the build has it, into a temporary folder.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/stats.sh"
build=$(cd "${1:?usage: bench/web_page.sh BUILD [REPEATS]}" && pwd)
repeats=${2:-7}
page=$build/web/kovrast-view.html
native=$build/web/web_page_native
gen=$build/bench/bench_gen
for f in "$page" "$native" "$gen"; do
  [ -e "$f" ] || { echo "web_page.sh: no $f (build the page, web_page_native and bench_gen)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/kovrast-web-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$gen" "$work" 0 >/dev/null

printf '%-10s %12s %12s %8s\n' scene "native ms" "page ms" ratio
for scene in typical large; do
  n=$("$native" "$work/$scene.dcc" "$repeats" | median)
  out=$(node "$here/web_page.mjs" "$page" "$work/$scene.dcc" "$repeats")
  p=$(grep '^decode ' <<<"$out" | cut -d' ' -f2- | median)
  printf '%-10s %12.2f %12.2f %8s\n' "$scene" "$n" "$p" "$(calc '%.2f' "$p / $n")"
  ready=$(grep '^ready ' <<<"$out" | cut -d' ' -f2)
done
echo "page usable after ${ready} ms (the last load; from navigation start to the decoder's answer)"
