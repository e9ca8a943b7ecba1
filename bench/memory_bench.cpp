// Single-byte reads and writes through peek and poke on the current chunk,
// beside the same read-modify-write loop over a plain array, in one run. The
// plain loop is kept scalar: it stands for byte-at-a-time access, which is
// what the engine functions offer, not for a vectorised block operation.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "pimlo/gfx/state.h"
#include "pimlo/memory/memory.h"
#include "bench_util.h"

using namespace pimlo;

namespace {

constexpr uint32_t bytes = 64 * 1024;

void setup_chunk() {
  if (__state && __state->chunk) return;
  state::newstate();
  memory::newchk(bytes, "bench");
  memory::wipe(0);
}

void BM_engine_peek_poke(benchmark::State& st) {
  setup_chunk();
  for (auto _ : st) {
    for (uint32_t i = 0; i < bytes; ++i) memory::poke(i, uint8_t(memory::peek(i) + i));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * bytes);
}
BENCHMARK(BM_engine_peek_poke);

__attribute__((noinline, optimize("no-tree-vectorize"))) void plain_loop(uint8_t* a, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) a[i] = uint8_t(a[i] + i);
}

void BM_plain_array(benchmark::State& st) {
  std::vector<uint8_t> a(bytes, 0);
  for (auto _ : st) {
    plain_loop(a.data(), bytes);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * bytes);
}
BENCHMARK(BM_plain_array);

}  // namespace

int main(int argc, char** argv) {
  bench::times_t t = bench::run_all(argc, argv);
  bench::print_ratio(t, "peek/poke over plain array", "BM_engine_peek_poke", "BM_plain_array", "at most 4");
  benchmark::Shutdown();
  return 0;
}
