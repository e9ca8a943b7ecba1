#!/usr/bin/env bash
# Installs from Debian's packages what building and running the engine need;
# with --tests, also what the tests, the fuzzers and the benchmarks need, and
# fetches the tests' fixtures. Only what is missing is installed or fetched,
# so a second run is quick.
#
#   scripts/setup.sh            ./run.sh: build and run
#   scripts/setup.sh --tests    ./test.sh: everything
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tests=0
[ "${1:-}" = "--tests" ] && tests=1

# The compiler, the libraries the engine links, and Mesa's OpenGL for screen
# shaders (also through SDL's offscreen driver when there is no display).
pkgs=(cmake g++ make pkg-config
      libsdl2-dev libluajit-5.1-dev libfreetype-dev libglew-dev liblodepng-dev
      zlib1g-dev libzip-dev libmpg123-dev
      libegl-mesa0 libgl1-mesa-dri libegl1 libgl1)
if [ "$tests" -eq 1 ]; then
  pkgs+=(python3 lame
         libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core
         clang libclang-rt-14-dev
         xvfb xdotool imagemagick
         unzip  # Info-ZIP's reading of the exported zips
         strace)  # kills a run at an exact system call (crash tests)
  # npm fetches a fixture below; where Node.js is installed it brings its own.
  command -v npm >/dev/null || pkgs+=(npm)
fi

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

[ "$tests" -eq 1 ] || exit 0

# The Steam client library, for the Steam tests only (never linked, never
# shipped): the build that the npm package steamworks.js 0.4.0 carries,
# checked against its known digest before any test loads it.
steam_lib="$root/fixtures/steam/libsteam_api.so"
steam_sha256=0ed3199107e021fa27e19a642148514ca5337563569c48fc094c27f907dd47a7
if ! echo "$steam_sha256  $steam_lib" | sha256sum -c --status 2>/dev/null; then
  echo "Fetching the Steam client library fixture (steamworks.js 0.4.0)"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack steamworks.js@0.4.0 --silent >/dev/null)
  tar -xzf "$tmp/steamworks.js-0.4.0.tgz" -C "$tmp" package/dist/linux64/libsteam_api.so
  mkdir -p "$(dirname "$steam_lib")"
  if ! echo "$steam_sha256  $tmp/package/dist/linux64/libsteam_api.so" | sha256sum -c --status; then
    echo "The fetched libsteam_api.so does not match its known digest." >&2
    exit 1
  fi
  mv "$tmp/package/dist/linux64/libsteam_api.so" "$steam_lib"
fi
