#!/usr/bin/env bash
# Installs what is missing and fetches the tests' fixtures, builds everything
# with AddressSanitizer and UndefinedBehaviorSanitizer, runs every test, then
# every fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh --tests
build=build-san
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIMLO_SANITIZE=ON \
      -DPIMLO_BIN_DIR="$PWD/$build/bin" -DPIMLO_TESTS=ON -DPIMLO_BENCH=ON >/dev/null
jobs=${PIMLO_JOBS:-$(nproc)}  # PIMLO_JOBS=4 on a shared machine
cmake --build "$build" -j"$jobs"
# intercept_tls_get_addr=0: this compiler's LeakSanitizer misreads the dynamic
# TLS that Mesa's libraries leave on the main thread under this C library
# (a block at a small bogus address) and its tracer crashes at exit, as
# the build's layout happens to fall; without the interception it reads no
# dynamic TLS, which can only add reports, never hide one.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd "$build" && ctest --output-on-failure -j"$jobs")
# Every fuzz target for a few seconds on its seed corpus (clang build in
# build-fuzz/): a regression in a parser shows here.
./fuzz/run.sh 5
