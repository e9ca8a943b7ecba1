// Presenting: a 320 x 180 and a 1920 x 1080 screen converted through the
// display map and the palette into texture rows (what a frame's upload does,
// minus the driver's lock), beside a plain 256-entry table lookup over the
// same bytes into a flat buffer, in one run. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "pimlo/gfx.h"

using namespace pimlo;

namespace {

struct frame_t {
  uint32_t w, h;
  std::vector<uint8_t> src;
  std::vector<uint32_t> dst;
  uint8_t disp_pal[256];
  frame_t(uint32_t w_, uint32_t h_) : w(w_), h(h_), src(size_t(w_) * h_), dst(size_t(w_) * h_) {
    uint32_t x = 12345;
    for (auto& b : src) {
      x = x * 1103515245u + 12345u;
      b = uint8_t(x >> 16);
    }
    for (int i = 0; i < 256; ++i) disp_pal[i] = uint8_t(255 - i);
    for (int i = 0; i < 256; ++i) gfx::__plt[i] = 0xFF000000u | uint32_t(i) * 0x010203u;
    gfx::__pltlen = 256;
  }
};

void BM_present(benchmark::State& st) {
  frame_t f(uint32_t(st.range(0)), uint32_t(st.range(1)));
  for (auto _ : st) {
    uint32_t table[256];
    gfx::_present_table(f.disp_pal, -1, table);
    gfx::_present_pixels(f.src.data(), f.w, f.h, table, reinterpret_cast<uint8_t*>(f.dst.data()), int(f.w * 4));
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * f.w * f.h);
}
BENCHMARK(BM_present)->Args({320, 180})->Args({1920, 1080});

__attribute__((noinline)) void plain_lookup(const uint8_t* src, uint32_t* dst, size_t n, const uint32_t* table) {
  for (size_t i = 0; i < n; ++i) dst[i] = table[src[i]];
}

void BM_plain_lookup(benchmark::State& st) {
  frame_t f(uint32_t(st.range(0)), uint32_t(st.range(1)));
  for (auto _ : st) {
    plain_lookup(f.src.data(), f.dst.data(), f.src.size(), gfx::__plt);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * f.w * f.h);
}
BENCHMARK(BM_plain_lookup)->Args({320, 180})->Args({1920, 1080});

// Keeps each run's time per iteration so the ratios can be printed at the end.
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
  for (const char* size : {"320/180", "1920/1080"}) {
    auto e = reporter.times.find(std::string("BM_present/") + size);
    auto p = reporter.times.find(std::string("BM_plain_lookup/") + size);
    if (e != reporter.times.end() && p != reporter.times.end() && p->second > 0)
      std::printf("present %s over plain lookup: %.2fx (target: at most 1.25x)\n", size, e->second / p->second);
  }
  benchmark::Shutdown();
  return 0;
}
