// Single-byte reads and writes through peek and poke on the current chunk,
// beside the same read-modify-write loop over a plain array, in one run. The
// plain loop is kept scalar: it stands for byte-at-a-time access, which is
// what the engine functions offer, not for a vectorised block operation.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "pimlo/memory.h"
#include "pimlo/state.h"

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

// Keeps each run's time per iteration so the ratio can be printed at the end.
struct ratio_reporter_t : benchmark::ConsoleReporter {
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter_t reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto e = reporter.times.find("BM_engine_peek_poke"), p = reporter.times.find("BM_plain_array");
  if (e != reporter.times.end() && p != reporter.times.end() && p->second > 0)
    std::printf("peek/poke over plain array: %.2fx (target: at most 4x)\n", e->second / p->second);
  benchmark::Shutdown();
  return 0;
}
