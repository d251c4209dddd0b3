#!/usr/bin/env bash
# Builds and runs the DCC fuzz target with clang 14 (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer), apart from the CMake build.
#
#   fuzz/run.sh build                  the fuzz target, the plain replayer and the seed writer
#   fuzz/run.sh seeds                  rewrites fuzz/seeds/ with the project's writer
#   fuzz/run.sh smoke [SECONDS]        a bounded run over the committed inputs (default 60 s);
#                                      fails on any crash, leak, hang or sanitizer report
#   fuzz/run.sh long SECONDS [WORKERS [FLAGS...]]
#                                      a long run in fork mode that goes on after a finding, into
#                                      build-fuzz/corpus-long (FUZZ_CORPUS=... for another); FLAGS
#                                      go to libFuzzer; artifacts in build-fuzz/artifacts/
#   fuzz/run.sh merge [DIR...]         folds the corpora of long runs (build-fuzz/corpus-* by
#                                      default) into fuzz/corpus/, keeping a minimal set
#   fuzz/run.sh replay FILE|DIR...     replays inputs through the sanitized target without libFuzzer
#   fuzz/run.sh pack-seeds [KOVRAST]   rewrites fuzz/pack-seeds/ (kovrast-pack's readers: reports
#                                      of build/bin/kovrast or KOVRAST, images, cells)
#
# smoke also runs the kovrast-pack target (pack_fuzz.cpp) for PACK_SMOKE_SECONDS (default 20)
# from fuzz/pack-seeds/; pack_replay replays its inputs as dcc_replay does the decoder's.
#
# The build directory is build-fuzz/ beside fuzz/ (FUZZ_BUILD=... to choose
# another; FUZZ_CXXFLAGS=-DDCC_FUZZ_TWO_CALLS builds the target that decodes
# with two calls, see dcc_fuzz.cpp). Every run happens in a fresh directory without "act1.dat", so no
# frame image is written.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=${FUZZ_BUILD:-$root/build-fuzz}
cxx=${FUZZ_CXX:-clang++-14}
jobs=$(nproc 2>/dev/null || echo 2)

# Bitmaps and grids of one input are capped well below the tool's limit, so that
# an input asking for the most still fits libFuzzer's memory limit.
decode_cap='(int64_t{256}<<20)'
rss_limit_mb=2560
max_len=8192
timeout_s=20

sources=()
for f in "$root"/lib/decode/*.cpp; do
  [ "$(basename "$f")" = kovrast.cpp ] && continue  # the front door, not the decoder
  sources+=("$f")
done
includes=()
for d in lib/format lib/decode lib/encode fuzz; do includes+=(-I"$root/$d"); done

allegro_cflags=$(pkg-config --cflags allegro)
allegro_libs=$(pkg-config --libs allegro)
# shellcheck disable=SC2206
common=(-std=c++17 -g -O1 -fno-omit-frame-pointer "${includes[@]}" -DDCC_MAX_DECODE_BYTES="$decode_cap" ${FUZZ_CXXFLAGS:-})
sanitize=(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
dcc_target_sources=("${sources[@]}" "$here/dcc_fuzz.cpp")

# compile OUTDIR SOURCES FLAGS...: every file of the array named SOURCES into
# OUTDIR, in parallel.
compile() {
  local out=$1
  local -n files=$2
  shift 2
  rm -rf "$out"  # every object is made anew: none of an earlier source list may stay
  mkdir -p "$out"
  local pids=() f
  for f in "${files[@]}"; do
    # shellcheck disable=SC2086
    "$cxx" "${common[@]}" "$@" $allegro_cflags -c "$f" -o "$out/$(basename "$f" .cpp).o" &
    pids+=($!)
    if [ ${#pids[@]} -ge "$jobs" ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
  done
  local p status=0
  for p in "${pids[@]}"; do wait "$p" || status=1; done
  return $status
}

# link OUTPUT ARGS...: links to a new file that then replaces OUTPUT, so that a
# long run, which starts the target anew for every job, never finds it half written.
link() {
  local out=$1
  shift
  # shellcheck disable=SC2086
  "$cxx" "$@" $allegro_libs -o "$out.new"
  mv -f "$out.new" "$out"
}

# kovrast-pack's readers: the report parser, the frame images (with the
# companion layer and libpng) and the colour reduction. PNG checksums are not
# checked, so that mutated images reach the pixels.
pack_sources=("$root"/cmd/kovrast-pack/report_parser.cpp "$root"/cmd/kovrast-pack/frame_images.cpp
              "$root"/lib/imageio/palette_file.cpp
              "$root"/lib/imageio/pcx_file.cpp "$root"/lib/imageio/png_read.cpp "$root"/lib/encode/*.cpp)
# shellcheck disable=SC2207
pack_flags=(-I"$root/cmd/kovrast-pack" -I"$root/lib/imageio" -I"$root/lib/format" -I"$root/lib/encode" -DKOVRAST_FUZZ_IGNORE_PNG_CRC
            $(pkg-config --cflags libpng))
png_libs=$(pkg-config --libs libpng)
pack_target_sources=("${pack_sources[@]}" "$here/pack_fuzz.cpp")

do_build_pack() {
  compile "$build/obj-pack-fuzz" pack_target_sources "${pack_flags[@]}" "${sanitize[@]}" -fsanitize=fuzzer-no-link
  link "$build/pack_fuzz" "${sanitize[@]}" -fsanitize=fuzzer "$build"/obj-pack-fuzz/*.o $png_libs -lpthread
  compile "$build/obj-pack-replay" pack_target_sources "${pack_flags[@]}" "${sanitize[@]}"
  link "$build/pack_replay" "${common[@]}" "${sanitize[@]}" "$here/dcc_replay.cpp" "$build"/obj-pack-replay/*.o \
    $png_libs -lpthread
  # shellcheck disable=SC2086
  link "$build/make_pack_seeds" -std=c++17 -O1 "${pack_flags[@]}" $allegro_cflags "$here/pack_seeds.cpp" \
    "$here/dcc_seeds.cpp" "$root"/lib/encode/*.cpp "$root"/lib/imageio/palette_file.cpp "$root"/lib/imageio/pcx_file.cpp \
    "$root"/lib/imageio/png_read.cpp $png_libs
}

do_build() {
  compile "$build/obj-fuzz" dcc_target_sources "${sanitize[@]}" -fsanitize=fuzzer-no-link
  link "$build/dcc_fuzz" "${sanitize[@]}" -fsanitize=fuzzer "$build"/obj-fuzz/*.o

  compile "$build/obj-replay" dcc_target_sources "${sanitize[@]}"
  link "$build/dcc_replay" "${common[@]}" "${sanitize[@]}" "$here/dcc_replay.cpp" "$build"/obj-replay/*.o

  link "$build/make_seeds" -std=c++17 -O1 "${includes[@]}" "$here/make_seeds.cpp" "$here/dcc_seeds.cpp" \
    "$root"/lib/encode/*.cpp
  do_build_pack
}

# w: a fresh working directory without act1.dat, removed at exit.
make_work_dir() {
  w=$(mktemp -d "${TMPDIR:-/tmp}/kovrast-fuzz.XXXXXX")
  trap 'rm -rf "$w"' EXIT
}

committed_inputs() {
  local d
  for d in "$here/seeds" "$here/corpus" "$here/regressions"; do
    [ -d "$d" ] && echo "$d"
  done
}

fuzz_flags=(-dict="$here/dcc.dict" -max_len=$max_len -timeout=$timeout_s -rss_limit_mb=$rss_limit_mb
            -malloc_limit_mb=$rss_limit_mb -print_final_stats=1)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

case "${1:-}" in
  build)
    do_build
    ;;
  seeds)
    [ -x "$build/make_seeds" ] || do_build
    rm -rf "$here/seeds"
    "$build/make_seeds" "$here/seeds"
    ;;
  smoke)
    seconds=${2:-60}
    do_build
    make_work_dir
    mkdir "$w/new"
    mapfile -t inputs < <(committed_inputs)
    cd "$w"
    status=0
    "$build/dcc_fuzz" "${fuzz_flags[@]}" -max_total_time="$seconds" -artifact_prefix="$w/" \
      "$w/new" "${inputs[@]}" 2>&1 | tee "$w/smoke.log" || status=$?
    if [ $status -ne 0 ]; then
      for a in "$w"/crash-* "$w"/leak-* "$w"/timeout-* "$w"/oom-*; do
        [ -e "$a" ] && cp "$a" "$root/" && echo "fuzz smoke: input kept as $root/$(basename "$a")"
      done
      echo "fuzz smoke: FAILED (status $status)"
      exit "$status"
    fi
    echo "fuzz smoke: $(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' "$w/smoke.log")" \
      "from the committed inputs, nothing found"
    mkdir "$w/pack-new"
    "$build/pack_fuzz" -dict="$here/pack.dict" -max_len=$max_len -timeout=$timeout_s -rss_limit_mb=$rss_limit_mb \
      -malloc_limit_mb=$rss_limit_mb -print_final_stats=1 -max_total_time="${PACK_SMOKE_SECONDS:-20}" \
      -artifact_prefix="$w/" "$w/pack-new" "$here/pack-seeds" 2>&1 | tee "$w/pack-smoke.log" || status=$?
    if [ $status -ne 0 ]; then
      for a in "$w"/crash-* "$w"/leak-* "$w"/timeout-* "$w"/oom-*; do
        [ -e "$a" ] && cp "$a" "$root/" && echo "fuzz smoke: input kept as $root/$(basename "$a")"
      done
      echo "fuzz smoke (kovrast-pack): FAILED (status $status)"
      exit "$status"
    fi
    echo "fuzz smoke (kovrast-pack): $(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' \
      "$w/pack-smoke.log") from the seeds, nothing found"
    ;;
  pack-seeds)
    [ -x "$build/make_pack_seeds" ] || do_build_pack
    rm -rf "$here/pack-seeds"
    "$build/make_pack_seeds" "$here/pack-seeds" "${2:-$root/build/bin/kovrast}"
    ;;
  long)
    seconds=${2:?seconds}
    workers=${3:-$(( jobs > 2 ? jobs - 2 : 1 ))}
    shift $(( $# < 3 ? $# : 3 ))
    corpus=${FUZZ_CORPUS:-$build/corpus-long}
    [ -x "$build/dcc_fuzz" ] || do_build
    mkdir -p "$corpus" "$build/artifacts"
    mapfile -t inputs < <(committed_inputs)
    make_work_dir
    cd "$w"
    "$build/dcc_fuzz" "${fuzz_flags[@]}" -max_total_time="$seconds" -fork="$workers" \
      -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -artifact_prefix="$build/artifacts/" \
      "$@" "$corpus" "${inputs[@]}"
    ;;
  merge)
    shift
    [ $# -gt 0 ] || set -- "$build"/corpus-*/
    dirs=()
    for a in "$@"; do dirs+=("$(realpath "$a")"); done
    [ -x "$build/dcc_fuzz" ] || do_build
    make_work_dir
    mkdir -p "$here/corpus"
    cd "$w"
    "$build/dcc_fuzz" "${fuzz_flags[@]}" -merge=1 "$here/corpus" "${dirs[@]}"
    ;;
  replay)
    shift
    [ -x "$build/dcc_replay" ] || do_build
    make_work_dir
    args=()
    for a in "$@"; do args+=("$(realpath "$a")"); done
    cd "$w"
    "$build/dcc_replay" "${args[@]}"
    ;;
  *)
    sed -n '2,/^set /p' "${BASH_SOURCE[0]}" | grep '^#' | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
