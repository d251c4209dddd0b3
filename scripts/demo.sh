#!/usr/bin/env bash
# Decodes the bundled example with a built kovrast in a fresh output folder,
# prints the report and lists the images written, and puts the frames back
# with kovrast-pack. With kovrast-batch built beside kovrast, it ends by
# converting the example once more into batch/ with a sheet of every frame
# (sheet.png, sheet.json), one animated GIF per direction and the index page
# of batch/, whose path it prints last.
#
# Usage: scripts/demo.sh [path/to/kovrast] [output folder]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kovrast=$(realpath "${1:-$root/build/bin/kovrast}")
out=${2:-$root/build/demo}

[ -x "$kovrast" ] || { echo "demo: $kovrast is not built (run 'make build')" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")

shopt -s nullglob
examples=("$root"/examples/*.dcc)
if [ ${#examples[@]} -gt 0 ]; then
  example=${examples[0]}
  if [ -f "$root/examples/act1.dat" ]; then
    cp "$root/examples/act1.dat" "$out/act1.dat"
  else
    echo "demo: examples/act1.dat is missing: no image will be written" >&2
  fi
elif maker=$(find "$(dirname "$(dirname "$kovrast")")" -name kovrast_make_example -type f -perm -u+x 2>/dev/null | head -n 1) \
     && [ -n "$maker" ]; then
  # The example is made by the build: the animation and its palette.
  (cd "$out" && "$maker" >/dev/null)
  made=("$out"/*.dcc)
  [ ${#made[@]} -gt 0 ] || { echo "demo: $maker wrote no .dcc file" >&2; exit 1; }
  example=${made[0]}
else
  # No example file yet: a header alone, announcing 0 directions
  # (signature 0x74, version 6, 1 frame per direction, tag 1, final size 0).
  example=$out/header-only.dcc
  printf '\x74\x06\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00' >"$example"
  echo "demo: no example in examples/, decoding a 15-byte header-only file instead"
fi

echo "demo: kovrast $(basename "$example")   (in $out)"
echo
status=0
(cd "$out" && "$kovrast" "$example") >"$out/report.txt" || status=$?
cat "$out/report.txt"
echo
echo "demo: kovrast exited with status $status"

images=("$out"/d[0-9][0-9]-f[0-9][0-9][0-9].pcx)
if [ ${#images[@]} -eq 0 ]; then
  echo "demo: no image written"
else
  echo "demo: ${#images[@]} image(s) written in $out:"
  (cd "$out" && ls -C -w 100 d[0-9][0-9]-f[0-9][0-9][0-9].pcx)
  # Putting the frames back: kovrast-pack on the untouched folder and on edited frames.
  echo
  bash "$root/scripts/demo_pack.sh" "$(dirname "$kovrast")" "$out" || status=1
  # The sheet, the animations and the index page: kovrast-batch, in a folder of its own.
  batch=$(dirname "$kovrast")/kovrast-batch
  name=$(basename "$example")
  if [ -x "$batch" ]; then
    echo
    echo "demo: kovrast-batch --sheet --gif --index -o batch $name"
    if "$batch" -q --kovrast "$kovrast" --palette "$out/act1.dat" --sheet --gif --index -o "$out/batch" "$example"; then
      echo "demo: sheet, its frames and animations in $out/batch/${name%.*}:"
      (cd "$out/batch/${name%.*}" && ls -l sheet.png sheet.json d[0-9][0-9].gif)
      echo
      echo "demo: the index page, to open in a browser: $out/batch/index.html"
    else
      status=1
    fi
  else
    echo "demo: $batch is not built, no sheet, animations or index page"
  fi
fi
exit "$status"
