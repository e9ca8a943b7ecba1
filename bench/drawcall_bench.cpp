// The hot drawing calls against what the machine can do with the same work:
// - spr of an off-screen sprite from Lua beside a bare C call that reads three
//   numbers;
// - 10,000 16 x 16 sprites with colour 0 transparent, from C++, beside a plain
//   SSE2 colour-key row blit of the same sprites;
// - the same sprites with a palette map and a sprite pattern set, beside a
//   scalar loop over one composed table;
// - 100,000 pset from Lua beside the bare call reading three numbers;
// - 10,000 8 x 8 rectfill from Lua beside a bare call that reads five numbers
//   and fills the same bytes with a plain loop.
// Each pair is timed in turn over many short rounds, keeping each one's best
// round (other work on the machine only ever adds time), and printed as a
// ratio at the end.
// The engine headers come first: the benchmark library defines an assert macro.
#include "pimlo/gfx/state.h"
#include "pimlo/memory/memory.h"
#include "pimlo/gfx/drawing.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/sprite.h"
#include "pimlo/gfx/present.h"
#include "pimlo/lua/lua.h"

#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_util.h"

using namespace pimlo;

namespace {

constexpr int sprites = 10000;
constexpr int rects = 10000;
constexpr int points = 100000;
constexpr int calls = 100000;
constexpr int W = 320, H = 180;

struct scene_t {
  std::vector<int32_t> x, y;
  std::vector<uint32_t> n;
};

uint32_t __seed = 12345;       // the scene's own generator, the same every run
uint8_t** __screen = nullptr;  // the screen's pixel handle, for the bare calls
uint32_t next() {
  __seed = __seed * 1664525u + 1013904223u;
  return __seed >> 8;
}

// Graphics started once: a 320 x 180 screen and a 128 x 128 sheet of 16 x 16
// cells in which about one pixel in four is colour 0; 10,000 sprite
// positions, most inside the screen and some cut by its edges.
scene_t make_scene() {
  scene_t scene;
  bench::start_graphics();
  gfx::newsrf(W, H, "screen", -1);
  gfx::newsrf(128, 128, "sheet", -1);
  uint8_t* px = *gfx::_getsrf("sheet")->px;
  for (int i = 0; i < 128 * 128; ++i) px[i] = next() % 4 == 0 ? 0 : uint8_t(1 + next() % 31);
  gfx::spritesheet("sheet");
  gfx::sprgrid(16, 16);
  gfx::target("screen");
  __screen = gfx::_getsrf("screen")->px;
  for (int i = 0; i < sprites; ++i) {
    scene.x.push_back(int32_t(next() % (W + 8)) - 12);
    scene.y.push_back(int32_t(next() % (H + 8)) - 12);
    scene.n.push_back(next() % 64);
  }
  return scene;
}
const scene_t& setup() {
  static const scene_t scene = make_scene();
  return scene;
}

// Times a and b in turn, `rounds` times each, and gives best(a) / best(b).
double interleaved(const std::function<void()>& a, const std::function<void()>& b, int rounds, double* best_a,
                   double* best_b) {
  using clock = std::chrono::steady_clock;
  double ta = 1e30, tb = 1e30;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = clock::now();
    a();
    benchmark::ClobberMemory();
    auto t1 = clock::now();
    b();
    benchmark::ClobberMemory();
    auto t2 = clock::now();
    ta = std::min(ta, std::chrono::duration<double, std::nano>(t1 - t0).count());
    tb = std::min(tb, std::chrono::duration<double, std::nano>(t2 - t1).count());
  }
  *best_a = ta;
  *best_b = tb;
  return ta / tb;
}

// --- sprites from C++ --------------------------------------------------------

// The visible part of sprite i on the screen: destination x0..x1, y0..y1 and
// the sheet pixel of its top-left corner.
struct cut_t {
  int x0, x1, y0, y1;
  const uint8_t* src;  // sheet pixel shown at (x0, y0)
};
bool cut(const scene_t& sc, int i, const uint8_t* sheet, cut_t* c) {
  int sx = int(sc.n[i] % 8) * 16, sy = int(sc.n[i] / 8) * 16;
  c->x0 = std::max(sc.x[i], 0);
  c->x1 = std::min(sc.x[i] + 15, W - 1);
  c->y0 = std::max(sc.y[i], 0);
  c->y1 = std::min(sc.y[i] + 15, H - 1);
  if (c->x0 > c->x1 || c->y0 > c->y1) return false;
  c->src = sheet + (sy + c->y0 - sc.y[i]) * 128 + sx + (c->x0 - sc.x[i]);
  return true;
}

// Calls row(dst, src, n) for every visible row of every sprite of the scene.
template <typename row_f>
inline void each_row(const scene_t& sc, row_f row) {
  uint8_t* d = *gfx::_getsrf("screen")->px;
  const uint8_t* s = *gfx::_getsrf("sheet")->px;
  for (int i = 0; i < sprites; ++i) {
    cut_t c;
    if (!cut(sc, i, s, &c)) continue;
    const uint8_t* src = c.src;
    for (int y = c.y0; y <= c.y1; ++y, src += 128) row(d + y * W + c.x0, src, c.x1 - c.x0 + 1);
  }
}

// The plain SSE2 colour-key blit: 16 bytes at a time where the row allows,
// byte by byte for what is left.
void sse2_key_blit(const scene_t& sc) {
  const __m128i key = _mm_setzero_si128();
  each_row(sc, [key](uint8_t* dst, const uint8_t* src, int n) {
    int k = 0;
    for (; k + 16 <= n; k += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
      __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k));
      __m128i m = _mm_cmpeq_epi8(v, key);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_or_si128(_mm_and_si128(m, o), _mm_andnot_si128(m, v)));
    }
    for (; k < n; ++k)
      if (src[k] != 0) dst[k] = src[k];
  });
}

// The scalar loop over one composed table: entry s holds the byte to write
// and, in its high byte, the mask of the old byte to keep (transparency).
uint16_t __composed[256];
void composed_table_blit(const scene_t& sc) {
  each_row(sc, [](uint8_t* dst, const uint8_t* src, int n) {
    for (int k = 0; k < n; ++k) {
      uint16_t e = __composed[src[k]];
      dst[k] = uint8_t(e) | (dst[k] & uint8_t(e >> 8));
    }
  });
}

void engine_sprites(const scene_t& sc) {
  for (int i = 0; i < sprites; ++i) gfx::spr(sc.n[i], sc.x[i], sc.y[i]);
}

// --- calls from Lua ----------------------------------------------------------

double __sink = 0;  // keeps the bare calls' reads alive

// The bare calls: the classic C API and nothing else.
int bare3(lua_State* L) {
  __sink += lua_tonumber(L, 1) + lua_tonumber(L, 2) + lua_tonumber(L, 3);
  return 0;
}

// Five numbers read and the rectangle they name filled byte by byte; the
// rectangles of the scene all lie inside the screen.
__attribute__((optimize("no-tree-loop-distribute-patterns"))) int bare_fill5(lua_State* L) {
  int x0 = int(lua_tonumber(L, 1)), y0 = int(lua_tonumber(L, 2));
  int x1 = int(lua_tonumber(L, 3)), y1 = int(lua_tonumber(L, 4));
  uint8_t c = uint8_t(int(lua_tonumber(L, 5)));
  uint8_t* d = *__screen;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, W - 1);
  y1 = std::min(y1, H - 1);
  for (int y = y0; y <= y1; ++y) {
    uint8_t* row = d + y * W;
    for (int x = x0; x <= x1; ++x) row[x] = c;
  }
  return 0;
}

lua_State* script() {
  static bool made = false;
  if (!made) {
    lua::init_lua();
    lua_register(lua::state(), "bare3", bare3);
    lua_register(lua::state(), "bare_fill5", bare_fill5);
    made = true;
  }
  return lua::state();
}

// A Lua function built from `code` (which returns it), called once per run.
struct lua_loop_t {
  int ref = LUA_NOREF;
  explicit lua_loop_t(const std::string& code) {
    lua_State* L = script();
    if (luaL_loadbuffer(L, code.data(), code.size(), "loop") != 0) {
      std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
      lua_pop(L, 1);
      return;
    }
    lua_call(L, 0, 1);
    ref = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  void operator()() const {
    lua_State* L = script();
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_call(L, 0, 0);
  }
};

std::string offscreen_spr(const char* fn) {
  return std::string("local f = ") + fn + " return function() for i = 1, " + std::to_string(calls) +
         " do f(1, i, -40) end end";
}

std::string points_loop(const char* fn) {
  return std::string("local f = ") + fn + " return function() local x, y = 0, 0 for i = 1, " +
         std::to_string(points) +
         " do f(x, y, 7) x = x + 1 if x == 320 then x = 0 y = y + 1 if y == 180 then y = 0 end end end end";
}

// The positions live in Lua tables, as a game keeps them.
std::string rects_loop(const char* fn) {
  std::string code = "local x, y = {}, {}\n";
  for (int i = 0; i < rects; ++i) {
    code += "x[" + std::to_string(i + 1) + "]=" + std::to_string(next() % (W - 8)) + " y[" + std::to_string(i + 1) +
            "]=" + std::to_string(next() % (H - 8)) + "\n";
  }
  code += std::string("local f = ") + fn + " return function() for i = 1, " + std::to_string(rects) +
          " do local a, b = x[i], y[i] f(a, b, a + 7, b + 7, 9) end end";
  return code;
}

// --- Google Benchmark entries, for the absolute figures -----------------------

void BM_sprites_sse2_key_blit(benchmark::State& st) {
  const scene_t& sc = setup();
  for (auto _ : st) {
    sse2_key_blit(sc);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * sprites);
}
void BM_sprites_spr(benchmark::State& st) {
  const scene_t& sc = setup();
  gfx::pal();
  gfx::sfillp();
  for (auto _ : st) {
    engine_sprites(sc);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * sprites);
}
BENCHMARK(BM_sprites_sse2_key_blit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sprites_spr)->Unit(benchmark::kMicrosecond);

void lua_bench(benchmark::State& st, const std::string& code, int n) {
  setup();
  lua_loop_t loop(code);
  for (auto _ : st) loop();
  st.SetItemsProcessed(st.iterations() * n);
}
void BM_lua_bare3(benchmark::State& st) { lua_bench(st, points_loop("bare3"), points); }
void BM_lua_pset(benchmark::State& st) { lua_bench(st, points_loop("pset"), points); }
void BM_lua_spr_offscreen(benchmark::State& st) { lua_bench(st, offscreen_spr("spr"), calls); }
void BM_lua_rectfill(benchmark::State& st) { lua_bench(st, rects_loop("rectfill"), rects); }
BENCHMARK(BM_lua_bare3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lua_pset)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lua_spr_offscreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lua_rectfill)->Unit(benchmark::kMicrosecond);

void print(const char* label, double ratio, double a, double b, int n, const char* target) {
  std::printf("%s: %.3f (%.1f ns against %.1f ns each; target: at most %s)\n", label, ratio, a / n, b / n, target);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const scene_t& sc = setup();
  double a = 0, b = 0, r = 0;

  r = interleaved(lua_loop_t(offscreen_spr("spr")), lua_loop_t(offscreen_spr("bare3")), 40, &a, &b);
  print("spr off screen from Lua / bare call reading three numbers", r, a, b, calls, "1.25");

  gfx::pal();
  gfx::sfillp();
  r = interleaved([&] { engine_sprites(sc); }, [&] { sse2_key_blit(sc); }, 300, &a, &b);
  print("16x16 sprites, colour 0 transparent / SSE2 colour-key blit", r, a, b, sprites, "1.3");

  // A palette map over the sheet's colours, colour 0 transparent, and a
  // sprite pattern on two colours: their set bits draw another colour.
  for (int c = 1; c < 32; ++c) gfx::pal(uint8_t(c), uint8_t(32 + (c * 7) % 32), false);
  gfx::sfillp(5, 0x5A5A, 0x1205);
  gfx::sfillp(9, 0x0F0F, 0x1409);
  const state_t& st = *__state;
  for (int s = 0; s < 256; ++s) {
    uint8_t c = uint8_t(st.sfillp_col[s]);
    __composed[s] = st.palt[c] ? 0xFF00 : st.pal[c];
  }
  r = interleaved([&] { engine_sprites(sc); }, [&] { composed_table_blit(sc); }, 300, &a, &b);
  print("16x16 sprites, palette map and sprite pattern / scalar composed-table loop", r, a, b, sprites, "1.3");
  gfx::pal();
  gfx::sfillp();

  r = interleaved(lua_loop_t(points_loop("pset")), lua_loop_t(points_loop("bare3")), 40, &a, &b);
  print("pset from Lua / bare call reading three numbers", r, a, b, points, "1.6");

  __seed = 777;
  std::string rf = rects_loop("rectfill");
  __seed = 777;
  std::string bf = rects_loop("bare_fill5");
  r = interleaved(lua_loop_t(rf), lua_loop_t(bf), 100, &a, &b);
  print("8x8 rectfill from Lua / bare call reading five numbers and filling", r, a, b, rects, "1.25");

  lua::shutdown_lua();
  benchmark::Shutdown();
  return 0;
}
