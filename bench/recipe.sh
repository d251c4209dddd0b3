# The README's batch recipe with plain tools (find | xargs -P, a shell per
# file running kovrast), which the benchmarks time beside kovrast-batch.
# Sourced by bench/run.sh and bench/batch.sh; they set $in (act1.dat and
# batch/), $out and $kovrast, and define calc and fail_flag.

# recipe_once JOBS: the recipe run where sprites/ and act1.dat are, into a
# fresh $out/recipe/out; prints its seconds.
recipe_once() {
  local here=$out/recipe t0 t1
  if ! [ -d "$here/sprites" ]; then
    mkdir -p "$here"
    cp -r "$in/batch" "$here/sprites"
    cp "$in/act1.dat" "$here/act1.dat"
  fi
  rm -rf "$here/out"
  sync
  t0=$EPOCHREALTIME
  (cd "$here" && export PATH="$(dirname "$kovrast"):$PATH" &&
   find sprites -name '*.dcc' -print0 | xargs -0 -n 1 -P "$1" sh -c \
     'f=$(realpath "$1"); d=out/$(basename "$1" .dcc); mkdir -p "$d" &&
      cp act1.dat "$d/" && cd "$d" && kovrast "$f" > report.txt' _) || fail_flag
  t1=$EPOCHREALTIME
  calc %.6f "$t1 - $t0"
}
