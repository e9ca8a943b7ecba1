#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need from Debian's
# packages. Only missing packages are installed, so a second run is quick.
set -euo pipefail

pkgs=(cmake g++ make pkg-config python3
      libsdl2-dev libluajit-5.1-dev libfreetype-dev libglew-dev liblodepng-dev
      zlib1g-dev libzip-dev libmpg123-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      clang libclang-rt-14-dev
      libegl-mesa0 libgl1-mesa-dri libegl1 libgl1)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
