#!/usr/bin/env bash
# The library as another program gets it: the build installed into a
# temporary prefix, which is then moved (the installed tree finds itself from
# where it lies); the example (examples/library) built against it with
# pkg-config, and in a CMake project of C alone with find_package, against
# the shared library and the archive; each run without LD_LIBRARY_PATH, so
# that what lets it start is what the build got from kovrast.pc and the
# CMake package. Run on a file made by the project's writer, what it prints
# about every frame's pixels must be what the writer was given. Installed
# under /usr (staged with DESTDIR), kovrast.pc gives no run-time path.
#
# Usage: install_test.sh BUILD_DIR SOURCE_DIR SAMPLE_MAKER [C_FLAGS]
set -euo pipefail
build=$1 src=$2 maker=$3 cflags=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset LD_LIBRARY_PATH

cmake --install "$build" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/prefix"
"$maker" "$work"
pc_dir=$(dirname "$(find "$work/prefix" -name kovrast.pc)")

# shellcheck disable=SC2086  # the flags are words
cc $cflags -o "$work/frames-pkg-config" "$src/examples/library/frames.c" \
  $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs kovrast)
built=("$work/frames-pkg-config")
for kind in shared static; do
  cmake -S "$src/examples/library" -B "$work/$kind" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$cflags" \
    -DKOVRAST_FRAMES_STATIC=$([ $kind = static ] && echo ON || echo OFF) >/dev/null
  cmake --build "$work/$kind" >/dev/null
  built+=("$work/$kind/frames")
done

status=0
for exe in "${built[@]}"; do
  if "$exe" "$work/sample.dcc" >"$work/printed.txt" && diff -u "$work/frames.expected" "$work/printed.txt"; then
    echo "ok: $exe"
  else
    echo "FAILED: $exe" >&2
    status=1
  fi
done
# The archive is what the static example holds: no libkovrast.so among what it loads.
if ldd "$work/static/frames" | grep -q libkovrast; then
  echo "FAILED: the static example loads libkovrast.so" >&2
  status=1
fi
# A file that can't be opened: kovrast's own text on standard error, status 1.
if "${built[0]}" "$work/missing.dcc" 2>"$work/error.txt" >/dev/null; then
  echo "FAILED: a missing file did not fail" >&2
  status=1
fi
printf 'Fatal error while loading %s :\ndcc_disk_load() : can'"'"'t open %s\n' "$work/missing.dcc" "$work/missing.dcc" \
  | diff -u - "$work/error.txt" || status=1

# Where the loader looks by itself, no run-time path.
DESTDIR="$work/staged" cmake --install "$build" --prefix /usr >/dev/null
system_pc=$(find "$work/staged" -name kovrast.pc)
if grep -q -- -rpath "$system_pc"; then
  echo "FAILED: kovrast.pc under /usr gives a run-time path: $(grep Libs: "$system_pc")" >&2
  status=1
fi
exit $status
