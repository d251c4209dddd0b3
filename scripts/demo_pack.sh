#!/usr/bin/env bash
# The round trip through kovrast-pack, on the bundled example as kovrast
# unpacked it:
#
#   1. the untouched folder packed and unpacked again: the same images, byte
#      for byte;
#   2. the frames edited by the project's own editor (a rainbow painted over
#      the figure's shirt, saved as RGBA PNG images: colours off the palette
#      and cells of more than four colours), packed (the summary of the colour
#      reduction is shown), unpacked again, and the edited and the repacked
#      frames shown side by side in one contact sheet.
#
# Usage: scripts/demo_pack.sh BIN_DIR FOLDER [OUT]
#   BIN_DIR  the built commands (build/bin: kovrast, kovrast-pack, kovrast_edit_frames)
#   FOLDER   kovrast's output of examples/walker.dcc, with report.txt and act1.dat
#   OUT      where the demonstration writes (default FOLDER/pack, made anew)
set -euo pipefail

bin=$(realpath "${1:?usage: demo_pack.sh BIN_DIR FOLDER [OUT]}")
src=$(realpath "${2:?usage: demo_pack.sh BIN_DIR FOLDER [OUT]}")
out=${3:-$src/pack}

for exe in kovrast kovrast-pack kovrast_edit_frames; do
  [ -x "$bin/$exe" ] || { echo "demo_pack: $bin/$exe is not built (run 'make build')" >&2; exit 1; }
done
for f in report.txt act1.dat; do
  [ -f "$src/$f" ] || { echo "demo_pack: $src/$f is missing" >&2; exit 1; }
done

rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")
shopt -s nullglob

# unpack DCC DIR: kovrast's images and report of DCC in DIR, with the palette.
unpack() {
  mkdir -p "$2"
  cp "$src/act1.dat" "$2/"
  (cd "$2" && "$bin/kovrast" "$1" >report.txt)
}

echo "demo: kovrast-pack, the round trip   (in $out)"
echo
echo "1. the untouched folder: kovrast-pack $(basename "$src") untouched.dcc, then kovrast again"
"$bin/kovrast-pack" "$src" "$out/untouched.dcc" 2>"$out/untouched.log" || { cat "$out/untouched.log" >&2; exit 1; }
unpack "$out/untouched.dcc" "$out/untouched"
images=("$src"/d[0-9][0-9]-f[0-9][0-9][0-9].pcx)
same=0
for image in "${images[@]}"; do
  cmp -s "$image" "$out/untouched/$(basename "$image")" && same=$((same + 1))
done
echo "   $same of ${#images[@]} images the same, byte for byte; $(stat -c %s "$out/untouched.dcc") bytes packed"
[ "$same" -eq "${#images[@]}" ] || { echo "demo_pack: the untouched round trip changed images" >&2; exit 1; }
echo

echo "2. the frames edited: a rainbow over the shirt (kovrast_edit_frames gradient)"
mkdir "$out/edited"
cp "$src/report.txt" "$src/act1.dat" "${images[@]}" "$out/edited/"
"$bin/kovrast_edit_frames" gradient "$out/edited" | sed 's/^/   /'
echo "   kovrast-pack edited edited.dcc:"
"$bin/kovrast-pack" "$out/edited" "$out/edited.dcc" 2>"$out/edited.log" || { cat "$out/edited.log" >&2; exit 1; }
sed 's/^/   /' "$out/edited.log"
unpack "$out/edited.dcc" "$out/repacked"
"$bin/kovrast_edit_frames" sheets "$out/edited" "$out/repacked" "$out/edited-and-repacked.png" | sed 's/^/   /'
echo
echo "demo: the edited frames (left, as kovrast-pack reads them) and the repacked ones (right):"
echo "   $out/edited-and-repacked.png"
