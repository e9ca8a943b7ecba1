// The start-up splash on a virtual clock: its four seconds of 16 ms frames
// whatever the game's pacing, what it shows at chosen moments, what it
// leaves behind, a window closed during it with and without a running
// program (the stop then unwinds through it), the game's draw state given
// back on every way out (a stalled frame that skips the wipe among them), a
// game without a default font, and when it plays at all.
// The engine headers come first: the test framework defines an assert macro.
#include "pimlo/gfx/state.h"
#include "pimlo/base/time.h"
#include "pimlo/base/quit.h"
#include "pimlo/gfx/drawing.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/splash.h"
#include "pimlo/gfx/sprite.h"
#include "pimlo/gfx/text.h"
#include "pimlo/gfx/window.h"
#include "pimlo/input/input.h"
#include "pimlo/lua/lua.h"
#include "pimlo/core/events.h"
#include "pimlo/base/time_testing.h"
#include "pimlo/lua/lua_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "script_util.h"
#include "testutil.h"
#include "window_fixture.h"

using namespace pimlo;

namespace {

struct frames_t {
  int count = 0;                                        // sleeps, one a frame
  std::set<uint32_t> lengths;                           // their lengths in ms
  uint32_t last = 0;
  std::map<uint32_t, std::vector<uint8_t>> snapshots;  // by the frame's engine time in ms
  std::set<uint32_t> wanted;
  uint32_t close_at = UINT32_MAX;                       // frame time at which the window is closed
  uint32_t act_at = UINT32_MAX;                         // frame time after which `act` runs
  void (*act)() = nullptr;
} __frames;

void close_window() {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = SDL_GetWindowID(__state->win->sdl_win.get());
  SDL_PushEvent(&e);
}

// After each frame's sleep: the screen of the frame just presented, drawn at
// engine time (now - 16 ms) since the splash restarted the clock.
void on_frame(uint32_t now) {
  ++__frames.count;
  __frames.lengths.insert(now - __frames.last);
  __frames.last = now;
  uint32_t drawn = now - time::__start_time - 16;
  gfx::window_t* win = __state->win;
  if (win && __frames.wanted.count(drawn))
    __frames.snapshots[drawn].assign(*win->screen->px, *win->screen->px + win->screen->w * win->screen->h);
  if (win && drawn == __frames.close_at) close_window();
  if (drawn == __frames.act_at && __frames.act) __frames.act();
}

// One frame's sleep stalls 3.5 s, as under load: the clock passes 4 s before
// the next frame, which is never drawn.
void stall() { testutil::virtual_clock_t::now += 3500; }

void push_quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

// A script run between two frames deletes the game's sprite sheet and font
// ("game" and "mine" below): the draw states lose them, the game's too.
void delete_sheet_and_font() {
  gfx::delsrf("game");
  gfx::delfnt("mine");
}

const uint32_t pico8[16] = {0x000000, 0x1D2B53, 0x7E2553, 0x008751, 0xAB5236, 0x5F574F, 0xC2C3C7, 0xFFF1E8,
                            0xFF004D, 0xFFA300, 0xFFEC27, 0x00E436, 0x29ADFF, 0x83769C, 0xFF77A8, 0xFFCCAA};

struct BootTest : windowtest::WindowFixture {
  void SetUp() override {
    WindowFixture::SetUp();
    __frames = frames_t{};
    __frames.last = testutil::virtual_clock_t::now;
    testutil::virtual_clock_t::on_sleep = on_frame;
    gfx::palette(pico8, 16);
  }
  static std::vector<uint32_t> colours() {
    std::vector<uint32_t> out;
    for (uint32_t c : gfx::palette()) out.push_back(c & 0xFFFFFF);
    return out;
  }
  // The values found in rows [y0, y1) of a snapshot of a w-wide screen.
  static std::set<int> values(const std::vector<uint8_t>& px, int w, int y0, int y1) {
    std::set<int> out;
    for (int i = y0 * w; i < y1 * w && i < int(px.size()); ++i) out.insert(px[i]);
    return out;
  }
};

TEST_F(BootTest, FourSecondsOfFramesAndWhatTheyShow) {
  time::fpslimit(30);
  // Frames drawn at 0.496, 0.576, 1.504, 2.096, 2.208 s and the last one.
  __frames.wanted = {496, 576, 1504, 2096, 2208, 3984};
  uint32_t start = testutil::virtual_clock_t::now;
  ASSERT_TRUE(gfx::newwin("w", 256, 144, 1, "fixed", "intscale", -1, false));
  EXPECT_EQ(testutil::virtual_clock_t::now - start, 4000u);
  EXPECT_EQ(__frames.count, 250);
  EXPECT_EQ(__frames.lengths, std::set<uint32_t>{16});  // the game's 30 frames a second are not used
  ASSERT_EQ(__frames.snapshots.size(), 6u);
  // The words' rows: above every glyph, even swinging.
  const int H = 72, words_top = H - 24, words_end = H - 14;
  auto& s = __frames.snapshots;
  // Before 0.5 s the black band hides the outlines and nothing else is
  // drawn; then the first glyph flies in from the top left, in colour.
  EXPECT_EQ(values(s[496], 256, 0, 144), std::set<int>{0});
  std::set<int> glyphs = values(s[576], 256, 0, 144);
  EXPECT_TRUE(std::any_of(glyphs.begin(), glyphs.end(), [](int v) { return v != 0 && v != 33; }));
  // The words: black before 2 s, colour trunc((T - 2) * 160) after, white
  // from 2.21 s.
  EXPECT_EQ(values(s[1504], 256, words_top, words_end), std::set<int>{0});
  EXPECT_EQ(values(s[2096], 256, words_top, words_end), (std::set<int>{0, 15}));
  EXPECT_EQ(values(s[2208], 256, words_top, words_end), (std::set<int>{0, 33}));
  // The wipe has covered everything by the last frame.
  EXPECT_EQ(values(s[3984], 256, 0, 144), std::set<int>{0});

  // What it leaves behind: the game's palette, no sheet of its own, a fresh
  // clock at 16 ms frames, and the game's draw state as it was (here the
  // engine's own: no camera, identity maps, a solid opaque fill pattern).
  EXPECT_EQ(colours(), std::vector<uint32_t>(pico8, pico8 + 16));
  EXPECT_EQ(gfx::_getsrf("__boot_sheet__"), nullptr);
  EXPECT_TRUE(cap.has("  . Created the 96 x 24 surface '__boot_sheet__'."));
  EXPECT_TRUE(cap.has("  . Deleted surface '__boot_sheet__'."));
  EXPECT_EQ(__state->spritesheet, nullptr);
  EXPECT_EQ(time::t(), 0);
  EXPECT_EQ(time::__frame_time, 16u);
  gfx::window_t* win = gfx::_getwin("w");
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(__state->target, win->screen.get());
  EXPECT_EQ(__state->clip_x1, 255);
  EXPECT_EQ(__state->clip_y1, 143);
  EXPECT_EQ(__state->cam_x, 0);
  EXPECT_EQ(__state->font, gfx::__default_font);
  EXPECT_EQ(__state->fillp, 0x0000);
  EXPECT_TRUE(__state->fillp_opaque);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(__state->pal[i], i);
    EXPECT_EQ(__state->palt[i], i == 0);
  }
  EXPECT_EQ(gfx::wintitle(), "w");
  EXPECT_FALSE(cap.has("  . Window closed before the end of the boot sequence."));
}

// A frame that stalls while the glyphs fly in ends the splash before its
// wipe; the game's first rectfill still draws every pixel in its colour.
TEST_F(BootTest, AStalledFrameLeavesTheGameSolidFills) {
  __frames.act_at = 1200;
  __frames.act = stall;
  ASSERT_TRUE(gfx::newwin("w", 64, 32, 1, "fixed", "intscale", -1, false));
  EXPECT_EQ(__frames.count, 76);  // frames drawn at 0 to 1.2 s, no wipe
  EXPECT_EQ(time::t(), 0);
  gfx::rectfill(0, 0, 63, 31, 7);
  const gfx::surface_t* screen = gfx::_getwin("w")->screen.get();
  std::vector<uint8_t> px(*screen->px, *screen->px + 64 * 32);
  EXPECT_EQ(std::count(px.begin(), px.end(), 7), 64 * 32);
}

// The game's draw state, set before its first window, is the same after it
// whichever way the splash ends; what a script deleted meanwhile stays as
// the engine repaired it.
TEST_F(BootTest, EveryWayOutGivesTheGameItsDrawStateBack) {
  struct case_t {
    const char* name;
    void (*act)();  // after the frame drawn at 0.8 s
    bool program;   // newwin from a running program, which a close stops
    bool deleted;   // the game's sheet and font went meanwhile
    int frames;     // drawn, which tells the way out was taken
  };
  const case_t cases[] = {
      {"ends", nullptr, false, false, 250},
      {"stalls", stall, false, false, 51},
      {"quit", push_quit, false, false, 51},
      {"closed", close_window, false, false, 51},
      {"closed, program stopped", close_window, true, false, 51},
      {"sheet and font deleted", delete_sheet_and_font, false, true, 250},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    gfx::freewindows(true);
    input::reset_input();
    __frames = frames_t{};
    __frames.act_at = 800;
    __frames.act = c.act;
    ASSERT_EQ(gfx::newsrf(16, 8, "game", -1), "game");
    gfx::spritesheet("game");
    ASSERT_EQ(gfx::newfnt(gfx::expfnt(), "mine", -1), "mine");
    gfx::font("mine");
    gfx::camera(3, -4);
    gfx::color(5, 6);
    gfx::pal(7, 8, false);
    gfx::palt(0, false);
    gfx::palt(9, true);
    gfx::fillp(0x1234, true);
    const state_t before = *__state;
    if (c.program) {
      lua::init_lua();
      lua::__running = true;
      testutil::exec("newwin('w', 64, 32, 1)", "main.lua");
      lua::__running = false;
      lua::shutdown_lua();
    } else {
      gfx::newwin("w", 64, 32, 1, "fixed", "intscale", -1, false);
    }
    EXPECT_EQ(__frames.count, c.frames);
    const state_t& after = *__state;
    EXPECT_EQ(after.cam_x, 3);
    EXPECT_EQ(after.cam_y, -4);
    EXPECT_EQ(after.col0, 5);
    EXPECT_EQ(after.col1, 6);
    EXPECT_TRUE(std::equal(after.pal, after.pal + 256, before.pal));
    EXPECT_TRUE(std::equal(after.palt, after.palt + 256, before.palt));
    EXPECT_EQ(after.fillp, 0x1234);
    EXPECT_FALSE(after.fillp_opaque);
    EXPECT_EQ(after.spritesheet, c.deleted ? nullptr : gfx::_getsrf("game"));
    EXPECT_EQ(gfx::spritesheet(), c.deleted ? "" : "game");
    EXPECT_EQ(after.grid_count, 2u);
    EXPECT_EQ(gfx::fnt_name(), c.deleted ? "default" : "mine");
    EXPECT_EQ(colours(), std::vector<uint32_t>(pico8, pico8 + 16));
    EXPECT_EQ(gfx::_getsrf("__boot_sheet__"), nullptr);
    if (!c.deleted) {
      gfx::delsrf("game");
      gfx::delfnt("mine");
    }
    gfx::font();
    gfx::pal();
    gfx::camera();
    gfx::fillp(0, false);
  }
}

TEST_F(BootTest, PlaysOnlyForAWindowMadeWhileNoneExists) {
  ASSERT_TRUE(gfx::newwin("a", 64, 32, 1, "fixed", "intscale", -1, false));
  int after_first = __frames.count;
  EXPECT_EQ(after_first, 250);
  ASSERT_TRUE(gfx::newwin("b", 64, 32, 1, "fixed", "intscale", -1, false));
  EXPECT_EQ(__frames.count, after_first);
  gfx::delwin("a");
  gfx::delwin("b");
  ASSERT_TRUE(gfx::newwin("c", 64, 32, 1, "fixed", "intscale", -1, false));
  EXPECT_EQ(__frames.count, after_first + 250);
}

TEST_F(BootTest, AGameWithoutDefaultFontStillGetsItsWindow) {
  gfx::delfnt("default");
  ASSERT_EQ(gfx::__default_font, nullptr);
  cap.lines.clear();
  EXPECT_TRUE(gfx::newwin("w", 64, 32, 1, "fixed", "intscale", -1, false));
  EXPECT_EQ(__frames.count, 250);
  for (const auto& line : cap.lines) EXPECT_NE(line.rfind("ERR", 0), 0u) << line;
  EXPECT_EQ(colours(), std::vector<uint32_t>(pico8, pico8 + 16));
}

TEST_F(BootTest, AWindowClosedDuringTheSplashEndsIt) {
  __frames.close_at = 800;
  EXPECT_FALSE(gfx::newwin("w", 64, 32, 1, "fixed", "intscale", -1, false));
  EXPECT_EQ(__frames.count, 51);  // frames at 0 to 0.8 s, then the pump closes the window
  EXPECT_TRUE(cap.has("  . Window closed before the end of the boot sequence."));
  EXPECT_EQ(gfx::_getwin("w"), nullptr);
  EXPECT_TRUE(input::quitting());
  EXPECT_EQ(colours(), std::vector<uint32_t>(pico8, pico8 + 16));
  EXPECT_EQ(gfx::_getsrf("__boot_sheet__"), nullptr);
  EXPECT_EQ(time::t(), 0);
}

TEST_F(BootTest, AStopUnwindingThroughTheSplashStillPutsEverythingBack) {
  lua::init_lua();
  lua::__running = true;
  // A program's newwin: closing the window stops the program, which ends
  // the script call from inside the splash.
  __frames.close_at = 800;
  time::fpslimit(30);
  testutil::exec("newwin('w', 64, 32, 1) log('after')", "main.lua");
  EXPECT_FALSE(cap.has("  . after"));
  EXPECT_FALSE(cap.has("  . Window closed before the end of the boot sequence."));
  EXPECT_EQ(gfx::_getwin("w"), nullptr);
  EXPECT_EQ(colours(), std::vector<uint32_t>(pico8, pico8 + 16));
  EXPECT_EQ(gfx::_getsrf("__boot_sheet__"), nullptr);
  EXPECT_EQ(time::t(), 0);
  EXPECT_EQ(time::__frame_time, 16u);
  for (const auto& line : cap.lines) EXPECT_NE(line.rfind("ERR", 0), 0u) << line;
  lua::__running = false;
  lua::shutdown_lua();
}

}  // namespace
