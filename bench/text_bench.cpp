// Text: a frame of 2,000 short print calls with the default font on a
// 320 x 180 screen, made from Lua through the script API and from C++, beside
// two plain loops over the same glyphs in the same run: one blitting their
// 1-bit bitmaps (a bit test per pixel), one writing rows of byte masks made
// beforehand (masked 8-byte words), both with bounds tests only at the
// screen's edges. Printed at the end: the time per frame and per glyph, and
// each time per glyph against the plain loops'.
// The engine headers come first: the benchmark library defines an assert macro.
#include "pimlo/gfx/state.h"
#include "pimlo/memory/memory.h"
#include "pimlo/gfx/drawing.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/text.h"
#include "pimlo/lua/lua.h"
#include "pimlo/lua/lua_lib.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

using namespace pimlo;

constexpr int calls = 2000;

struct scene_t {
  std::vector<std::string> text;
  std::vector<std::u16string> wide;
  std::vector<int32_t> x, y;
  int64_t glyphs = 0;  // characters that have a glyph (blanks have none)
};

// Graphics started once, with the screen and the lines of text: a word and a
// number, some of them cut by the screen's edges.
const scene_t& setup() {
  static scene_t scene;
  static bool made = false;
  if (made) return scene;
  made = true;
  memory::_clear_all();
  state::_clear_all();
  state::newstate();
  memory::newchk(1, "_pimlo_");
  gfx::init_text();
  gfx::init_gfx();
  gfx::newsrf(320, 180, "screen", -1);
  gfx::target("screen");
  const char* words[] = {"score", "HP", "lives", "x", "Level", "time", "gold", "ammo"};
  uint32_t r = 12345;
  auto next = [&r] {
    r = r * 1664525u + 1013904223u;
    return r >> 8;
  };
  for (int i = 0; i < calls; ++i) {
    std::string s = std::string(words[next() % 8]) + " " + std::to_string(next() % 10000);
    scene.text.push_back(s);
    scene.wide.push_back(std::u16string(s.begin(), s.end()));
    scene.x.push_back(int32_t(next() % 340) - 20);
    scene.y.push_back(int32_t(next() % 190) - 10);
    for (char c : s) scene.glyphs += c != ' ';
  }
  return scene;
}

// The baseline: every glyph's bits from the default font, blitted with one
// bit test per pixel, and a bounds test per pixel only for the glyphs that
// cross the screen's edge. No lookup, no culling, no draw state.
void BM_blit_plain(benchmark::State& st) {
  const scene_t& sc = setup();
  const gfx::font_t* f = gfx::__default_font;
  gfx::surface_t* dst = gfx::_getsrf("screen");
  for (auto _ : st) {
    uint8_t* px = *dst->px;
    const uint8_t* bits = *f->bitmap;
    for (int i = 0; i < calls; ++i) {
      int32_t pen = sc.x[i];
      for (char c : sc.text[i]) {
        const gfx::glyph_t& g = f->glyphs[uint8_t(c)];
        int32_t top = sc.y[i];
        if (c != ' ') {
          const uint8_t* b = bits + g.off;
          uint32_t n = 0;
          if (pen >= 0 && pen + g.w <= 320 && top >= 0 && top + g.h <= 180) {
            for (int32_t row = 0; row < g.h; ++row) {
              uint8_t* line = px + (top + row) * 320 + pen;
              for (int32_t col = 0; col < g.w; ++col, ++n)
                if ((b[n >> 3] >> (n & 7)) & 1) line[col] = 7;
            }
          } else {
            for (int32_t row = 0; row < g.h; ++row) {
              int32_t y = top + row;
              for (int32_t col = 0; col < g.w; ++col, ++n) {
                int32_t x = pen + col;
                if (((b[n >> 3] >> (n & 7)) & 1) && x >= 0 && x < 320 && y >= 0 && y < 180) px[y * 320 + x] = 7;
              }
            }
          }
        }
        pen += 6;
      }
    }
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * sc.glyphs);
}

// The tighter baseline: each glyph's rows as 8-byte masks made beforehand
// (the default font is 5 wide), written as masked words where the glyph lies
// inside the screen, byte by byte at its edges. No lookup beyond a table,
// no culling, no draw state.
void BM_blit_rows(benchmark::State& st) {
  const scene_t& sc = setup();
  const gfx::font_t* f = gfx::__default_font;
  gfx::surface_t* dst = gfx::_getsrf("screen");
  static std::vector<uint64_t> masks[256];
  for (unsigned c = 0; c < 256; ++c) {
    if (!f->has[c]) continue;
    const gfx::glyph_t& g = f->glyphs[c];
    const uint8_t* b = *f->bitmap + g.off;
    masks[c].assign(g.h, 0);
    for (uint32_t n = 0, r = 0; r < g.h; ++r)
      for (uint32_t col = 0; col < g.w; ++col, ++n)
        if ((b[n >> 3] >> (n & 7)) & 1) masks[c][r] |= uint64_t(0xFF) << (8 * col);
  }
  const uint64_t colour8 = 0x0707070707070707ull;
  for (auto _ : st) {
    uint8_t* px = *dst->px;
    for (int i = 0; i < calls; ++i) {
      int32_t pen = sc.x[i];
      const int32_t top = sc.y[i];
      for (char c : sc.text[i]) {
        const uint8_t u = uint8_t(c);
        if (c != ' ') {
          const std::vector<uint64_t>& m = masks[u];
          const int32_t h = int32_t(m.size());
          if (pen >= 0 && pen + 8 <= 320 && top >= 0 && top + h <= 180) {
            uint8_t* line = px + top * 320 + pen;
            for (int32_t row = 0; row < h; ++row, line += 320) {
              uint64_t old;
              std::memcpy(&old, line, 8);
              old ^= (old ^ colour8) & m[row];
              std::memcpy(line, &old, 8);
            }
          } else {
            for (int32_t row = 0; row < h; ++row) {
              const int32_t y = top + row;
              if (y < 0 || y >= 180) continue;
              for (int32_t col = 0; col < 8; ++col) {
                const int32_t x = pen + col;
                if (x >= 0 && x < 320 && ((m[row] >> (8 * col)) & 0xFF)) px[y * 320 + x] = 7;
              }
            }
          }
        }
        pen += 6;
      }
    }
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * sc.glyphs);
}

void BM_print_engine(benchmark::State& st) {
  const scene_t& sc = setup();
  gfx::color(7, 0);
  for (auto _ : st) {
    for (int i = 0; i < calls; ++i) benchmark::DoNotOptimize(gfx::print(sc.wide[i], sc.x[i], sc.y[i]));
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * sc.glyphs);
}

void BM_print_lua(benchmark::State& st) {
  const scene_t& sc = setup();
  gfx::color(7, 0);
  lua::init_lua();
  lua_State* L = lua::state();
  // The texts and positions live in Lua tables, as a game keeps them.
  std::string code = "local s, x, y = {}, {}, {}\n";
  for (int i = 0; i < calls; ++i) {
    std::string k = std::to_string(i + 1);
    code += "s[" + k + "]=\"" + sc.text[i] + "\" x[" + k + "]=" + std::to_string(sc.x[i]) + " y[" + k +
            "]=" + std::to_string(sc.y[i]) + "\n";
  }
  code += "return function() for i = 1, " + std::to_string(calls) + " do print(s[i], x[i], y[i]) end end";
  if (luaL_loadbuffer(L, code.data(), code.size(), "scene") != 0) {
    st.SkipWithError(lua_tostring(L, -1));
    return;
  }
  lua_call(L, 0, 1);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_call(L, 0, 0);
    benchmark::ClobberMemory();
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  st.SetItemsProcessed(st.iterations() * sc.glyphs);
}

BENCHMARK(BM_blit_plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_blit_rows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_print_engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_print_lua)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  bench::times_t t = bench::run_all(argc, argv);
  double glyphs = double(setup().glyphs);
  double plain = bench::time_of(t, "BM_blit_plain"), engine = bench::time_of(t, "BM_print_engine"),
         lua = bench::time_of(t, "BM_print_lua");
  if (plain > 0 && engine > 0 && lua > 0) {
    std::printf("%d prints per frame, %.0f glyphs: Lua %.1f us per frame, C++ %.1f us, plain blit %.1f us\n", calls,
                glyphs, lua, engine, plain);
    std::printf("per glyph: Lua %.1f ns, C++ %.1f ns, plain blit %.1f ns\n", lua * 1e3 / glyphs,
                engine * 1e3 / glyphs, plain * 1e3 / glyphs);
  }
  const double rows = bench::time_of(t, "BM_blit_rows");
  if (rows > 0) std::printf("per glyph: masked-row blit %.1f ns (target for print from C++: at most 20 ns)\n", rows * 1e3 / glyphs);
  bench::print_ratio(t, "print from C++ / plain masked-row blit, per glyph", "BM_print_engine", "BM_blit_rows",
                     "at most 1.3");
  bench::print_ratio(t, "print from Lua / plain masked-row blit, per glyph", "BM_print_lua", "BM_blit_rows",
                     "none, the script call's share shown");
  bench::print_ratio(t, "print from C++ / plain 1-bit blit, per glyph", "BM_print_engine", "BM_blit_plain",
                     "at most 1.5");
  bench::print_ratio(t, "print from Lua / plain 1-bit blit, per glyph", "BM_print_lua", "BM_blit_plain",
                     "at most 1.5");
  lua::shutdown_lua();
  benchmark::Shutdown();
  return 0;
}
