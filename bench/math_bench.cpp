// The polynomial cosine against the C library's, and a generator draw against
// the standard Mersenne twister, timed side by side in the same run; the
// counter "ratio" is our time over the baseline's (below 1 is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>

#include "pimlo/base/math.h"

namespace {

using steady = std::chrono::steady_clock;
constexpr int batch = 4096;

template <typename Ours, typename Base>
void side_by_side(benchmark::State& state, Ours ours, Base base) {
  double t_ours = 0, t_base = 0;
  for (auto _ : state) {
    auto t0 = steady::now();
    for (int i = 0; i < batch; i++) benchmark::DoNotOptimize(ours(i));
    auto t1 = steady::now();
    for (int i = 0; i < batch; i++) benchmark::DoNotOptimize(base(i));
    auto t2 = steady::now();
    t_ours += std::chrono::duration<double>(t1 - t0).count();
    t_base += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = t_base > 0 ? t_ours / t_base : 0;
  state.counters["ns_ours"] = t_ours * 1e9 / (static_cast<double>(state.iterations()) * batch);
  state.counters["ns_base"] = t_base * 1e9 / (static_cast<double>(state.iterations()) * batch);
}

void cos_vs_libm(benchmark::State& state) {
  side_by_side(
      state, [](int i) { return pimlo::math::cos(i * 0.0013); },
      [](int i) { return std::cos(i * 0.0013 * 6.283185307179586); });
}
BENCHMARK(cos_vs_libm);

void rnd_vs_mt19937(benchmark::State& state) {
  pimlo::math::srand(1);
  std::mt19937 mt(1);
  side_by_side(
      state, [](int) { return pimlo::math::rnd(); }, [&mt](int) { return static_cast<uint32_t>(mt()); });
}
BENCHMARK(rnd_vs_mt19937);

}  // namespace

BENCHMARK_MAIN();
