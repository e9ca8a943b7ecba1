// Screen shaders on SDL's offscreen driver, in process (OpenGL 3.2 core
// through Mesa): shots through a palette-lookup shader against pictures
// worked out from the viewport rules, odd margins included; uniforms, arrays
// and an extra sampler in the output; broken shaders falling back to SDL
// rendering with their warnings once; warn-once lookups; context attributes
// after an SDL window; refused shot sizes and an empty screen; memory kept
// flat over a few hundred switches between SDL and shader rendering.
#include <gtest/gtest.h>

#include <lodepng.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "pimlo/base/quit.h"
#include "pimlo/gfx/state.h"
#include "pimlo/memory/memory.h"
#include "pimlo/gfx/drawing.h"
#include "pimlo/gfx/shader.h"
#include "pimlo/gfx/window.h"
#include "pimlo/gfx/present.h"
#include "pimlo/input/input.h"
#include "testutil.h"
#include "window_fixture.h"

using namespace pimlo;

namespace {

const char* const lookup_source = R"(#version 150 core
in vec2 texCoord;
out vec4 outColor;
uniform usampler2D screenData;
uniform vec3 palette[256];
void main() { outColor = vec4(palette[texture(screenData, texCoord).r], 1.0); }
)";

// Every name of the interface used, so that no lookup warns.
const char* const quiet_source = R"(#version 150 core
in vec2 texCoord;
out vec4 outColor;
uniform usampler2D screenData;
uniform usampler2D overlayData;
uniform vec3 palette[256];
uniform vec2 screenSize;
uniform vec2 overlaySize;
uniform vec2 realSize;
uniform float time;
uniform int overlayCKey;
void main() {
  // Far beyond any value fed here, but not known to the compiler.
  float z = step(1e30, screenSize.x + overlaySize.x + realSize.x + time + float(overlayCKey));
  uint i = texture(screenData, texCoord).r + texture(overlayData, texCoord).r * uint(z);
  outColor = vec4(palette[i] + z, 1.0);
}
)";

const uint32_t four[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};

struct ShaderTest : windowtest::WindowFixture {
  testutil::tempdir_t dir;
  static gfx::window_t* make(const std::string& name, int w, int h, const std::string& smode,
                             const std::string& source) {
    EXPECT_TRUE(gfx::newwin(name, w, h, 1, "fixed", smode, source, -1, false));
    testutil::pin_loaded_libraries();
    return gfx::_getwin(name);
  }
  static void fill(const gfx::surface_t* s, const std::vector<uint8_t>& px) {
    std::copy(px.begin(), px.end(), *s->px);
  }
  // The shot's pixels as 0xRRGGBB, row by row from the top.
  std::vector<uint32_t> shot(int w, int h) {
    std::string path = dir.path + "shot.png";
    std::remove(path.c_str());
    gfx::_shader_shot(path, w, h);
    std::vector<unsigned char> rgba;
    unsigned iw = 0, ih = 0;
    EXPECT_EQ(lodepng::decode(rgba, iw, ih, path), 0u);
    EXPECT_EQ(int(iw), w);
    EXPECT_EQ(int(ih), h);
    std::vector<uint32_t> out;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
      EXPECT_EQ(rgba[i + 3], 255);
      out.push_back(uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2]);
    }
    return out;
  }
  // The picture a w x h shot must show: the screen drawn into the viewport
  // (x, y, vw, vh), given as GL gives it, from its bottom-left corner, each
  // pixel sampled at its centre; the rest black.
  static std::vector<uint32_t> expected(const std::vector<uint8_t>& screen, int sw, int sh, const uint8_t* disp,
                                        int w, int h, int x, int y, int vw, int vh) {
    std::vector<uint32_t> out(size_t(w) * h, 0);
    for (int Y = 0; Y < h; ++Y) {
      int gy = h - 1 - Y;  // GL's row
      if (gy < y || gy >= y + vh) continue;
      int row = (2 * (y + vh - 1 - gy) + 1) * sh / (2 * vh);
      for (int X = std::max(x, 0); X < std::min(x + vw, w); ++X) {
        int col = (2 * (X - x) + 1) * sw / (2 * vw);
        out[size_t(Y) * w + X] = four[disp[screen[size_t(row) * sw + col]] & 3];
      }
    }
    return out;
  }
};

TEST_F(ShaderTest, ShotsPlaceThePictureByScreenModeOddMarginsIncluded) {
  struct {
    const char* smode;
    double sx, sy;
    int sw, sh;          // screen
    int w, h;            // shot
    int x, y, vw, vh;    // the viewport by the placement rules, from the bottom-left
  } cases[] = {
      {"intscale", 0, 0, 4, 3, 10, 7, 1, 0, 8, 6},    // 1 row of margin: above the picture
      {"intscale", 0, 0, 4, 2, 10, 7, 1, 1, 8, 4},    // 3 rows: 1 below, 2 above
      {"intscale", 0, 0, 4, 3, 3, 3, 0, 0, 0, 0},     // smaller than the screen: scale 0, black
      {"scale", 0, 0, 4, 3, 13, 6, 2, 0, 8, 6},       // 5 columns: 2 left, 3 right
      {"scale", 0, 0, 2, 7, 9, 31, 0, 0, 8, 30},      // 31 / 7 as a float: 7 rows of it make 30, the top one black
      {"fixed", 2, 2, 4, 3, 11, 9, 1, 1, 8, 6},
      {"fixed", 3, 3, 4, 3, 10, 7, -1, -1, 12, 9},    // larger than the shot: cropped, halves floored
      {"stretch", 0, 0, 4, 3, 8, 9, 0, 0, 8, 9},
  };
  for (const auto& c : cases) {
    gfx::window_t* win = make("s", c.sw, c.sh, "intscale", lookup_source);
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(win->shader);
    gfx::palette(four, 4);
    gfx::scrmode(c.smode, c.sx, c.sy);
    std::vector<uint8_t> screen(size_t(c.sw) * c.sh);
    for (size_t i = 0; i < screen.size(); ++i) screen[i] = uint8_t((i * 7 + i / 3) % 4);
    fill(win->screen.get(), screen);
    // The display map reaches the shot without a present in between.
    gfx::pal(1, 3, true);
    EXPECT_EQ(shot(c.w, c.h), expected(screen, c.sw, c.sh, win->disp_pal, c.w, c.h, c.x, c.y, c.vw, c.vh))
        << c.smode << " " << c.sw << "x" << c.sh << " in " << c.w << "x" << c.h;
    gfx::flip();  // presenting the same window draws without error
    gfx::delwin("s");
  }
  for (const auto& line : cap.lines) EXPECT_EQ(line.rfind("ERR", 0), std::string::npos) << line;
}

TEST_F(ShaderTest, UniformsArraysAndAnExtraSamplerReachTheOutput) {
  const char* source = R"(#version 150 core
in vec2 texCoord;
out vec4 outColor;
uniform usampler2D screenData;
uniform usampler2D tiles;
uniform vec3 palette[256];
uniform float bright;
uniform int pick;
uniform vec3 tint[2];
void main() {
  uint i = texture(tiles, texCoord).r + texture(screenData, texCoord).r * 0u;
  outColor = vec4(palette[i] * bright + tint[pick], 1.0);
}
)";
  gfx::window_t* win = make("s", 4, 3, "stretch", source);
  ASSERT_TRUE(win && win->shader);
  gfx::palette(four, 4);
  gfx::newsrf(4, 3, "sheet", -1);
  std::vector<uint8_t> sheet = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2};
  fill(gfx::_getsrf("sheet"), sheet);
  gfx::shdrsrf("tiles", "sheet");
  gfx::shdrf("bright", 0.2f);
  gfx::shdri("pick", 1);
  const float tint[6] = {0, 0, 0, 0, 0, 1};
  gfx::shdrf3("tint", tint, 2);
  auto want = [&](const std::vector<uint8_t>& s) {
    std::vector<uint32_t> out;
    for (uint8_t v : s) {
      uint32_t c = four[v];
      // each channel * 0.2 (255 -> 51), then blue + 1.0 saturates
      uint32_t r = ((c >> 16) & 0xFF) ? 51 : 0, g = ((c >> 8) & 0xFF) ? 51 : 0;
      out.push_back(r << 16 | g << 8 | 0xFF);
    }
    return out;
  };
  EXPECT_EQ(shot(4, 3), want(sheet));
  // The sampler holds the surface as it was when it was bound.
  gfx::target("sheet");
  gfx::cls(1);
  gfx::target();
  EXPECT_EQ(shot(4, 3), want(sheet));
  gfx::shdrsrf("tiles", "sheet");
  EXPECT_EQ(shot(4, 3), want(std::vector<uint8_t>(12, 1)));
  EXPECT_EQ(gfx::_unif("tiles", true), 2);

  // A window made again on top keeps its shader.
  gfx::wintop(true);
  EXPECT_TRUE(gfx::wintop());
  EXPECT_EQ(shot(4, 3), want(std::vector<uint8_t>(12, 1)));

  // A relink empties the caches: the samplers are set up again from unit 2.
  EXPECT_TRUE(gfx::shader(source));
  gfx::newsrf(4, 3, "other", -1);
  gfx::shdrsrf("more", "other");
  gfx::shdrsrf("tiles", "sheet");
  EXPECT_EQ(gfx::_unif("more", true), 2);
  EXPECT_EQ(gfx::_unif("tiles", true), 3);
  for (const auto& line : cap.lines) EXPECT_EQ(line.rfind("ERR", 0), std::string::npos) << line;
}

TEST_F(ShaderTest, MissingNamesWarnOncePerBuild) {
  gfx::window_t* win = make("s", 4, 3, "intscale", lookup_source);
  ASSERT_TRUE(win && win->shader);
  for (int i = 0; i < 3; ++i) gfx::flip();
  gfx::shdrf("missing", 1);
  gfx::shdrf("missing", 2);
  auto count = [&](const std::string& line) { return std::count(cap.lines.begin(), cap.lines.end(), line); };
  EXPECT_EQ(count(" !! Couldn't find 'time' uniform in shader."), 1);
  EXPECT_EQ(count(" !! Couldn't find 'overlayCKey' uniform in shader."), 1);
  EXPECT_EQ(count(" !! Couldn't find 'missing' uniform in shader."), 1);
  EXPECT_EQ(count(" !! Couldn't find 'overlayData' sampler in shader."), 1);
  EXPECT_EQ(count(" !! Couldn't find 'screenSize' uniform in shader."), 1);
  cap.lines.clear();
  EXPECT_TRUE(gfx::shader(lookup_source));
  gfx::flip();
  gfx::shdrf("missing", 1);
  EXPECT_EQ(count(" !! Couldn't find 'time' uniform in shader."), 1);
  EXPECT_EQ(count(" !! Couldn't find 'missing' uniform in shader."), 1);
  // A shader using every name warns about none.
  cap.lines.clear();
  EXPECT_TRUE(gfx::shader(quiet_source));
  gfx::winoverlay("", 0);
  gfx::flip();
  for (const auto& line : cap.lines) EXPECT_EQ(line.rfind(" !!", 0), std::string::npos) << line;
}

TEST_F(ShaderTest, BrokenShadersFallBackToSdlRenderingWithTheirWarningsOnce) {
  const std::string broken = "#version 150 core\nvoid main( {";
  auto count_prefix = [&](const std::string& prefix) {
    return std::count_if(cap.lines.begin(), cap.lines.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  // At creation: the window is made again on the SDL path, at the same address.
  EXPECT_TRUE(gfx::newwin("s", 4, 3, 1, "fixed", "intscale", broken, 40, false));
  testutil::pin_loaded_libraries();
  gfx::window_t* win = gfx::_getwin("s");
  ASSERT_NE(win, nullptr);
  EXPECT_FALSE(win->shader);
  EXPECT_TRUE(win->sdl_ren && win->scr_tex);
  EXPECT_EQ(win->screen->addr, 40);
  EXPECT_EQ(count_prefix(" !! Error while compiling fragment shader: "), 1);
  EXPECT_EQ(count_prefix(" !! Error while linking openGL program: "), 1);
  EXPECT_EQ(count_prefix(" !! Error while creating window with OpenGL shader, resorting to SDL rendering instead."), 1);
  EXPECT_EQ(count_prefix(" !! Couldn't find"), 0);  // a failed build looks nothing up
  EXPECT_EQ(count_prefix("  . Deleting window 's'."), 1);
  EXPECT_EQ(count_prefix("  . Created new window 's'."), 1);
  gfx::flip();

  // Given to an SDL window: false, and the window stays on the SDL path.
  cap.lines.clear();
  EXPECT_FALSE(gfx::shader(broken));
  EXPECT_FALSE(win->shader);
  EXPECT_TRUE(win->sdl_ren && win->scr_tex);
  EXPECT_EQ(count_prefix(" !! Error while creating window with OpenGL shader, going back to SDL rendering instead."), 1);
  gfx::flip();

  // Rebuilding a working shader: back to SDL rendering once. The relink
  // before it leaves no GL error behind to be reported as this one's.
  EXPECT_TRUE(gfx::shader(lookup_source));
  EXPECT_TRUE(win->shader);
  EXPECT_FALSE(win->sdl_ren);
  EXPECT_TRUE(gfx::shader(lookup_source));
  cap.lines.clear();
  EXPECT_FALSE(gfx::shader(broken));
  EXPECT_FALSE(win->shader);
  EXPECT_TRUE(win->sdl_ren && win->scr_tex);
  EXPECT_EQ(count_prefix(" !! Error while compiling fragment shader: "), 1);
  auto compiled = std::find_if(cap.lines.begin(), cap.lines.end(), [](const std::string& l) {
    return l.rfind(" !! Error while compiling fragment shader: ", 0) == 0;
  });
  ASSERT_NE(compiled, cap.lines.end());
  ASSERT_NE(compiled + 1, cap.lines.end());
  EXPECT_EQ(compiled[1], " !! no error recorded");
  EXPECT_EQ(count_prefix(" !! Going back to SDL rendering."), 1);
  gfx::flip();

  // shader() takes a shader away, and leaves an SDL window as it is.
  EXPECT_TRUE(gfx::shader(lookup_source));
  gfx::shader();
  EXPECT_FALSE(win->shader);
  EXPECT_TRUE(win->sdl_ren && win->scr_tex);
  gfx::shader();
  EXPECT_TRUE(win->sdl_ren && win->scr_tex);
  for (const auto& line : cap.lines) EXPECT_EQ(line.rfind("ERR", 0), std::string::npos) << line;
}

TEST_F(ShaderTest, AShaderWindowAfterAnSdlWindowStillGetsACoreContext) {
  // The SDL renderer of the first window changes the context attributes.
  ASSERT_TRUE(gfx::newwin("a", 4, 3, 1, "fixed", "intscale", -1, false));
  cap.lines.clear();
  gfx::window_t* win = make("b", 4, 3, "intscale", lookup_source);
  ASSERT_TRUE(win && win->shader);
  EXPECT_TRUE(cap.has("  . Created OpenGL window with version 3.2."));
  EXPECT_TRUE(cap.has("  . Got Core profile as requested."));
  cap.lines.clear();
  gfx::window("a");
  EXPECT_TRUE(gfx::shader(lookup_source));
  EXPECT_TRUE(cap.has("  . Got Core profile as requested."));
}

TEST_F(ShaderTest, HugeShotsAreRefusedAndAnEmptyScreenDrawsNothing) {
  gfx::window_t* win = make("s", 4, 3, "intscale", lookup_source);
  ASSERT_TRUE(win && win->shader);
  cap.lines.clear();
  gfx::_shader_shot(dir.path + "huge.png", 40000, 40000);
  EXPECT_TRUE(cap.has(" !! srfshot() failed: could not allocate destination memory."));
  EXPECT_FALSE(std::ifstream(dir.path + "huge.png").good());
  // A screen of no columns: nothing is divided by its size.
  gfx::palette(four, 4);
  gfx::scrsize(0, 3);
  for (const char* mode : {"intscale", "scale", "fixed", "stretch"}) {
    gfx::scrmode(mode, 2, 2);
    gfx::flip();
    EXPECT_EQ(shot(6, 5), std::vector<uint32_t>(30, 0)) << mode;
  }
}

}  // namespace

// Through a screen shader the mouse lands on the screen pixel that a shot of
// the whole window shows, in every screen mode ("fixed" centred on this
// path; an integer scale of 0 shows nothing and maps nothing). GL counts the
// viewport's rows from the bottom: an odd vertical margin puts its extra row
// above the picture, so the picture's top lies one row below half the
// margin, cropped or not.
TEST_F(ShaderTest, MouseLandsWhereTheShaderDrawsThePicture) {
  gfx::palette(windowtest::index_palette());
  struct {
    int W, H;  // window, for a 16 x 12 screen
    const char* smode;
    double sx, sy;
    bool exact;  // an integer scale
    int min_inside;
  } cases[] = {
      {50, 40, "stretch", 0, 0, false, 48}, {50, 40, "intscale", 0, 0, true, 192},
      {11, 9, "intscale", 0, 0, true, 0},   {53, 37, "scale", 0, 0, false, 48},
      {50, 40, "fixed", 2, 2, true, 192},   {51, 41, "fixed", 2.5, 2.5, false, 48},
      // odd margins: 17 rows (8 below, 9 above); 3 columns and 5 rows at 3
      {50, 41, "fixed", 2, 2, true, 768},   {51, 41, "intscale", 0, 0, true, 1728},
      {50, 41, "scale", 0, 0, false, 48},   // 3.125: 37 rows, 1 below, 3 above
      // larger than the window, margins -5 and -3: the top row half shown
      {27, 21, "fixed", 2, 2, true, 567},
  };
  for (const auto& c : cases) {
    gfx::window_t* win = make("m", 16, 12, "stretch", lookup_source);
    ASSERT_TRUE(win->shader);
    gfx::scrmode(c.smode, c.sx, c.sy);
    gfx::winlay(0, 0, c.W, c.H);
    const gfx::surface_t* s = win->screen.get();
    for (int i = 0; i < 16 * 12; ++i) (*s->px)[i] = uint8_t(i);
    std::string label = std::string(c.smode) + " " + std::to_string(c.W) + "x" + std::to_string(c.H);
    std::vector<uint32_t> picture = shot(c.W, c.H);
    ASSERT_EQ(picture.size(), size_t(c.W) * c.H);
    int inside = windowtest::expect_mouse_on(picture, c.W, c.H, 16, 12, c.exact, label);
    EXPECT_GE(inside, c.min_inside) << label;
    if (c.min_inside == 0) {
      int32_t x = 0, y = 0;
      EXPECT_EQ(inside, 0) << label;
      EXPECT_FALSE(input::_mouse_to_screen(5, 4, &x, &y)) << label;
    }
    gfx::delwin("m");
  }
}

namespace {
long rss_kb() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
}  // namespace

// Switching between SDL and shader rendering re-creates the SDL window each
// way, and resetting the last window deletes it: memory stays flat over a
// few hundred of each. The GL driver is loaded only as the engine loads it
// (init_opengl), not kept by the test: SDL used to unload it with its last
// OpenGL window, and each load on EGL kept some 16 kB for good (two loads per
// reset). Bounded, not timed: the growth allowed is a quarter of what those
// loads kept; what remains, some 2 kB a switch, is the driver's reachable
// memory and the allocator's.
TEST(ShaderSwitches, KeepMemoryFlat) {
  // AddressSanitizer holds freed memory back, so the resident size measures
  // nothing there: a short run, for the leak checker only.
#if defined(__SANITIZE_ADDRESS__)
  const bool measured = false;
#else
  const bool measured = true;
#endif
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  testutil::capture_t cap;
  testutil::virtual_clock_t clock;
  testutil::fresh_engine_memory();
  gfx::init_opengl();
  gfx::init_text();
  gfx::init_gfx();
  gfx::init_windows();
  auto cycle = [](int switches, int resets) {
    for (int i = 0; i < switches; ++i) {
      ASSERT_TRUE(gfx::shader(lookup_source));
      gfx::shader();
    }
    for (int i = 0; i < resets; ++i) {
      ASSERT_TRUE(gfx::newwin("w", 64, 64, 1, "fixed", "intscale", lookup_source, -1, false));
      gfx::reset_windows();
      ASSERT_TRUE(gfx::newwin("w", 64, 64, 1, "fixed", "intscale", -1, false));
    }
  };
  ASSERT_TRUE(gfx::newwin("w", 64, 64, 1, "fixed", "intscale", -1, false));
  cycle(20, 10);  // the driver's and the allocator's first growth
  long before = rss_kb();
  cycle(measured ? 200 : 10, measured ? 60 : 3);
  long grown = rss_kb() - before;
  if (measured) {
    EXPECT_LT(grown, (200 * 16 + 60 * 2 * 16) / 4) << "kB after 200 switches and 60 resets";
  }
  testutil::pin_loaded_libraries();  // the driver's own allocations stay reachable for the leak checker
  gfx::shutdown_windows();
  gfx::shutdown_opengl();
  gfx::shutdown_gfx();
  gfx::shutdown_text();
  testutil::clear_engine_memory();
}
