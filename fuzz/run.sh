#!/usr/bin/env bash
# Runs the fuzz targets (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# of the CMake build in build-fuzz/ (clang++-14, -DKOVRAST_FUZZ=ON; see fuzz/CMakeLists.txt).
#
#   fuzz/run.sh build                  configures and builds the targets, replayers and seed writers
#   fuzz/run.sh smoke [SECONDS]        a bounded run of every target from its committed inputs: the
#                                      decoder for SECONDS (default 60), its two-call build for
#                                      TWO_CALLS_SMOKE_SECONDS (20), kovrast-pack's readers for
#                                      PACK_SMOKE_SECONDS (20); fails on any crash, leak, hang or
#                                      sanitizer report, keeping the input at the top of the tree
#   fuzz/run.sh long TARGET SECONDS [WORKERS [FLAGS...]]
#                                      a long run in fork mode that goes on after a finding, into
#                                      build-fuzz/corpus-TARGET (FUZZ_CORPUS=... for another);
#                                      FLAGS go to libFuzzer; artifacts in build-fuzz/artifacts-TARGET/
#   fuzz/run.sh merge TARGET [DIR...]  folds the corpus of long runs (build-fuzz/corpus-TARGET by
#                                      default) into the target's committed corpus, keeping a minimal
#                                      set of the code that the seeds do not reach already
#   fuzz/run.sh replay TARGET FILE|DIR...
#                                      replays inputs through the sanitized target without libFuzzer
#   fuzz/run.sh seeds                  rewrites fuzz/seeds/ with the project's writer
#   fuzz/run.sh pack-seeds             rewrites fuzz/pack-seeds/ (reports of the built kovrast, images, cells)
#
# TARGET is one of:
#   dcc             the decoder through the library's front door and all its calls (dcc_fuzz.cpp);
#                   inputs seeds/, corpus/, regressions/
#   dcc-two-calls   the decoder record, decoding with two calls; the same inputs and corpus
#   pack            kovrast-pack's readers (pack_fuzz.cpp); inputs pack-seeds/, pack-corpus/,
#                   pack-regressions/
#
# FUZZ_BUILD=... chooses another build directory. Every run happens in a fresh
# directory, removed at exit (the pack target's readers write nothing either).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=${FUZZ_BUILD:-$root/build-fuzz}
bin=$build/bin
cxx=${FUZZ_CXX:-clang++-14}
jobs=${FUZZ_JOBS:-4}

rss_limit_mb=2560
max_len=8192
timeout_s=20

do_build() {
  cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DKOVRAST_FUZZ=ON -DKOVRAST_SANITIZE=ON \
    -DKOVRAST_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
  cmake --build "$build" -j "$jobs" --target fuzz_programs
}

# target TARGET: sets fuzzer, replayer, dict, corpus (the committed corpus) and
# inputs (the committed folders it starts from).
target() {
  case "$1" in
    dcc | dcc-two-calls)
      fuzzer=$bin/dcc_fuzz replayer=$bin/dcc_replay
      if [ "$1" = dcc-two-calls ]; then fuzzer=$bin/dcc_fuzz_two_calls replayer=$bin/dcc_replay_two_calls; fi
      dict=$here/dcc.dict corpus=$here/corpus
      inputs=("$here/seeds" "$here/corpus" "$here/regressions")
      ;;
    pack)
      fuzzer=$bin/pack_fuzz replayer=$bin/pack_replay dict=$here/pack.dict corpus=$here/pack-corpus
      inputs=("$here/pack-seeds" "$here/pack-corpus" "$here/pack-regressions")
      ;;
    *)
      echo "fuzz/run.sh: no target '$1' (dcc, dcc-two-calls, pack)" >&2
      exit 2
      ;;
  esac
  local d present=()
  for d in "${inputs[@]}"; do [ -d "$d" ] && present+=("$d"); done
  inputs=("${present[@]}")
  flags=(-dict="$dict" -max_len=$max_len -timeout=$timeout_s -rss_limit_mb=$rss_limit_mb
         -malloc_limit_mb=$rss_limit_mb -print_final_stats=1)
}

# w: a fresh working directory, removed at exit.
make_work_dir() {
  w=$(mktemp -d "${TMPDIR:-/tmp}/kovrast-fuzz.XXXXXX")
  trap 'rm -rf "$w"' EXIT
}

# smoke_run TARGET SECONDS: one bounded run from the committed inputs, into a
# scratch corpus; on a finding the input is copied to the top of the tree.
smoke_run() {
  local name=$1 seconds=$2 status=0 a
  target "$name"
  mkdir "$w/new-$name" "$w/found-$name"
  "$fuzzer" "${flags[@]}" -max_total_time="$seconds" -artifact_prefix="$w/found-$name/" "$w/new-$name" \
    "${inputs[@]}" >"$w/$name.log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    tail -n 60 "$w/$name.log"
    for a in "$w/found-$name"/*; do
      [ -f "$a" ] && cp "$a" "$root/" && echo "fuzz smoke: input kept as $root/$(basename "$a")"
    done
    echo "fuzz smoke ($name): FAILED (status $status)"
    exit "$status"
  fi
  echo "fuzz smoke ($name): $(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' \
    "$w/$name.log") from the committed inputs, nothing found"
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

case "${1:-}" in
  build)
    do_build
    ;;
  smoke)
    do_build
    make_work_dir
    cd "$w"
    smoke_run dcc "${2:-60}"
    smoke_run dcc-two-calls "${TWO_CALLS_SMOKE_SECONDS:-20}"
    smoke_run pack "${PACK_SMOKE_SECONDS:-20}"
    ;;
  long)
    name=${2:?target} seconds=${3:?seconds}
    workers=${4:-3}
    shift $(( $# < 4 ? $# : 4 ))
    do_build
    target "$name"
    long_corpus=${FUZZ_CORPUS:-$build/corpus-$name}
    mkdir -p "$long_corpus" "$build/artifacts-$name"
    make_work_dir
    # Fork mode starts the target anew for every job: a copy, so that a build
    # during the run cannot replace it under the jobs.
    cp "$fuzzer" "$w/fuzzer"
    cd "$w"
    "$w/fuzzer" "${flags[@]}" -max_total_time="$seconds" -fork="$workers" \
      -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -artifact_prefix="$build/artifacts-$name/" \
      "$@" "$long_corpus" "${inputs[@]}"
    ;;
  merge)
    name=${2:?target}
    shift 2
    target "$name"
    [ $# -gt 0 ] || set -- "$build/corpus-$name"
    dirs=()
    for a in "$@"; do dirs+=("$(realpath "$a")"); done
    do_build
    make_work_dir
    # Inputs are kept for the code they reach, not for how often they run it
    # (-use_counters=0), which keeps the corpus a few times smaller. The seeds
    # go into the merge first and out again after it, so that the corpus keeps
    # only what they do not already reach.
    seeds=${inputs[0]}
    mkdir -p "$corpus" "$w/merged"
    cp -p "$seeds"/* "$w/merged/"
    find "$corpus" -maxdepth 1 -type f -exec cp -p {} "$w/merged/" \;
    cd "$w"
    "$fuzzer" "${flags[@]}" -merge=1 -use_counters=0 "$w/merged" "${dirs[@]}"
    for f in "$seeds"/*; do rm -f "$w/merged/$(basename "$f")"; done
    find "$corpus" -maxdepth 1 -type f -delete
    find "$w/merged" -maxdepth 1 -type f -exec cp -p {} "$corpus/" \;
    echo "fuzz merge ($name): $(find "$corpus" -maxdepth 1 -type f | wc -l) inputs in $corpus"
    ;;
  replay)
    name=${2:?target}
    shift 2
    target "$name"
    do_build
    args=()
    for a in "$@"; do args+=("$(realpath "$a")"); done
    make_work_dir
    cd "$w"
    "$replayer" "${args[@]}"
    ;;
  seeds)
    do_build
    rm -rf "$here/seeds"
    "$bin/make_seeds" "$here/seeds"
    ;;
  pack-seeds)
    do_build
    rm -rf "$here/pack-seeds"
    "$bin/make_pack_seeds" "$here/pack-seeds" "$bin/kovrast"
    ;;
  *)
    sed -n '2,/^set /p' "${BASH_SOURCE[0]}" | grep '^#' | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
