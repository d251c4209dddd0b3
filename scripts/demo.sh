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

# The example and its palette are committed (kovrast_make_example makes them).
example=$root/examples/walker.dcc
cp "$root/examples/act1.dat" "$out/act1.dat"

echo "demo: kovrast $(basename "$example")   (in $out)"
echo
status=0
(cd "$out" && "$kovrast" "$example") >"$out/report.txt" || status=$?
cat "$out/report.txt"
echo
echo "demo: kovrast exited with status $status"

shopt -s nullglob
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
