// Making many objects: n small surfaces (8 x 8, named by the engine, placed
// at the first fit of a chunk that starts with 1 byte and grows as they
// come), for n = 2,000 and n = 20,000. The time per surface of the larger run
// beside that of the smaller one, in one run: flat when making n objects
// costs about n log n. The engine's log lines go to /dev/null meanwhile.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "pimlo/memory/memory.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/splash.h"
#include "pimlo/gfx/text.h"
#include "pimlo/gfx/window.h"
#include "pimlo/input/input.h"
#include "bench_util.h"

using namespace pimlo;

namespace {

void BM_make_surfaces(benchmark::State& st) {
  bench::quiet_t quiet;  // the reporter writes after the function has returned
  static bool started = false;
  if (!started) bench::start_graphics();
  started = true;
  const int64_t n = st.range(0);
  for (auto _ : st) {
    memory::newchk(1, "objects");  // current from here on
    for (int64_t i = 0; i < n; ++i) gfx::newsrf(8, 8, -1);
    st.PauseTiming();
    gfx::reset_text();
    gfx::reset_windows();
    gfx::reset_gfx();
    memory::chunk("_pimlo_");
    memory::delchk("objects");
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_make_surfaces)->Arg(2000)->Arg(20000);

}  // namespace

int main(int argc, char** argv) {
  bench::times_t t = bench::run_all(argc, argv);
  // Times per surface: each run's time over its count.
  double small = bench::time_of(t, "BM_make_surfaces/2000") / 2000;
  double large = bench::time_of(t, "BM_make_surfaces/20000") / 20000;
  if (small > 0 && large > 0) {
    std::printf("time per surface, 2000: %.3f us, 20000: %.3f us\n", small / 1000, large / 1000);
    std::printf("per surface at 20000 over at 2000: %.3f (target: at most 1.5)\n", large / small);
  }
  benchmark::Shutdown();
  return 0;
}
