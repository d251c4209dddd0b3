#!/usr/bin/env bash
# Installs what one use of kovrast needs on Debian 12, and nothing more:
#
#   scripts/setup.sh [tool]   build the commands, run the demonstration
#   scripts/setup.sh test     the above, and the tests, sanitizers and fuzzing, the
#                             browser tests' Chromium, Node.js and npm packages, and web
#   scripts/setup.sh web      the above tool set, and what builds kovrast-view.html
#                             (emscripten, Node.js and the npm packages of web/)
#   scripts/setup.sh bench    the above tool set, and the benchmarks' measures
#   scripts/setup.sh deb      the tool set, and what makes the Debian package
#
# Each package is checked with dpkg-query; when all are present the script does
# nothing at all (no apt-get, not even an update). Otherwise it runs apt-get
# update once and installs the missing packages, as root directly or through
# sudo. It is quiet on success and prints apt's output when something fails.
# The npm packages of the browser tests (tests/browser/package-lock.json) and
# of the page (web/package-lock.json) are installed with npm ci where a
# folder's node_modules is older than its lock.
set -euo pipefail

tool=(
  cmake g++ make pkg-config   # the build
  liballegro4-dev             # Allegro 4: memory bitmaps, PCX reading and writing
  libpng-dev                  # PNG files of the companion commands
  libgif-dev                  # animated GIFs of kovrast-batch
  nlohmann-json3-dev          # JSON of kovrast-batch (sheet.json, index.json, --json)
)
# The Python module (python/): built for Debian's own interpreter, /usr/bin/python3.
python_module=(
  python3-dev python3-pybind11 python3-numpy
)
test=(
  libgtest-dev                # GoogleTest
  clang-14 libclang-rt-14-dev # fuzz targets and sanitizer runtimes
  valgrind                    # memory checks of the damage sweep
  "${python_module[@]}"
  python3-pil python3-pytest  # the Python module's Pillow plugin and its tests
  python3-pip python3-setuptools python3-build python3-wheel python3-venv
                              # the module's wheel built and installed into a venv
  godot3-server               # Godot 3, headless: loads kovrast-batch's sprite_frames.tres
)
# Programs of the browser tests, by the command that must be there: a Node.js
# and npm from elsewhere (e.g. NodeSource's, which brings its own npm) will do.
test_commands=(
  chromium:chromium           # headless Chromium, driven by puppeteer-core
  node:nodejs
  npm:npm
)
# The page kovrast-view.html (web/): emscripten compiles the decoder into it.
web=(
  emscripten
)
web_commands=(
  node:nodejs
  npm:npm
)
bench=(
  time                        # /usr/bin/time -v: peak memory
  valgrind                    # callgrind: instruction counts
  "${python_module[@]}"       # bench/python.sh
)

# cpack -G DEB: dpkg-shlibdeps computes the package's dependencies, and file
# tells it which staged files are binaries.
deb=(
  dpkg-dev file
)

commands=()
npm_dirs=()
case "${1:-tool}" in
  tool) packages=("${tool[@]}") ;;
  test) packages=("${tool[@]}" "${test[@]}" "${web[@]}") commands=("${test_commands[@]}")
        npm_dirs=(tests/browser web) ;;
  web) packages=("${tool[@]}" "${web[@]}") commands=("${web_commands[@]}") npm_dirs=(web) ;;
  bench) packages=("${tool[@]}" "${bench[@]}") ;;
  deb) packages=("${tool[@]}" "${deb[@]}") ;;
  *) echo "usage: scripts/setup.sh [tool|test|web|bench|deb]" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fail() { echo "setup.sh: $*" >&2; exit 1; }

# The npm packages of each folder of npm_dirs, from its committed lock, once npm is there.
npm_packages() {
  local name dir log
  for name in "${npm_dirs[@]}"; do
    dir=$root/$name
    [ "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ] && continue
    log=$(mktemp "${TMPDIR:-/tmp}/kovrast-npm.XXXXXX")
    if ! (cd "$dir" && npm ci --no-audit --no-fund) >"$log" 2>&1; then
      echo "setup.sh: 'npm ci' in $dir failed:" >&2
      cat "$log" >&2
      rm -f "$log"
      exit 1
    fi
    rm -f "$log"
    touch "$dir/node_modules/.package-lock.json"
  done
}

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  [[ $status == ii* ]] || missing+=("$p")
done
for c in "${commands[@]}"; do
  command -v "${c%%:*}" >/dev/null 2>&1 || missing+=("${c#*:}")
done
if [ ${#missing[@]} -eq 0 ]; then
  npm_packages
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  fail "missing packages (${missing[*]}), and neither root nor sudo available to install them"
fi

log=$(mktemp "${TMPDIR:-/tmp}/kovrast-setup.XXXXXX")
trap 'rm -f "$log"' EXIT
run() {
  if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "$@" >"$log" 2>&1; then
    echo "setup.sh: '$*' failed:" >&2
    cat "$log" >&2
    exit 1
  fi
}

echo "setup.sh: installing ${missing[*]}"
run apt-get update -q
run apt-get install -y -q --no-install-recommends "${missing[@]}"

for p in "${missing[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  [[ $status == ii* ]] || fail "package $p is still not installed"
done
npm_packages
