#!/usr/bin/env bash
# deb_test.sh KOVRAST.deb: the Debian package used as a Debian user would use it,
# on a Debian 12 machine where it may be installed (as root: apt-get install).
#
#   1. apt-get installs the package and what it depends on;
#   2. kovrast decodes the bundled example beside its palette, kovrast-pack puts
#      it back, kovrast-batch converts it, and each man page opens;
#   3. pkg-config gives the library, and a C program built with it runs (no
#      LD_LIBRARY_PATH); a CMake project finds it with find_package;
#   4. apt-get removes it again, leaving none of its files.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: tests/package/deb_test.sh KOVRAST.deb" >&2; exit 2; }
deb=$(realpath "$1")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "deb_test: installs a package, so runs as root" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kovrast-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "deb_test: $*" >&2; exit 1; }
step() { echo "deb_test: $*"; }

step "installing $(basename "$deb")"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get install failed"; }
files=$(dpkg-query -L kovrast)

step "the commands"
mkdir "$work/out"
cp "$root/examples/walker.dcc" "$root/examples/act1.dat" "$work/out/"
(cd "$work/out" && kovrast walker.dcc >report.txt) || fail "kovrast failed on the example"
[ -s "$work/out/d00-f000.pcx" ] || fail "kovrast wrote no d00-f000.pcx"
kovrast-pack "$work/out" "$work/packed.dcc" 2>"$work/pack.log" || { cat "$work/pack.log" >&2; fail "kovrast-pack failed"; }
kovrast-batch -q --palette "$root/examples/act1.dat" --png -o "$work/batch" "$root/examples/walker.dcc" >/dev/null ||
  fail "kovrast-batch failed"
[ -s "$work/batch/walker/d00-f000.png" ] || fail "kovrast-batch wrote no d00-f000.png"
for page in kovrast kovrast-pack kovrast-batch; do
  grep -qx "/usr/share/man/man1/$page.1.gz" <<<"$files" || fail "no man page $page.1.gz"
done

step "the library through pkg-config"
flags=$(pkg-config --cflags --libs kovrast) || fail "pkg-config knows no kovrast"
[[ " $flags " == *" -lkovrast "* ]] || fail "pkg-config --libs kovrast gives '$flags'"
command -v cc >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q gcc >/dev/null 2>&1
# shellcheck disable=SC2086  # the flags are words
cc -o "$work/frames" "$root/examples/library/frames.c" $flags || fail "a C program does not build with pkg-config"
"$work/frames" "$root/examples/walker.dcc" >"$work/frames.txt" || fail "the C program does not run"
grep -q '^kovrast ' "$work/frames.txt" || fail "the C program printed no frames"

step "the library through CMake"
mkdir "$work/cmake"
cat >"$work/cmake/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(frames C)
find_package(kovrast CONFIG REQUIRED)
add_executable(frames $root/examples/library/frames.c)
target_link_libraries(frames PRIVATE kovrast::kovrast)
CMAKE
if command -v cmake >/dev/null; then
  cmake -S "$work/cmake" -B "$work/cmake/build" >"$work/cmake.log" 2>&1 &&
    cmake --build "$work/cmake/build" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log" >&2; fail "a CMake project does not build against the package"; }
  "$work/cmake/build/frames" "$root/examples/walker.dcc" >/dev/null || fail "the CMake-built program does not run"
else
  step "(no cmake on this machine: the CMake project is left out)"
fi

step "removing the package"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q kovrast >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get remove failed"; }
while read -r f; do
  [ -d "$f" ] || [ ! -e "$f" ] || fail "$f is left after the package was removed"
done <<<"$files"
step "passed"
