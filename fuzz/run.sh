#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for a while.
#
#   fuzz/run.sh [SECONDS] [TARGET...]    default: 5 seconds, every target
#
# ./test.sh runs every target for a few seconds on its seed corpus; a longer
# run is the same command with more seconds, e.g. fuzz/run.sh 300. Targets
# run side by side, PIMLO_JOBS (default: every core) at a time. Inputs
# found along the way are kept in build-fuzz/corpus/<target>/ (the checked-in
# seeds in fuzz/corpus/<target>/ are only read); an input that crashes is
# written to build-fuzz/artifacts/<target>/ and makes the script fail.
# Replay one with: build-fuzz/fuzz/<target>_fuzz <file>
#
# Adding a target for a new format: fuzz/<name>_fuzz.cpp defining
# LLVMFuzzerTestOneInput (fuzz_util.h has the shared set-up), its name in
# the list of fuzz/CMakeLists.txt, and a few small seed inputs in
# fuzz/corpus/<name>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
shift || true
build=build-fuzz
jobs=${PIMLO_JOBS:-$(nproc)}

# -O1 with line tables, as libFuzzer's authors advise for fuzzing builds.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Fuzz -DCMAKE_CXX_FLAGS_FUZZ="-O1 -gline-tables-only" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DPIMLO_SANITIZE=ON -DPIMLO_FUZZ=ON -DPIMLO_TESTS=OFF -DPIMLO_BENCH=OFF \
      -DPIMLO_BIN_DIR="$PWD/$build/bin" >/dev/null
IFS=";" read -r -a all < "$build/fuzz/targets.txt" || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
cmake --build "$build" -j"$jobs" --target "${targets[@]/%/_fuzz}" >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# One target: its run, then its line ("... no finding" or the finding).
run_one() {
  local t=$1 work="$build/corpus/$1" artifacts="$build/artifacts/$1/" log="$build/logs/$1.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  local seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
  if "$build/fuzz/${t}_fuzz" "$work" "${seeds[@]}" -max_total_time="$seconds" -timeout=10 \
       -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts" >"$log" 2>&1; then
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "fuzz $t: ${runs:-?} executions in ${seconds} s, no finding" >"$log.result"
  else
    { echo "fuzz $t: FINDING (log: $log, inputs: $artifacts)"; tail -n 40 "$log"; } >"$log.result"
  fi
}

# The targets run side by side, as many at a time as build jobs.
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$t" &
done
wait
failed=0
for t in "${targets[@]}"; do
  cat "$build/logs/$t.log.result"
  grep -q "^fuzz $t: FINDING" "$build/logs/$t.log.result" && failed=1
done
exit $failed
