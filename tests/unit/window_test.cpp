// Windows on SDL's offscreen driver, in process: screen modes and their
// effective scales, the presented picture read back from the renderer (and
// "intscale" against the renderer's own letterbox) and the mouse mapped onto
// it, overlays and their colour key, screenshots against reference PNGs and
// a failed shot keeping the old file, close reactions, the "resize" screen
// rebuild when shrunk and grown, and deletion.
#include <gtest/gtest.h>

#include <lodepng.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include <sys/resource.h>

#include "pimlo/base/quit.h"
#include "pimlo/gfx/state.h"
#include "pimlo/memory/memory.h"
#include "pimlo/gfx/splash.h"
#include "pimlo/gfx/text.h"
#include "pimlo/gfx/window.h"
#include "pimlo/gfx/present.h"
#include "pimlo/input/input.h"
#include "pimlo/lua/lua.h"
#include "pimlo/core/events.h"
#include "pimlo/gfx/gfx_testing.h"
#include "testutil.h"
#include "window_fixture.h"

using namespace pimlo;

namespace {

const std::string data_dir = std::string(PIMLO_TEST_DATA) + "/gfx/";

struct WindowTest : ::testing::Test {
  testutil::capture_t cap;
  testutil::virtual_clock_t clock;  // a first window's splash takes no wall time
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    testutil::keep_gl_loaded();
    testutil::fresh_engine_memory();
    gfx::init_text();
    gfx::init_gfx();
    gfx::init_windows();
    input::reset_input();
  }
  void TearDown() override {
    pin_loaded_libraries();
    gfx::shutdown_windows();
    gfx::shutdown_gfx();
    gfx::shutdown_text();
    testutil::clear_engine_memory();
    input::reset_input();
    // Video stays initialised to the end of the process: once SDL unloads
    // the GL driver, the leak checker can no longer tell the driver's own
    // allocations from ours.
  }
  // SDL unloads the GL driver with the last window, and the leak checker
  // then reports the driver's own allocations against an unknown module.
  // Keeping every library loaded once a window exists leaves that memory
  // reachable from the driver, so leak detection stays on for our code.
  static void pin_loaded_libraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
          if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
          return 0;
        },
        nullptr);
  }
  static gfx::window_t* make(const std::string& name, int w, int h, double scale, const std::string& smode,
                             const std::string& wmode = "resize") {
    EXPECT_TRUE(gfx::newwin(name, w, h, scale, wmode, smode, -1, false));
    pin_loaded_libraries();
    return gfx::_getwin(name);
  }
  static void fill(const gfx::surface_t* s, std::initializer_list<uint8_t> px) {
    std::copy(px.begin(), px.end(), *s->px);
  }
  // The window's picture as the renderer holds it after presenting.
  static std::vector<uint32_t> read_back(gfx::window_t* win) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(win->sdl_ren.get(), &w, &h);
    std::vector<uint32_t> out(size_t(w) * h);
    SDL_RenderSetViewport(win->sdl_ren.get(), nullptr);
    EXPECT_EQ(SDL_RenderReadPixels(win->sdl_ren.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), w * 4), 0)
        << SDL_GetError();
    return out;
  }
  // The screen texture as the renderer places it by itself with the screen
  // as logical size at an integer scale, read back whole.
  static std::vector<uint32_t> letterbox(gfx::window_t* win) {
    SDL_Renderer* ren = win->sdl_ren.get();
    SDL_RenderSetIntegerScale(ren, SDL_TRUE);
    SDL_RenderSetLogicalSize(ren, int(win->screen->w), int(win->screen->h));
    SDL_RenderClear(ren);
    SDL_RenderCopy(ren, win->scr_tex.get(), nullptr, nullptr);
    SDL_RenderSetLogicalSize(ren, 0, 0);
    SDL_RenderSetIntegerScale(ren, SDL_FALSE);
    return read_back(win);
  }
  // Palette indices and palette of a paletted PNG file.
  static bool decode_indexed(const std::string& path, std::vector<unsigned char>& idx, unsigned& w, unsigned& h,
                             std::vector<uint32_t>& plte) {
    std::vector<unsigned char> bytes;
    idx.clear();  // the decoder appends
    if (lodepng::load_file(bytes, path)) return false;
    lodepng::State st;
    st.decoder.color_convert = 0;
    if (lodepng::decode(idx, w, h, st, bytes)) return false;
    if (st.info_png.color.colortype != LCT_PALETTE || st.info_png.color.bitdepth != 8) return false;
    plte.clear();
    for (size_t i = 0; i < st.info_png.color.palettesize; ++i) {
      const unsigned char* c = &st.info_png.color.palette[i * 4];
      plte.push_back(uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
    }
    return true;
  }
};

std::vector<std::string> closed;  // names handed to the test close reaction
void record_close(const std::string& name) { closed.push_back(name); }

}  // namespace

TEST_F(WindowTest, CreationAndEffectiveScales) {
  gfx::window_t* win = make("w", 128, 128, 1, "intscale");
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(cap.has("  . Created new window 'w'."));
  EXPECT_EQ(gfx::wintitle(), "w");
  EXPECT_EQ(gfx::winname(), "w");
  EXPECT_EQ(gfx::winmode(), "resize");
  EXPECT_EQ(win->screen->name, "w_screen");
  EXPECT_EQ(win->screen->addr, 500);  // first fit after byte 0 and the default font
  EXPECT_TRUE(gfx::_is_target_window());
  EXPECT_EQ(__state->clip_x1, 127);
  EXPECT_EQ(gfx::__surfaces.count("w_screen"), 0u);

  gfx::winlay(0, 0, 400, 300);
  struct {
    const char* mode;
    double sx_in, sy_in, sx, sy;
  } cases[] = {{"intscale", 0, 0, 2, 2},
               {"scale", 0, 0, 2.34375, 2.34375},
               {"stretch", 0, 0, 3.125, 2.34375},
               {"fixed", 0, 0, 0, 0},
               {"resize", 2, 3, 2, 3}};
  for (auto& c : cases) {
    gfx::scrmode(c.mode, c.sx_in, c.sy_in);
    double sx = -1, sy = -1;
    EXPECT_EQ(gfx::scrmode(&sx, &sy), c.mode);
    EXPECT_EQ(sx, c.sx) << c.mode;
    EXPECT_EQ(sy, c.sy) << c.mode;
  }
  cap.lines.clear();
  gfx::scrmode("resize", 0, 2);
  EXPECT_TRUE(cap.has("ERR Cannot set screen mode as 'resize' with scale of 0 or less."));
  gfx::scrmode("zoom", 1, 1);
  EXPECT_TRUE(cap.has("ERR Screen mode 'zoom' doesn't exist."));
  EXPECT_EQ(gfx::scrmode(nullptr, nullptr), "resize");

  for (const char* m : {"fixed", "borderless", "fullscreen", "resize"}) {
    gfx::winmode(m);
    EXPECT_EQ(gfx::winmode(), m);
  }
  gfx::winmode("huge");
  EXPECT_TRUE(cap.has("ERR Window mode 'huge' doesn't exist."));

  // Failures at creation leave no window behind.
  cap.lines.clear();
  EXPECT_FALSE(gfx::newwin("", 10, 10, 1, "fixed", "intscale", -1, false));
  EXPECT_TRUE(cap.has("ERR Could not create window: name cannot be empty."));
  EXPECT_FALSE(gfx::newwin("z", 0, 10, 1, "fixed", "intscale", -1, false));
  EXPECT_TRUE(cap.has("ERR Could not create window: width and height cannot be 0."));
  EXPECT_EQ(gfx::_getwin("z"), nullptr);
}

// Where a screen sits in an area, by mode: scales and rectangle worked out by
// hand (a 128 x 128 screen in 400 x 300 unless the row says otherwise).
TEST(Placement, ScalesAndRectangleByMode) {
  using gfx::scrmode_e;
  struct row_t {
    scrmode_e mode;
    double sx_in, sy_in;
    int64_t sw, sh, aw, ah;
    double sx, sy;
    int64_t x, y, w, h;
  } rows[] = {
      {scrmode_e::stretch, 0, 0, 128, 128, 400, 300, 3.125, 2.34375, 0, 0, 400, 300},
      {scrmode_e::intscale, 0, 0, 128, 128, 400, 300, 2, 2, 72, 22, 256, 256},
      {scrmode_e::scale, 0, 0, 128, 128, 400, 300, 2.34375, 2.34375, 50, 0, 300, 300},
      {scrmode_e::fixed, 2, 3, 128, 128, 400, 300, 2, 3, 72, -42, 256, 384},
      {scrmode_e::resize, 0.5, 0.5, 128, 128, 400, 300, 0.5, 0.5, 168, 118, 64, 64},
      {scrmode_e::none, 2, 2, 128, 128, 400, 300, 2, 2, 0, 0, 400, 300},
      // an area smaller than the screen: intscale's scale is 0, the picture empty
      {scrmode_e::intscale, 0, 0, 128, 128, 100, 300, 0, 0, 50, 150, 0, 0},
      // a negative odd margin is halved toward minus infinity
      {scrmode_e::fixed, 3, 3, 3, 3, 8, 8, 3, 3, -1, -1, 9, 9},
      // a huge scale saturates instead of overflowing
      {scrmode_e::fixed, 1e300, 1, 128, 128, 400, 300, 1e300, 1, -4500000000000000000, 86, 9000000000000000000, 128},
      {scrmode_e::stretch, 0, 0, 0, 5, 400, 300, 0, 0, 0, 0, 0, 0},
  };
  for (const row_t& r : rows) {
    gfx::placement_t p = gfx::_placement(r.mode, r.sx_in, r.sy_in, r.sw, r.sh, r.aw, r.ah);
    std::string at = std::to_string(int(r.mode)) + " " + std::to_string(r.sw) + "x" + std::to_string(r.sh) + " in " +
                     std::to_string(r.aw) + "x" + std::to_string(r.ah);
    EXPECT_EQ(p.scale_x, r.sx) << at;
    EXPECT_EQ(p.scale_y, r.sy) << at;
    EXPECT_EQ(p.x, r.x) << at;
    EXPECT_EQ(p.y, r.y) << at;
    EXPECT_EQ(p.w, r.w) << at;
    EXPECT_EQ(p.h, r.h) << at;
  }
}

TEST_F(WindowTest, PresentThroughDisplayMapAndPalette) {
  gfx::palette(std::vector<uint32_t>{0x102030, 0xFF0000, 0x00FF00});
  gfx::window_t* win = make("p", 2, 2, 1, "intscale");
  fill(win->screen.get(), {0, 1, 2, 4});  // 4 is past the palette: colour 4 mod 3
  gfx::pal(2, 0, true);             // display map only
  gfx::flip();
  EXPECT_EQ(read_back(win), (std::vector<uint32_t>{0xFF102030, 0xFFFF0000, 0xFF102030, 0xFFFF0000}));
  EXPECT_EQ(__state->pal[2], 2);  // the draw map is untouched

  // Overlay over the same rectangle; a pixel whose display-mapped index is
  // the key is clear, the screen shows through.
  gfx::pal();
  gfx::newsrf(2, 2, "ovl", -1);
  fill(gfx::_getsrf("ovl"), {5, 0, 1, 2});
  gfx::pal(5, 0, true);
  gfx::winoverlay("ovl", 0);
  EXPECT_TRUE(cap.has("  . Set ovl as overlay surface for p"));
  EXPECT_EQ(gfx::winoverlay(), "ovl");
  EXPECT_TRUE(gfx::_getsrf("ovl")->protect);
  gfx::flip("p");
  EXPECT_EQ(read_back(win), (std::vector<uint32_t>{0xFF102030, 0xFFFF0000, 0xFFFF0000, 0xFF00FF00}));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(gfx::__plt[i] >> 24, 0xFFu);

  cap.lines.clear();
  gfx::flip("nope");
  EXPECT_TRUE(cap.has("ERR Window 'nope' doesn't exist."));
  gfx::winoverlay("", 0);
  EXPECT_TRUE(cap.has("  . Removed overlay on p"));
  EXPECT_EQ(gfx::winoverlay(), "");
  gfx::delsrf("ovl");
  EXPECT_EQ(gfx::_getsrf("ovl"), nullptr);
}

// The mouse lands on the screen pixel that the window really shows, in every
// screen mode (windowtest::expect_mouse_on). The software renderer: the
// offscreen driver's GL surfaces keep the size they were made with, so a
// resized window reads back garbage there. "intscale" shows exactly what the
// renderer's own letterbox (logical size at an integer scale, never below 1)
// shows, odd and negative margins included: halved toward zero.
TEST_F(WindowTest, MouseLandsWhereThePictureDoes) {
  struct software_t {
    software_t() { SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software"); }
    ~software_t() { SDL_SetHint(SDL_HINT_RENDER_DRIVER, ""); }
  } software;
  gfx::palette(windowtest::index_palette());
  struct {
    int w, h;  // screen
    int W, H;  // window
    const char* smode;
    double sx, sy;
    bool exact;  // an integer scale
  } cases[] = {
      {16, 12, 50, 40, "stretch", 0, 0, false},
      {16, 12, 50, 40, "intscale", 0, 0, true},  // 3, from (1, 2)
      {16, 12, 51, 41, "intscale", 0, 0, true},  // 3, margins 3 and 5: 1 left, 2 above
      {16, 12, 11, 9, "intscale", 0, 0, true},   // smaller than the screen: scale 1 at (-2, -1)
      {16, 12, 31, 9, "intscale", 0, 0, true},   // smaller on one axis: (7, -1)
      {16, 12, 13, 25, "intscale", 0, 0, true},  // (-1, 6)
      {16, 12, 50, 30, "scale", 0, 0, false},
      {16, 12, 53, 37, "scale", 0, 0, false},    // an odd margin of a real width
      {16, 12, 50, 40, "fixed", 2, 2, false},    // fills the window on this path
      {16, 12, 30, 20, "resize", 2, 2, true},    // a 15 x 10 screen at 2
  };
  for (const auto& c : cases) {
    gfx::window_t* win = make("m", c.w, c.h, 1, "stretch");
    gfx::scrmode(c.smode, c.sx, c.sy);
    gfx::winlay(0, 0, c.W, c.H);
    const gfx::surface_t* s = win->screen.get();  // "resize" has rebuilt it
    const int w = int(s->w), h = int(s->h);
    ASSERT_LE(w * h, 256);
    for (int i = 0; i < w * h; ++i) (*s->px)[i] = uint8_t(i);
    gfx::_compose(win);  // read before the present: its back buffer is the picture
    std::vector<uint32_t> shot = read_back(win);
    ASSERT_EQ(shot.size(), size_t(c.W) * c.H);
    std::string label = std::string(c.smode) + " " + std::to_string(c.W) + "x" + std::to_string(c.H);
    EXPECT_GE(windowtest::expect_mouse_on(shot, c.W, c.H, w, h, c.exact, label), w * h / 4) << label;
    if (std::string(c.smode) == "intscale") {
      std::vector<uint32_t> want = letterbox(win);
      ASSERT_EQ(want.size(), shot.size());
      size_t at = size_t(std::mismatch(shot.begin(), shot.end(), want.begin()).first - shot.begin());
      EXPECT_EQ(at, shot.size()) << label << ": the letterbox differs from (" << at % c.W << ", " << at / c.W << ")";
    }
    gfx::delwin("m");
  }
}

TEST_F(WindowTest, ScreenshotsMatchReference) {
  testutil::tempdir_t tmp;
  gfx::palette(std::vector<uint32_t>{0x000000, 0xFF0000, 0x00FF00});
  gfx::window_t* win = make("s", 4, 3, 1, "intscale");
  fill(win->screen.get(), {0, 1, 2, 3, 4, 5, 1, 0, 2, 2, 0, 1});
  gfx::pal(1, 2, true);
  gfx::srfshot(tmp.path + "shot", 10, 7, false);
  EXPECT_TRUE(cap.has("  . Saved srfshot at " + tmp.path + "shot.png"));
  std::vector<unsigned char> got, want;
  std::vector<uint32_t> got_plte, want_plte;
  unsigned gw = 0, gh = 0, ww = 0, wh = 0;
  ASSERT_TRUE(decode_indexed(tmp.path + "shot.png", got, gw, gh, got_plte));
  ASSERT_TRUE(decode_indexed(data_dir + "shot_intscale.png", want, ww, wh, want_plte));
  EXPECT_EQ(gw, ww);
  EXPECT_EQ(gh, wh);
  EXPECT_EQ(got, want);
  EXPECT_EQ(got_plte, want_plte);

  // At a scale: each screen pixel repeated 2 x 2.
  gfx::srfshot(tmp.path + "twice.png", 2.0, false);
  ASSERT_TRUE(decode_indexed(tmp.path + "twice.png", got, gw, gh, got_plte));
  EXPECT_EQ(gw, 8u);
  EXPECT_EQ(gh, 6u);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[2], 2);   // index 1 through the display map
  EXPECT_EQ(got[3], 2);
  EXPECT_EQ(got[8 + 6], 0);  // index 3 mod 3

  // A target other than the window's screen gives an all-zero picture.
  gfx::newsrf("h2:1212", "off", -1);
  gfx::target("off");
  gfx::srfshot(tmp.path + "off", 4, 4, false);
  ASSERT_TRUE(decode_indexed(tmp.path + "off.png", got, gw, gh, got_plte));
  EXPECT_EQ(got, std::vector<unsigned char>(16, 0));
  gfx::target();

  // "fixed" centres the picture at its own scales; a huge scale crops it
  // without any overflow in the mapping.
  gfx::scrmode("fixed", 2, 2);
  gfx::srfshot(tmp.path + "fixed", 10, 8, false);
  ASSERT_TRUE(decode_indexed(tmp.path + "fixed.png", got, gw, gh, got_plte));
  EXPECT_EQ(got[0], 0);             // margin
  EXPECT_EQ(got[10 + 3], 2);        // (3, 1) shows screen (1, 0): index 1 mapped to 2
  EXPECT_EQ(got[7 * 10 + 1], 0);    // bottom margin
  gfx::scrmode("fixed", 1e15, 1e15);
  gfx::srfshot(tmp.path + "zoomed", 4, 4, false);
  EXPECT_TRUE(cap.has("  . Saved srfshot at " + tmp.path + "zoomed.png"));
  gfx::scrmode("intscale", 0, 0);

  // Overflowing sizes and failed writes are warnings, never "Saved".
  cap.lines.clear();
  gfx::srfshot(tmp.path + "huge", 1e12, false);
  gfx::srfshot(tmp.path + "wide", 2147483647, 2147483647, false);
  EXPECT_EQ(std::count(cap.lines.begin(), cap.lines.end(),
                       " !! srfshot() failed: could not allocate destination memory."),
            2);
  auto warned_only = [&] {
    bool warned = false, saved = false;
    for (auto& l : cap.lines) {
      warned |= l.rfind(" !! Couldn't save srfshot: ", 0) == 0;
      saved |= l.rfind("  . Saved srfshot", 0) == 0;
    }
    return warned && !saved;
  };
  cap.lines.clear();
  gfx::srfshot(tmp.path + "no/such/folder/x", 4, 4, false);
  EXPECT_TRUE(warned_only());

  // A shot that cannot be written whole (a file-size limit here, a full disk
  // alike) keeps the older shot of that name whole and warns.
  std::string before = testutil::read_file(tmp.path + "shot.png");
  ASSERT_GT(before.size(), 64u);
  fill(win->screen.get(), {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
  {
    struct limit_t {
      rlimit old{};
      void (*handler)(int);
      limit_t() : handler(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small{64, old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
      }
      ~limit_t() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, handler);
      }
    } limit;
    cap.lines.clear();
    gfx::srfshot(tmp.path + "shot", 10, 7, false);
  }
  EXPECT_TRUE(warned_only());
  EXPECT_EQ(testutil::read_file(tmp.path + "shot.png"), before);
}

TEST_F(WindowTest, CloseReactions) {
  gfx::window_t* a = make("a", 8, 8, 1, "intscale");
  gfx::window_t* b = make("b", 8, 8, 1, "intscale");
  EXPECT_EQ(b->on_close, gfx::_auto_stop);
  uint32_t id_a = SDL_GetWindowID(a->sdl_win.get()), id_b = SDL_GetWindowID(b->sdl_win.get());

  // No reaction: only deleted; another window remains, no quitting.
  gfx::window("a");
  gfx::winonclose(nullptr);
  gfx::_window_close_react(id_a);
  EXPECT_EQ(gfx::_getwin("a"), nullptr);
  EXPECT_FALSE(input::quitting());
  EXPECT_EQ(__state->win, b);  // moved to the first window left
  EXPECT_TRUE(gfx::_is_target_window());

  // A reaction of its own runs first, then the window goes; the last window
  // closing requests quitting.
  closed.clear();
  gfx::winonclose(record_close);
  gfx::_window_close_react(id_b);
  EXPECT_EQ(closed, std::vector<std::string>{"b"});
  EXPECT_EQ(gfx::_getwin("b"), nullptr);
  EXPECT_TRUE(input::quitting());
  EXPECT_EQ(__state->win, nullptr);
  EXPECT_EQ(gfx::srfname(), "pixel");
  EXPECT_EQ(__state->clip_x1, 0);

  // The default reaction closing the last window also requests quitting.
  input::reset_input();
  gfx::window_t* c = make("c", 8, 8, 1, "intscale");
  gfx::_window_close_react(SDL_GetWindowID(c->sdl_win.get()));
  EXPECT_TRUE(input::quitting());
  EXPECT_TRUE(gfx::__windows.empty());
}

TEST_F(WindowTest, ResizeModeShrinkAndGrow) {
  gfx::window_t* win = make("r", 10, 10, 2, "intscale");
  gfx::scrmode("resize", 2, 2);
  // An object right after the screen: a larger screen must not cover it.
  int32_t after_at = win->screen->addr + 100;
  ASSERT_EQ(gfx::newsrf(4, 1, "after", after_at), "after");
  std::memset(*gfx::_getsrf("after")->px, 0xAB, 4);
  uint32_t id = SDL_GetWindowID(win->sdl_win.get());

  // Dragged below its scale: a 1 x 1 screen, no error, the game goes on.
  cap.lines.clear();
  gfx::_window_size_react(id, 1, 1);
  int32_t w = 0, h = 0;
  gfx::scrsize(&w, &h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  EXPECT_TRUE(cap.boxes.empty());
  EXPECT_FALSE(input::quitting());
  EXPECT_EQ(win->win_w, 1);
  EXPECT_EQ(__state->clip_x1, 0);

  // Grown: 401 x 300 at scale 2 gives 200 x 150, placed where it fits.
  gfx::_window_size_react(id, 401, 300);
  gfx::scrsize(&w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 150);
  EXPECT_TRUE(gfx::_is_target_window());
  EXPECT_EQ(__state->clip_x1, 199);
  EXPECT_EQ(__state->clip_y1, 149);
  uint64_t start = uint32_t(win->screen->addr), end = start + 200 * 150;
  EXPECT_TRUE(end <= uint64_t(after_at) || start >= uint64_t(after_at) + 4);
  std::memset(*win->screen->px, 7, 200 * 150);  // drawing over the whole screen
  EXPECT_EQ(std::memcmp(*gfx::_getsrf("after")->px, "\xAB\xAB\xAB\xAB", 4), 0);
  gfx::flip();

  // Shrunk again, it stays where it is.
  int32_t at = win->screen->addr;
  gfx::_window_size_react(id, 20, 20);
  EXPECT_EQ(win->screen->addr, at);
}

TEST_F(WindowTest, DeletionRepairsStatesAndUnprotects) {
  make("one", 8, 8, 1, "intscale");
  gfx::window_t* two = make("two", 16, 16, 1, "intscale");
  gfx::newsrf(2, 2, "ovl", -1);
  gfx::winoverlay("ovl", 0);
  state::newstate();  // a second state on window "two"
  state::state(0);
  cap.lines.clear();
  gfx::delwin("two");
  EXPECT_TRUE(cap.has("  . Deleting window 'two'."));
  EXPECT_FALSE(gfx::_getsrf("ovl")->protect);
  gfx::window_t* one = gfx::_getwin("one");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(state::__states[i].win, one);
    EXPECT_EQ(state::__states[i].target, one->screen.get());
    EXPECT_EQ(state::__states[i].clip_x1, 7);
  }
  (void)two;
  gfx::delwin("two");
  EXPECT_TRUE(cap.has(" !! Could not delete inexistant window 'two'."));

  // A namesake replaced: warned, deleted first, the new one current.
  gfx::newwin("one", 4, 4, 1, "fixed", "stretch", -1, false);
  EXPECT_TRUE(cap.has(" !! Window 'one' already exists, deleting it."));
  EXPECT_EQ(gfx::winmode(), "fixed");
  int32_t w = 0;
  gfx::scrsize(&w, nullptr);
  EXPECT_EQ(w, 4);
  gfx::freewindows(false);
  EXPECT_TRUE(gfx::__windows.empty());
  EXPECT_EQ(gfx::srfname(), "pixel");
}

TEST_F(WindowTest, ScreenAndNamesakeSurfaceKeepTheirOwnParts) {
  // A script surface may be named like a window's screen; both parts then
  // bear one name, and each owner must release only its own.
  gfx::window_t* win = make("main", 8, 8, 1, "intscale");
  uint8_t** screen_px = win->screen->px;
  ASSERT_EQ(gfx::newsrf(4, 4, "main_screen", -1), "main_screen");
  gfx::delsrf("main_screen");
  EXPECT_EQ(memory::chkptr(std::string("main_screen_srf")), screen_px);
  std::memset(*win->screen->px, 3, 64);
  gfx::flip();

  gfx::newsrf(4, 4, "main_screen", -1);
  uint8_t** surface_px = gfx::_getsrf("main_screen")->px;
  gfx::delwin("main");
  EXPECT_EQ(memory::chkptr(std::string("main_screen_srf")), surface_px);
}

TEST_F(WindowTest, AlwaysOnTopRemakesTheWindow) {
  gfx::window_t* win = make("top", 8, 8, 2, "intscale", "borderless");
  gfx::newsrf(4, 4, "ovl", -1);
  gfx::winoverlay("ovl", 0);
  gfx::wintitle("Title");
  gfx::wintop(true);
  EXPECT_TRUE(gfx::wintop());
  EXPECT_EQ(gfx::wintitle(), "Title");
  EXPECT_TRUE(SDL_GetWindowFlags(win->sdl_win.get()) & SDL_WINDOW_BORDERLESS);
  ASSERT_NE(win->scr_tex, nullptr);
  ASSERT_NE(win->ovl_tex, nullptr);
  fill(win->screen.get(), {1});
  gfx::flip();
  gfx::wintop(false);
  EXPECT_FALSE(gfx::wintop());
  EXPECT_TRUE(cap.boxes.empty());
}

TEST_F(WindowTest, ScriptCloseHook) {
  lua::init_lua();
  lua::do_lua(
      "newwin('a', 8, 8, 1) newwin('b', 8, 8, 1)\n"
      "winspec('on_close', function(n) log('closed ' .. n) end)\n"
      "window('a') winspec('on_close', nil)");
  pin_loaded_libraries();
  gfx::window_t* a = gfx::_getwin("a");
  gfx::window_t* b = gfx::_getwin("b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->on_close, nullptr);
  gfx::_window_close_react(SDL_GetWindowID(b->sdl_win.get()));
  EXPECT_TRUE(cap.has("  . closed b"));
  EXPECT_EQ(gfx::_getwin("b"), nullptr);
  EXPECT_FALSE(input::quitting());
  cap.lines.clear();
  gfx::_window_close_react(SDL_GetWindowID(a->sdl_win.get()));
  EXPECT_EQ(gfx::_getwin("a"), nullptr);
  EXPECT_TRUE(input::quitting());  // the last window
  EXPECT_FALSE(cap.has("  . closed a"));
  lua::shutdown_lua();
}

TEST_F(WindowTest, ScriptCloseHookSetInOtherGlobals) {
  // Set by a call whose globals setfenv(0, ...) changed, the reaction is
  // still the one the window's close calls.
  lua::init_lua();
  lua::do_lua("newwin('a', 8, 8, 1) newwin('b', 8, 8, 1)\nsetfenv(0, {})\n"
              "winspec('on_close', function(n) log('closed ' .. n) end)");
  pin_loaded_libraries();
  gfx::window_t* b = gfx::_getwin("b");
  ASSERT_NE(b, nullptr);
  gfx::_window_close_react(SDL_GetWindowID(b->sdl_win.get()));
  EXPECT_TRUE(cap.has("  . closed b"));
  lua::shutdown_lua();
}

TEST_F(WindowTest, FullscreenKeepsWindowedSize) {
  gfx::window_t* win = make("f", 100, 50, 2, "intscale", "fullscreen");
  SDL_Rect display{0, 0, 0, 0};
  ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
  int32_t w = 0, h = 0;
  gfx::winlay(nullptr, nullptr, &w, &h);
  EXPECT_EQ(w, display.w);
  EXPECT_EQ(h, display.h);
  EXPECT_EQ(win->win_w, 200);
  EXPECT_EQ(win->win_h, 100);
  gfx::_window_size_react(SDL_GetWindowID(win->sdl_win.get()), 640, 480);  // not kept while fullscreen
  EXPECT_EQ(win->win_w, 200);
  gfx::winmode("resize");
  gfx::winlay(nullptr, nullptr, &w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  gfx::_window_size_react(SDL_GetWindowID(win->sdl_win.get()), 300, 120);
  EXPECT_EQ(win->win_w, 300);
  EXPECT_EQ(win->win_h, 120);
}

TEST_F(WindowTest, EventPumpHandsWindowEventsOn) {
  gfx::window_t* a = make("a", 8, 8, 1, "intscale");
  gfx::window_t* b = make("b", 10, 10, 2, "intscale");
  gfx::window("b");
  gfx::scrmode("resize", 2, 2);
  auto push = [](gfx::window_t* w, uint8_t event, int32_t d1 = 0, int32_t d2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.windowID = SDL_GetWindowID(w->sdl_win.get());
    e.window.data1 = d1;
    e.window.data2 = d2;
    SDL_PushEvent(&e);
  };
  push(b, SDL_WINDOWEVENT_RESIZED, 41, 30);
  push(a, SDL_WINDOWEVENT_CLOSE);
  pimlo::update_events();
  EXPECT_EQ(gfx::_getwin("a"), nullptr);
  EXPECT_FALSE(input::quitting());
  int32_t w = 0, h = 0;
  gfx::window("b");
  gfx::scrsize(&w, &h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 15);
}
