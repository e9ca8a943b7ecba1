// Drawing against plain loops over the same bytes: cls and a full-screen
// rectfill beside memset at 320 x 180 and 1920 x 1080; 10,000 16 x 16
// sprites with a transparent colour per frame on a 320 x 180 screen, beside
// a plain copy loop with the same transparency test; and the same sprite
// scene driven from Lua through the script API. Ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pimlo/gfx/state.h"
#include "pimlo/memory/memory.h"
#include "pimlo/gfx/drawing.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/sprite.h"
#include "pimlo/lua/lua.h"

#include "bench_util.h"

namespace {

using namespace pimlo;

// Times the engine's drawing calls and plain loops on the same surfaces, then prints one over the
// other. Each benchmark first calls setup, which builds the surfaces and sprite positions on the
// first call and hands back the same scene later. The engine's draw state outlives a benchmark, so
// each one that draws through it picks its target before its timed loop. Results pass through
// ratio_reporter_t into __ns, in nanoseconds, where main reads them by name once all runs are
// over.
constexpr int sprites = 10000;
std::map<std::string, double> __ns;  // time per iteration of each benchmark

struct scene_t {
  std::vector<int32_t> x, y;
  std::vector<uint32_t> n;
};

// Graphics started once, with the two screens and a 128 x 128 sheet of
// 16 x 16 cells in which about one pixel in four is colour 0 (transparent).
const scene_t& setup() {
  static scene_t scene;
  static bool made = false;
  if (made) return scene;
  made = true;
  bench::start_graphics();
  gfx::newsrf(320, 180, "small", -1);
  gfx::newsrf(1920, 1080, "large", -1);
  gfx::newsrf(128, 128, "sheet", -1);
  // The fixed seed gives the same sheet and positions in every run, so figures can be compared.
  uint32_t r = 12345;
  auto next = [&r] {
    r = r * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after a few steps (the lowest two after four), which
    // would show in next() % 4; the shift drops them.
    return r >> 8;
  };
  uint8_t* px = *gfx::_getsrf("sheet")->px;
  for (int i = 0; i < 128 * 128; ++i) px[i] = next() % 4 == 0 ? 0 : uint8_t(1 + next() % 31);
  gfx::spritesheet("sheet");
  gfx::sprgrid(16, 16);
  for (int i = 0; i < sprites; ++i) {
    // Gives -16 to 319: at -16 the sprite lies wholly off the left edge, at 319 one column shows.
    // The cast comes before the subtraction, which would wrap in unsigned arithmetic.
    scene.x.push_back(int32_t(next() % 336) - 16);  // some cut by the edges
    scene.y.push_back(int32_t(next() % 196) - 16);
    // The sheet holds 8 x 8 cells, so numbers run from 0 to 63.
    scene.n.push_back(next() % 64);
  }
  return scene;
}

void BM_memset(benchmark::State& st, const char* name) {
  setup();
  gfx::surface_t* s = gfx::_getsrf(name);
  uint8_t c = 0;
  for (auto _ : st) {
    std::memset(*s->px, ++c, size_t(s->w) * s->h);
    // Makes the compiler assume the pixels are read, so it can't drop the writes as dead.
    benchmark::ClobberMemory();
  }
}

void BM_cls(benchmark::State& st, const char* name) {
  setup();
  gfx::target(name);
  uint8_t c = 0;
  for (auto _ : st) {
    gfx::cls(++c);
    benchmark::ClobberMemory();
  }
}

void BM_rectfill(benchmark::State& st, const char* name) {
  setup();
  gfx::target(name);
  gfx::fillp(0, false);
  uint8_t c = 0;
  for (auto _ : st) {
    gfx::color(++c, 0);
    // The corners are those of the large screen; on the small one the same call also relies on
    // rectfill cutting the rectangle to the target.
    gfx::rectfill(0, 0, 1919, 1079);
    benchmark::ClobberMemory();
  }
}

// The baseline: each sprite copied by a plain loop with the clip and the
// transparent-colour test, nothing else.
void BM_sprites_plain(benchmark::State& st) {
  const scene_t& sc = setup();
  gfx::surface_t* dst = gfx::_getsrf("small");
  gfx::surface_t* src = gfx::_getsrf("sheet");
  for (auto _ : st) {
    uint8_t* d = *dst->px;
    const uint8_t* s = *src->px;
    for (int i = 0; i < sprites; ++i) {
      // Cell number to sheet pixel, eight cells a row: n = 13 gives column 5, row 1, so sx = 80
      // and sy = 16.
      int sx = int(sc.n[i] % 8) * 16, sy = int(sc.n[i] / 8) * 16;
      for (int l = 0; l < 16; ++l) {
        int y = sc.y[i] + l;
        if (y < 0 || y >= 180) continue;
        const uint8_t* srow = s + (sy + l) * 128 + sx;
        uint8_t* drow = d + y * 320;
        for (int k = 0; k < 16; ++k) {
          int x = sc.x[i] + k;
          if (x >= 0 && x < 320 && srow[k] != 0) drow[x] = srow[k];
        }
      }
    }
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * sprites);
}

void BM_sprites_engine(benchmark::State& st) {
  const scene_t& sc = setup();
  gfx::target("small");
  // The palette and sprite pattern calls stay outside the timed loop, so only spr is measured.
  gfx::pal();
  gfx::sfillp();
  for (auto _ : st) {
    for (int i = 0; i < sprites; ++i) gfx::spr(sc.n[i], sc.x[i], sc.y[i]);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * sprites);
}

void BM_sprites_lua(benchmark::State& st) {
  const scene_t& sc = setup();
  gfx::target("small");
  gfx::pal();
  lua::init_lua();
  lua_State* L = lua::state();
  // The positions live in Lua tables, as a game keeps them.
  std::string code = "local n, x, y = {}, {}, {}\n";
  for (int i = 0; i < sprites; ++i) {
    // Lua tables count from 1, hence i + 1; each sprite becomes one line of three assignments.
    code += "n[" + std::to_string(i + 1) + "]=" + std::to_string(sc.n[i]) + " x[" + std::to_string(i + 1) +
            "]=" + std::to_string(sc.x[i]) + " y[" + std::to_string(i + 1) + "]=" + std::to_string(sc.y[i]) + "\n";
  }
  // The chunk returns a function that holds the three tables as upvalues, so filling them is not
  // part of the time.
  code += "return function() for i = 1, " + std::to_string(sprites) + " do spr(n[i], x[i], y[i]) end end";
  // This only compiles the text; on failure the message is on top of the stack.
  if (luaL_loadbuffer(L, code.data(), code.size(), "scene") != 0) {
    st.SkipWithError(lua_tostring(L, -1));
    return;
  }
  // Runs the chunk once, leaving the drawing function on the stack for luaL_ref to take off and
  // keep in the registry.
  lua_call(L, 0, 1);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : st) {
    // lua_call removes the function it calls, so it is pushed again for each pass.
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_call(L, 0, 0);
    benchmark::ClobberMemory();
  }
  // Frees the registry slot, so the function and its tables can be collected.
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  st.SetItemsProcessed(st.iterations() * sprites);
}

// The second argument becomes the name's suffix, as in "BM_memset/320x180", and main builds its
// lookup keys the same way.
BENCHMARK_CAPTURE(BM_memset, 320x180, "small");
BENCHMARK_CAPTURE(BM_cls, 320x180, "small");
BENCHMARK_CAPTURE(BM_rectfill, 320x180, "small");
BENCHMARK_CAPTURE(BM_memset, 1920x1080, "large")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_cls, 1920x1080, "large")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_rectfill, 1920x1080, "large")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sprites_plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sprites_engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sprites_lua)->Unit(benchmark::kMicrosecond);

// Prints as the console reporter does and also stores each time in __ns, brought to one unit.
class ratio_reporter_t : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The adjusted time is in the benchmark's own unit, so 250 in microseconds is stored as
    // 250,000. Without this, entries with different units could not be divided.
    for (const Run& r : runs) __ns[r.benchmark_name()] = r.GetAdjustedRealTime() * unit_ns(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  static double unit_ns(benchmark::TimeUnit u) {
    switch (u) {
      case benchmark::kMicrosecond: return 1e3;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kSecond: return 1e9;
      default: return 1.0;
    }
  }
};

// Uses find because operator[] would add an empty entry; 0 means the benchmark did not run.
double ns(const std::string& name) {
  auto it = __ns.find(name);
  return it == __ns.end() ? 0.0 : it->second;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter_t reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* size : {"320x180", "1920x1080"}) {
    double base = ns(std::string("BM_memset/") + size);
    // Without memset's time, as when a filter left it out, there is nothing to divide by.
    if (base <= 0) continue;
    std::printf("%s: cls / memset %.3f, rectfill / memset %.3f (target: at most 1.5)\n", size,
                ns(std::string("BM_cls/") + size) / base, ns(std::string("BM_rectfill/") + size) / base);
  }
  double plain = ns("BM_sprites_plain"), engine = ns("BM_sprites_engine"), lua = ns("BM_sprites_lua");
  if (plain > 0 && engine > 0) {
    // Sprites per nanosecond times 1e6 gives sprites per millisecond: 10,000 in 50,000 ns is
    // 200,000.
    std::printf("16x16 sprites per ms: plain loop %.0f, spr %.0f (spr / plain time %.3f)\n", sprites / plain * 1e6,
                sprites / engine * 1e6, engine / plain);
  }
  if (engine > 0 && lua > 0) {
    // The base here is spr called from C++, so the ratio shows what the Lua loop and call add.
    std::printf("16x16 sprites per ms from Lua: %.0f (Lua / C++ time %.3f)\n", sprites / lua * 1e6, lua / engine);
  }
  lua::shutdown_lua();
  benchmark::Shutdown();
  return 0;
}
