#!/usr/bin/env bash
# The benchmark of the Python module, beside the library's decoding and
# kovrast-pack (bench/run.sh calls it).
#
# Usage: bench/python.sh BUILD_DIR INPUTS_DIR
#   BUILD_DIR   an optimised build (build-bench); the module (_kovrast), the
#               shared decoding library and kovrast-pack are built there when
#               missing
#   INPUTS_DIR  the inputs that bench_gen made (BUILD_DIR/bench-in): the
#               scenes' .dcc files and act1.dat
#
# Environment: RUNS (timed runs per figure, default 5; medians are printed),
# PYTHON (default /usr/bin/python3, the interpreter the module is built for),
# BENCH_OUT (where the folders are written, default /dev/shm).
#
# For the typical, large and widest scenes, in one Python process, the runs of
# the first four interleaved (in turn forwards and backwards), after one run
# of each to warm up:
#   library      the library's own decoding: kovrast_open_path then
#                kovrast_close on the shared library, called through ctypes
#   open         kovrast.open(path) and the animation dropped: the same
#                decoding through the module (no frame image taken)
#   library+pixels  the library's decoding with every frame taken as a C
#                caller takes them: one buffer a direction (malloc, and for
#                4 MiB or more the huge pages that numpy asks for), every
#                frame copied in with kovrast_frame_pixels, the buffers freed
#                and the file closed; one ctypes call of a helper built here
#   open+pixels  kovrast.open(path), every frame's pixels taken as a script
#                takes them (for d in anim: for fr in d: fr.pixels), closed
#                (all four in CPU time of the process: decoding is one thread)
#   save         anim.save(path, palette) of a freshly opened file whose every
#                frame's pixels were first taken as arrays (as a script that
#                edits them does); the open itself is not timed (elapsed time)
# and, as processes:
#   kovrast-pack the untouched folder that kovrast unpacks from the same file
#   peak RSS     a script that opens the file and takes every frame's pixels
#                (ru_maxrss)
# Targets: open / library <= 1.1, open+pixels / library+pixels <= 1.1,
# save / kovrast-pack <= 1.1; the saved file decodes to the same frames as
# the input. CC (default cc) builds the helper.
set -uo pipefail

build=$(realpath "${1:?usage: bench/python.sh BUILD_DIR INPUTS_DIR}")
in=$(realpath "${2:?usage: bench/python.sh BUILD_DIR INPUTS_DIR}")
runs=${RUNS:-5}
python=${PYTHON:-/usr/bin/python3}
kovrast=$build/bin/kovrast
pack=$build/bin/kovrast-pack

cmake --build "$build" -j 2 --target _kovrast kovrast_shared kovrast-pack >/dev/null ||
  { echo "bench/python.sh: can't build the module, the shared library or kovrast-pack in $build" >&2; exit 1; }
library=$(find "$build" -name 'libkovrast.so' -print -quit)
[ -n "$library" ] || { echo "bench/python.sh: no libkovrast.so in $build" >&2; exit 1; }

if [ -n "${BENCH_OUT:-}" ]; then
  out=$BENCH_OUT/kovrast-python-bench.$$
elif [ -d /dev/shm ] && [ -w /dev/shm ]; then
  out=/dev/shm/kovrast-python-bench.$$
else
  out=$build/bench-work/python
fi
mkdir -p "$out"
out=$(realpath "$out")
trap 'rm -rf "$out"' EXIT
failed=0

# The helper of library+pixels, on the build's shared library.
"${CC:-cc}" -O2 -shared -fPIC -I"$(dirname "${BASH_SOURCE[0]}")/../lib/decode" -x c - -o "$out/pixels.so" \
  -L"$(dirname "$library")" -lkovrast -Wl,-rpath,"$(dirname "$library")" <<'EOF' ||
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>

#include "kovrast.h"

int open_with_pixels(const char *path) {
  kovrast_file *file = kovrast_open_path(path);
  if (!file || kovrast_failed(file)) {
    kovrast_close(file);
    return -1;
  }
  int directions = kovrast_directions(file), frames = kovrast_frames_per_direction(file), status = 0;
  uint8_t *buffers[32] = {0};
  for (int d = 0; d < directions && d < 32 && status == 0; ++d) {
    kovrast_box b = kovrast_direction_box(file, d);
    if (b.width <= 0 || b.height <= 0 || frames <= 0) continue;
    size_t n = (size_t)b.width * (size_t)b.height, bytes = n * (size_t)frames;
    if (!(buffers[d] = malloc(bytes))) {
      status = -1;
      break;
    }
    if (bytes >= (size_t)4 << 20) {
      uintptr_t start = ((uintptr_t)buffers[d] + 4095) & ~(uintptr_t)4095, end = (uintptr_t)buffers[d] + bytes;
      madvise((void *)start, end - start, MADV_HUGEPAGE);
    }
    for (int f = 0; f < frames; ++f)
      if (kovrast_frame_pixels(file, d, f, buffers[d] + n * (size_t)f, (size_t)b.width) != 0) status = -1;
  }
  for (int d = 0; d < 32; ++d) free(buffers[d]);
  kovrast_close(file);
  return status;
}
EOF
  { echo "bench/python.sh: can't build the helper of library+pixels" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/stats.sh"
verdict() { awk "BEGIN { print ($1 <= $2) ? \"met\" : \"NOT met\" }"; }

echo "Python module benchmark: $(basename "$build"), $runs runs per figure (medians), $("$python" --version 2>&1)"
echo

for s in typical large widest; do
  dcc=$in/$s.dcc
  [ -f "$dcc" ] || { echo "bench/python.sh: $dcc is missing (bench_gen makes it)" >&2; failed=1; continue; }
  echo "== $s: $(stat -c %s "$dcc") bytes"

  # The figures of the module: a line "NAME T1 T2 ..." (seconds per run) of
  # each, then "same yes|no".
  figures=$(PYTHONPATH=$build/python "$python" - "$library" "$dcc" "$in/act1.dat" "$out/saved.dcc" "$runs" \
                     "$out/pixels.so" <<'EOF'
import ctypes, sys, time
import kovrast

library, dcc, act1, saved, runs, helper = sys.argv[1:7]
runs = int(runs)
lib = ctypes.CDLL(library)
lib.kovrast_open_path.restype = ctypes.c_void_p
lib.kovrast_open_path.argtypes = [ctypes.c_char_p]
lib.kovrast_close.argtypes = [ctypes.c_void_p]
lib.kovrast_failed.argtypes = [ctypes.c_void_p]
pixels = ctypes.CDLL(helper)
pixels.open_with_pixels.argtypes = [ctypes.c_char_p]
path = dcc.encode()
pal = kovrast.read_palette(act1)

def clock(work, now=time.perf_counter):
    start = now()
    work()
    return now() - start

def library_open():
    handle = lib.kovrast_open_path(path)
    assert handle and not lib.kovrast_failed(handle)
    lib.kovrast_close(handle)

def module_open():
    kovrast.open(dcc)

def library_pixels():
    assert pixels.open_with_pixels(path) == 0

def module_pixels():
    with kovrast.open(dcc) as anim:
        for d in anim:
            for fr in d:
                fr.pixels

timed = [("library", library_open), ("open", module_open), ("library+pixels", library_pixels),
         ("open+pixels", module_pixels)]
times = {name: [] for name, _ in timed}
times["save"] = []
for _, work in timed:
    work()
for run in range(runs):
    for name, work in timed[:: 1 if run % 2 == 0 else -1]:
        times[name].append(clock(work, time.process_time))
    anim = kovrast.open(dcc)
    for d in anim:
        for fr in d:
            fr.pixels
    times["save"].append(clock(lambda: anim.save(saved, palette=pal)))
original, again = kovrast.open(dcc), kovrast.open(saved)
same = all((a.pixels == b.pixels).all() and a.box == b.box
           for da, db in zip(original, again) for a, b in zip(da, db))
for name, values in times.items():
    print(name, " ".join(f"{t:.6f}" for t in values))
print("same", "yes" if same else "no")
EOF
  ) || { echo "bench/python.sh: the module's runs failed on $s" >&2; failed=1; continue; }
  figure() { echo "$figures" | awk -v name="$1" '$1 == name { $1 = ""; print substr($0, 2) }'; }
  tl=$(figure library) to=$(figure open) tlp=$(figure library+pixels) top=$(figure open+pixels)
  ts=$(figure save) same=$(figure same)
  [ "$same" = yes ] || failed=1

  rm -rf "$out/unpacked" && mkdir -p "$out/unpacked" && cp "$in/act1.dat" "$out/unpacked/"
  (cd "$out/unpacked" && exec "$kovrast" "$dcc" >report.txt) || { echo "bench/python.sh: kovrast failed on $dcc" >&2; failed=1; }
  tp=""
  for ((i = 0; i < runs; i++)); do
    sync
    t0=$EPOCHREALTIME
    "$pack" "$out/unpacked" "$out/packed.dcc" 2>"$out/pack.log" || { cat "$out/pack.log" >&2; failed=1; }
    t1=$EPOCHREALTIME
    tp+=" $(calc %.6f "$t1 - $t0")"
  done

  l=$(echo "$tl" | median) o=$(echo "$to" | median) sv=$(echo "$ts" | median) p=$(echo "$tp" | median)
  lp=$(echo "$tlp" | median) op=$(echo "$top" | median)
  printf '   %-36s %9.4f s   (runs: %s)\n' "library: open and close (ctypes, CPU)" "$l" "$tl"
  printf '   %-36s %9.4f s   (runs: %s)\n' "kovrast.open (CPU)" "$o" "$to"
  printf '   %-36s %9.2f   (target <= 1.1: %s)\n' "open / library" "$(calc %.3f "$o / $l")" "$(verdict "$o" "1.1 * $l")"
  printf '   %-36s %9.4f s   (runs: %s)\n' "library, every frame's pixels (CPU)" "$lp" "$tlp"
  printf '   %-36s %9.4f s   (runs: %s)\n' "kovrast.open, every frame.pixels (CPU)" "$op" "$top"
  printf '   %-36s %9.2f   (target <= 1.1: %s)\n' "open+pixels / library+pixels" "$(calc %.3f "$op / $lp")" \
    "$(verdict "$op" "1.1 * $lp")"
  printf '   %-36s %9.4f s   (runs: %s)\n' "anim.save (every frame an array)" "$sv" "$ts"
  printf '   %-36s %9.4f s   (runs:%s)\n' "kovrast-pack on the unpacked folder" "$p" "$tp"
  printf '   %-36s %9.2f   (target <= 1.1: %s)\n' "save / kovrast-pack" "$(calc %.3f "$sv / $p")" \
    "$(verdict "$sv" "1.1 * $p")"
  printf '   %-36s %s\n' "saved file: the same frames" "$same"
  # Peak memory of a script that takes every frame's pixels: a process of its own, the median of the runs.
  peaks=""
  for ((i = 0; i < runs; i++)); do
    peaks+=" $(PYTHONPATH=$build/python "$python" -c 'import resource, sys, kovrast
anim = kovrast.open(sys.argv[1])
for d in anim:
    for fr in d:
        fr.pixels
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)' "$dcc")" || failed=1
  done
  printf '   %-36s %9.1f MiB (runs, KiB:%s)\n' "peak RSS, open with every frame.pixels" \
    "$(calc %.1f "$(echo "$peaks" | median) / 1024")" "$peaks"
  echo
done

[ "$failed" -eq 0 ] || { echo "bench/python.sh: some runs failed (see above)" >&2; exit 1; }
