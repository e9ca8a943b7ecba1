// Graphics started with SDL's offscreen video, for tests that make windows:
// engine memory and graphics as start-up leaves them, log lines captured,
// the engine clock virtual (a first window's splash takes no wall time) and
// the GL driver kept loaded while windows come and go; and the check that
// ties the mouse mapping to a picture of the window.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pimlo/base/quit.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/splash.h"
#include "pimlo/gfx/text.h"
#include "pimlo/gfx/window.h"
#include "pimlo/input/input.h"
#include "testutil.h"

namespace windowtest {

struct WindowFixture : ::testing::Test {
  testutil::capture_t cap;
  testutil::virtual_clock_t clock;
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    testutil::keep_gl_loaded();
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    testutil::fresh_engine_memory();
    pimlo::gfx::init_text();
    pimlo::gfx::init_gfx();
    pimlo::gfx::init_windows();
    pimlo::input::reset_input();
  }
  void TearDown() override {
    testutil::pin_loaded_libraries();
    pimlo::gfx::shutdown_windows();
    pimlo::gfx::shutdown_gfx();
    pimlo::gfx::shutdown_text();
    testutil::clear_engine_memory();
    pimlo::input::reset_input();
  }
};

// Compares the mouse mapping with a picture of the current window: `shot`
// holds its W x H pixels as 0xRRGGBB, black in the margin, every other
// colour's red the index of the screen pixel shown (the screen w x h, each
// pixel its own index). Every window pixel that shows a screen pixel must
// map to it, and none of the margin strictly inside the screen. At an
// integer scale every pixel is compared; at a real one only those inside a
// block (both neighbours show the same pixel), as the cursor's corner and
// the pixel's centre, which the picture samples, can fall on either side of
// a block's edge. Returns the number of picture pixels compared.
inline int expect_mouse_on(const std::vector<uint32_t>& shot, int W, int H, int w, int h, bool exact,
                           const std::string& label) {
  auto shown = [&](int x, int y) -> int {
    if (x < 0 || y < 0 || x >= W || y >= H) return -2;
    uint32_t px = shot[size_t(y) * W + x] & 0xFFFFFF;
    return px == 0 ? -1 : int(px >> 16);
  };
  int inside = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      int v = shown(x, y);
      auto same = [&](int nx, int ny) { return shown(nx, ny) == v || shown(nx, ny) == -2; };
      if (!exact && !(same(x - 1, y) && same(x + 1, y) && same(x, y - 1) && same(x, y + 1))) continue;
      int32_t mx = -99, my = -99;
      bool mapped = pimlo::input::_mouse_to_screen(x, y, &mx, &my);
      if (v >= 0) {
        ++inside;
        EXPECT_TRUE(mapped) << label << " at " << x << "," << y;
        EXPECT_EQ(mx, v % w) << label << " at " << x << "," << y;
        EXPECT_EQ(my, v / w) << label << " at " << x << "," << y;
      } else if (mapped) {
        EXPECT_FALSE(mx >= 1 && mx < w && my >= 1 && my < h) << label << " margin at " << x << "," << y;
      }
    }
  }
  return inside;
}

// A palette whose colour i has red i and is never black.
inline std::vector<uint32_t> index_palette() {
  std::vector<uint32_t> plt;
  for (uint32_t i = 0; i < 256; ++i) plt.push_back(i << 16 | (255 - i) << 8 | 0x80);
  return plt;
}

}  // namespace windowtest
