#!/usr/bin/env bash
# Installs what is missing, builds, packs the demo game and runs it. With no
# display it runs the demo headless for a few seconds and says where its log is.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIMLO_TESTS=OFF -DPIMLO_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"

if [ -x bin/pimlo-pack ]; then
  bin/pimlo-pack examples/demo -o bin/data.pmk --title "pimlo demo" --developer pimlo
else
  echo "(the packer is not built yet: the engine will report a missing data.pmk)"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running the demo headless for 5 seconds."
  home=$(mktemp -d)
  set +e
  # SDL turns SIGTERM into a quit request, so the demo shuts down cleanly;
  # SIGKILL after a further 10 seconds ends a run that hangs.
  HOME="$home" XDG_DATA_HOME="$home/share" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    timeout -k 10 5 bin/pimlo
  status=$?
  set -e
  if [ "$status" -eq 124 ]; then
    echo "The demo was asked to quit after 5 seconds and shut down."
  else
    echo "Exit status: $status"
  fi
  log=$(find "$home" -name log.txt 2>/dev/null | head -n 1)
  echo "Log: ${log:-none was written (see the lines above)}"
  shot=$(find "$home" -name '*.png' 2>/dev/null | head -n 1)
  [ -n "$shot" ] && echo "Screenshot: $shot"
  exit 0
fi
exec bin/pimlo
