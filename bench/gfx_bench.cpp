// Presenting: a 320 x 180 and a 1920 x 1080 screen converted through the
// display map and the palette into texture rows (what a frame's upload does,
// minus the driver's lock), beside a plain 256-entry table lookup over the
// same bytes into a flat buffer, in one run. The ratios printed at the end
// come from the two loops timed in turn.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/window.h"
#include "pimlo/gfx/present.h"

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

// The two loops timed in turn, many short rounds each, keeping each one's
// best round: other work on the machine only ever adds time, and alternating
// exposes both loops to the same conditions.
double interleaved_ratio(uint32_t w, uint32_t h) {
  frame_t f(w, h);
  using clock = std::chrono::steady_clock;
  double best_present = 1e30, best_plain = 1e30;
  const int reps = int(std::max<uint32_t>(1, 2000000 / (w * h)));
  for (int round = 0; round < 300; ++round) {
    auto t0 = clock::now();
    for (int i = 0; i < reps; ++i) {
      uint32_t table[256];
      gfx::_present_table(f.disp_pal, -1, table);
      gfx::_present_pixels(f.src.data(), f.w, f.h, table, reinterpret_cast<uint8_t*>(f.dst.data()), int(f.w * 4));
      benchmark::ClobberMemory();
    }
    auto t1 = clock::now();
    for (int i = 0; i < reps; ++i) {
      plain_lookup(f.src.data(), f.dst.data(), f.src.size(), gfx::__plt);
      benchmark::ClobberMemory();
    }
    auto t2 = clock::now();
    best_present = std::min(best_present, std::chrono::duration<double>(t1 - t0).count());
    best_plain = std::min(best_plain, std::chrono::duration<double>(t2 - t1).count());
  }
  return best_present / best_plain;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (auto [w, h] : {std::pair<uint32_t, uint32_t>{320, 180}, {1920, 1080}})
    std::printf("present %ux%u over plain lookup: %.2fx (target: at most 1.25x)\n", w, h, interleaved_ratio(w, h));
  benchmark::Shutdown();
  return 0;
}
