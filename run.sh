#!/usr/bin/env bash
# Installs what building and running need, builds, packs the demo game and
# runs it. With no display it runs the demo headless until the demo has taken
# its screenshot, then says where the log and the screenshot are.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIMLO_TESTS=OFF -DPIMLO_BENCH=OFF >/dev/null
jobs=${PIMLO_JOBS:-$(nproc)}  # PIMLO_JOBS=4 on a shared machine
cmake --build build -j"$jobs"

if [ -x bin/pimlo-pack ]; then
  bin/pimlo-pack examples/demo -o bin/data.pmk --title "pimlo demo" --developer pimlo
else
  echo "(the packer is not built yet: the engine will report a missing data.pmk)"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running the demo headless until it has taken its screenshot."
  home=$(mktemp -d)
  HOME="$home" XDG_DATA_HOME="$home/share" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    bin/pimlo &
  pid=$!
  # The four-second start-up splash plays first; the demo shoots half a
  # second later. Wait for the picture (a minute at most, for a slow
  # machine), then ask the demo to quit: SDL turns SIGTERM into a quit
  # request, so it shuts down cleanly. SIGKILL ends a run that hangs.
  shot=""
  for _ in $(seq 600); do
    shot=$(find "$home" -name 'pimlo_demo*.png' 2>/dev/null | head -n 1 || true)
    [ -n "$shot" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  sleep 0.5  # the shot is written whole before the engine goes on
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  set +e
  wait "$pid"
  status=$?
  set -e
  echo "Exit status: $status"
  log=$(find "$home" -name log.txt 2>/dev/null | head -n 1 || true)
  echo "Log: ${log:-none was written (see the lines above)}"
  if [ -n "$shot" ]; then
    echo "Screenshot: $shot"
  else
    echo "No screenshot was written (see the log)."
  fi
  exit 0
fi
exec bin/pimlo
