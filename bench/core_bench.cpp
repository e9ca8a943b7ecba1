// One frame step with nothing loaded, pacing excluded.
#include <benchmark/benchmark.h>

#include "pimlo/core.h"

BENCHMARK_MAIN();
