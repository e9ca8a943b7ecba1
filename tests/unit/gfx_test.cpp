// Palettes, draw-state setters and surfaces, without any window: palette
// fill and extremes, presets, colour functions, clip arithmetic, data strings,
// PNG loading with nearest colours, names and deletion repairs, the reserved
// placeholder byte and release by identity.
#include <gtest/gtest.h>

#include <lodepng.h>

#include <climits>
#include <cstring>

#include "pimlo/gfx/state.h"
#include "pimlo/memory/memory.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/text.h"
#include "pimlo/gfx/window.h"
#include "pimlo/gfx/present.h"
#include "pimlo/gfx/gfx_testing.h"
#include "testutil.h"

using namespace pimlo;

namespace {

const std::string data_dir = std::string(PIMLO_TEST_DATA) + "/gfx/";

struct GfxTest : ::testing::Test {
  testutil::capture_t cap;
  void SetUp() override {
    testutil::fresh_engine_memory();
    gfx::init_text();
    gfx::init_gfx();
    cap.lines.clear();
  }
  void TearDown() override {
    gfx::shutdown_gfx();
    gfx::shutdown_text();
    testutil::clear_engine_memory();
  }
  static uint8_t* px(const std::string& name) { return *gfx::_getsrf(name)->px; }
  static int32_t addr_of(const std::string& name) {
    int32_t a = -1;
    gfx::srfmem(name, &a, nullptr, nullptr);
    return a;
  }
};

}  // namespace

TEST_F(GfxTest, StartUpDefaults) {
  EXPECT_EQ(gfx::__pltlen, 34);
  EXPECT_EQ(gfx::__plt[1], 0xFF4C006Bu);
  EXPECT_EQ(gfx::__plt[34], 0xFF000000u);  // cyclic
  uint8_t dark = 99, bright = 99;
  gfx::darkestbrightest(&dark, &bright);
  EXPECT_EQ(dark, 0);
  EXPECT_EQ(bright, 33);
  EXPECT_EQ(gfx::srfname(), "pixel");
  EXPECT_EQ(__state->clip_x1, 0);
  EXPECT_EQ(__state->pal[200], 200);
  EXPECT_EQ(__state->palt[0], 1);
  EXPECT_EQ(__state->palt[1], 0);
  EXPECT_EQ(__state->sfillp_col[7], 7);
  EXPECT_TRUE(__state->fillp_opaque);
}

TEST_F(GfxTest, PaletteFillAndExtremes) {
  const uint32_t abc[] = {0x12345678, 0x000001, 0x000002};
  EXPECT_EQ(gfx::palette(abc, 3), 3);
  EXPECT_EQ(gfx::__plt[0], 0xFF345678u);  // top byte forced
  EXPECT_EQ(gfx::__plt[3], 0xFF345678u);
  EXPECT_EQ(gfx::__plt[5], 0xFF000002u);
  EXPECT_EQ(gfx::__plt[255], 0xFF345678u);  // 255 mod 3 = 0
  EXPECT_EQ(gfx::palette(), (std::vector<uint32_t>{0xFF345678u, 0xFF000001u, 0xFF000002u}));

  std::vector<uint32_t> many(300);
  for (size_t i = 0; i < many.size(); ++i) many[i] = uint32_t(i);
  EXPECT_EQ(gfx::palette(many), 256);
  // 65536 colours once narrowed to 16 bits as an empty list.
  EXPECT_EQ(gfx::palette(std::vector<uint32_t>(65536, 0xFFFFFF)), 256);

  struct {
    std::vector<uint32_t> cols;
    uint8_t dark, bright;
  } cases[] = {
      {{0x000000, 0x000000, 0xFFFFFF}, 0, 2},  // first of equal darks
      {{0x808080}, 0, 0},
      {{0xFFFFFF, 0x000000, 0xFFFFFF}, 1, 0},
  };
  for (auto& c : cases) {
    gfx::palette(c.cols);
    uint8_t d = 99, b = 99;
    gfx::darkestbrightest(&d, &b);
    EXPECT_EQ(d, c.dark);
    EXPECT_EQ(b, c.bright);
  }
  gfx::palette("pico8");
  EXPECT_EQ(gfx::__darkest, 0);
  EXPECT_EQ(gfx::__brightest, 7);

  cap.lines.clear();
  EXPECT_EQ(gfx::palette(std::vector<uint32_t>{}), 0);
  EXPECT_TRUE(cap.has("ERR Cannot use an empty palette."));
  EXPECT_EQ(gfx::__pltlen, 16);  // unchanged
}

TEST_F(GfxTest, Presets) {
  struct {
    const char* name;
    size_t n;
    uint32_t first, last;
  } cases[] = {
      {"vantreul_gb", 4, 0x332C50, 0xE2F3E4},      {"gb_chocolate", 4, 0xFFE4C2, 0x422936},
      {"black_zero_gb", 4, 0x2E463D, 0x7E8416},    {"pokemon_gb", 4, 0x181010, 0xFFEFFF},
      {"blessing", 5, 0x74569B, 0xD8BFD8},         {"oil6", 6, 0xFBF5EF, 0x272744},
      {"nyx8", 8, 0x08141E, 0xF6D6BD},             {"equpix15", 15, 0x101024, 0xFFF8C0},
      {"pico8", 16, 0x000000, 0xFFCCAA},           {"sweetie16", 16, 0x1A1C2C, 0x324056},
      {"grunge_shift", 16, 0x000000, 0xD86CB4},    {"bubblegum16", 16, 0x16171A, 0x002859},
      {"mail24", 24, 0x17111A, 0xFFFFFF},          {"arcade29", 29, 0xFF4D4D, 0x412F2F},
      {"pico8+", 32, 0x000000, 0xFF9D81},          {"ufo50", 32, 0xFFFFFF, 0x4430BA},
      {"famicube", 64, 0x000000, 0xFFFFFF},        {"ovt_splendor128", 128, 0x050403, 0x2A1E23},
  };
  EXPECT_EQ(gfx::__pltpresets.size(), 18u);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gfx::palette(c.name), c.n);
    EXPECT_EQ(gfx::__plt[0], 0xFF000000u | c.first);
    EXPECT_EQ(gfx::__plt[c.n - 1], 0xFF000000u | c.last);
    std::vector<uint32_t> p = gfx::palette();
    std::sort(p.begin(), p.end());
    EXPECT_EQ(std::unique(p.begin(), p.end()), p.end());  // distinct
  }
  EXPECT_EQ(gfx::__pltpresets.at("pico8+")[16], 0x291814u);
  for (const char* bad : {"PICO8", ".png", ""}) {
    cap.lines.clear();
    EXPECT_EQ(gfx::palette(std::string(bad)), 0);
    EXPECT_TRUE(cap.has("ERR '" + std::string(bad) + "' isn't a preset palette."));
  }
}

TEST_F(GfxTest, ColourFunctions) {
  // Expected words from an independent script of the same arithmetic.
  struct {
    uint8_t h, s, v;
    uint32_t want;
  } cases[] = {{0, 255, 255, 0xFFFF0000},   {128, 255, 255, 0xFF00FFFF}, {0, 0, 33, 0xFF202020},
               {43, 200, 180, 0xFFB2B326},  {255, 255, 255, 0xFFFF0005}, {85, 255, 255, 0xFF01FF00}};
  for (auto& c : cases) EXPECT_EQ(gfx::hsv(c.h, c.s, c.v), c.want) << int(c.h) << "," << int(c.s) << "," << int(c.v);
  EXPECT_EQ(gfx::rgb(255, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(gfx::rgb(1, 2, 3), 0xFF010203u);
}

TEST_F(GfxTest, ClipTable) {
  gfx::newsrf(32, 24, "t", -1);
  gfx::target("t");
  struct {
    int32_t cam_x, x, y, w, h;
    bool rel;
    int32_t x0, y0, x1, y1;
  } cases[] = {
      {0, 10, 10, 0, 0, false, 10, 10, 9, 9},            // empty: nothing draws
      {0, -5, -5, 10, 10, false, 0, 0, 4, 4},
      {0, 4, 4, 100, 100, false, 4, 4, 31, 23},          // cut to the target
      {8, 8, 0, 16, 16, true, 0, 0, 15, 15},             // camera-relative
      {0, 10, 0, INT32_MAX, 5, false, 10, 0, 31, 4},      // no wrap: to the edge
      {INT32_MIN, INT32_MAX, 0, INT32_MAX, 1, true, INT32_MAX, 0, 31, 0},
  };
  for (auto& c : cases) {
    __state->cam_x = c.cam_x;
    gfx::clip(c.x, c.y, c.w, c.h, c.rel);
    EXPECT_EQ(__state->clip_x0, c.x0) << c.x;
    EXPECT_EQ(__state->clip_y0, c.y0) << c.x;
    EXPECT_EQ(__state->clip_x1, c.x1) << c.x;
    EXPECT_EQ(__state->clip_y1, c.y1) << c.x;
  }
  gfx::clip();
  EXPECT_EQ(__state->clip_x1, 31);
  EXPECT_EQ(__state->clip_y1, 23);
}

TEST_F(GfxTest, Setters) {
  gfx::camera(3, 4);
  gfx::tcamera(-5, 1);
  EXPECT_EQ(__state->cam_x, -2);
  EXPECT_EQ(__state->cam_y, 5);
  gfx::camera();
  EXPECT_EQ(__state->cam_x, 0);
  gfx::color(uint16_t(0x0C07));
  EXPECT_EQ(__state->col0, 7);
  EXPECT_EQ(__state->col1, 12);
  gfx::pal(3, 5, false);
  gfx::pal(4, 6, true);  // no window: nothing
  EXPECT_EQ(__state->pal[3], 5);
  EXPECT_EQ(__state->pal[4], 4);
  gfx::pal({{1, 9}, {1, 8}}, false);  // the later pair wins
  EXPECT_EQ(__state->pal[1], 8);
  __state->palt[0] = 0;
  __state->palt[2] = 1;
  gfx::pal();
  EXPECT_EQ(__state->pal[3], 3);
  EXPECT_EQ(__state->pal[1], 1);
  EXPECT_EQ(__state->palt[0], 1);
  EXPECT_EQ(__state->palt[2], 0);
}

TEST_F(GfxTest, DataStrings) {
  EXPECT_EQ(gfx::newsrf("h3:012345", "a", -1), "a");
  int32_t w = 0, h = 0;
  gfx::srfsize("a", &w, &h);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(std::memcmp(px("a"), "\0\1\2\3\4\5", 6), 0);
  gfx::target("a");
  EXPECT_EQ(gfx::expsrf(), "h3:012345");
  px("a")[5] = 16;
  EXPECT_EQ(gfx::expsrf(), "3:000102030410");

  EXPECT_EQ(gfx::newsrf("2:0A1b2C3d", "b", -1), "b");
  EXPECT_EQ(std::memcmp(px("b"), "\x0A\x1B\x2C\x3D", 4), 0);
  EXPECT_EQ(gfx::newsrf(" +2:0102", "c", -1), "c");
  gfx::srfsize("c", &w, &h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);

  // Extra digits never reach past the surface's own bytes.
  int32_t at = 200;
  ASSERT_EQ(gfx::newsrf(8, 1, "sentinel", at + 8), "sentinel");
  std::memset(px("sentinel"), 0xEE, 8);
  EXPECT_EQ(gfx::newsrf("h4:0123456789", "d", at), "d");
  gfx::srfsize("d", &w, &h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(px("sentinel")[0], 0xEE);

  // Round trips in both forms.
  for (const char* src : {"h5:0123456789ABCDEF0123", "3:FF00807F0102"}) {
    gfx::newsrf(src, "orig", -1);
    gfx::target("orig");
    std::string text = gfx::expsrf();
    EXPECT_EQ(gfx::newsrf(text, "copy", -1), "copy");
    gfx::target("copy");
    EXPECT_EQ(gfx::expsrf(), text);
  }

  for (const char* bad : {"0:00", "-2:0000", "x:00", "h:0", "abc", "99999999999:00"}) {
    cap.lines.clear();
    EXPECT_EQ(gfx::newsrf(bad, "bad", -1), "") << bad;
    EXPECT_TRUE(cap.has("ERR Couldn't make surface 'bad': data string is misformatted.")) << bad;
    EXPECT_EQ(gfx::_getsrf("bad"), nullptr);
  }
}

TEST_F(GfxTest, EngineNamesFillTheFirstHole) {
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(gfx::newsrf(1, 1, -1), std::to_string(i));
  gfx::newsrf(1, 1, "7", -1);
  gfx::newsrf(1, 1, "08", -1);  // not plain decimal: names nothing in the sequence
  gfx::delsrf("2");
  gfx::delsrf("4");
  const char* want[] = {"2", "4", "6", "8", "9"};
  for (const char* w : want) EXPECT_EQ(gfx::newsrf(1, 1, -1), w);
  gfx::delsrf("1");
  gfx::newsrf(1, 1, "1", -1);  // taken again by name
  EXPECT_EQ(gfx::newsrf(1, 1, -1), "10");
}

TEST_F(GfxTest, NamesReplacementAndDeletion) {
  EXPECT_EQ(gfx::newsrf(8, 8, -1), "1");
  EXPECT_EQ(gfx::newsrf(8, 8, -1), "2");
  gfx::delsrf("1");
  EXPECT_TRUE(cap.has("  . Deleted surface '1'."));
  EXPECT_EQ(gfx::newsrf(8, 8, -1), "1");

  int32_t first = addr_of("2");
  cap.lines.clear();
  EXPECT_EQ(gfx::newsrf(8, 8, "2", -1), "2");
  EXPECT_TRUE(cap.has(" !! Surface '2' already exists, deleting it."));
  EXPECT_FALSE(cap.has("  . Deleted surface '2'."));
  EXPECT_EQ(addr_of("2"), first);  // the old part was released first

  gfx::_protect_srf("2", true);
  cap.lines.clear();
  EXPECT_EQ(gfx::newsrf(4, 4, "2", -1), "");
  EXPECT_TRUE(cap.has(" !! Cannot delete protected surface '2'."));
  gfx::delsrf("2");
  EXPECT_NE(gfx::_getsrf("2"), nullptr);
  gfx::_protect_srf("2", false);
  gfx::delsrf("nope");
  EXPECT_TRUE(cap.has(" !! Could not delete inexistant surface 'nope'."));

  // Deleting a target or a sheet repairs every state, not only the current.
  gfx::newsrf(16, 16, "sheet", -1);
  gfx::target("sheet");
  __state->spritesheet = gfx::_getsrf("sheet");
  state::newstate();  // a copy: same target and sheet
  gfx::clip(2, 2, 4, 4, false);
  gfx::delsrf("sheet");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(state::__states[i].target, gfx::__placeholder.get());
    EXPECT_EQ(state::__states[i].spritesheet, nullptr);
    EXPECT_EQ(state::__states[i].clip_x1, 0);
    EXPECT_EQ(state::__states[i].clip_y1, 0);
  }
}

TEST_F(GfxTest, TargetFailuresAndQueries) {
  gfx::newsrf(5, 7, "t", 40);
  gfx::target("t");
  gfx::clip(1, 1, 2, 2, false);
  cap.lines.clear();
  gfx::target("missing");
  EXPECT_TRUE(cap.has("ERR Cannot target inexistant surface 'missing'."));
  EXPECT_EQ(gfx::srfname(), "t");
  EXPECT_EQ(__state->clip_x1, 2);
  int32_t a = 0, size = 0;
  std::string chunk;
  gfx::srfmem(&a, &size, &chunk);
  EXPECT_EQ(a, 40);
  EXPECT_EQ(size, 35);
  EXPECT_EQ(chunk, "_pimlo_");
  int32_t w = -1;
  gfx::srfsize("missing", &w, nullptr);
  EXPECT_EQ(w, -1);  // nothing written
  EXPECT_FALSE(gfx::_is_target_window());
  gfx::target();
  EXPECT_EQ(gfx::srfname(), "pixel");
  EXPECT_EQ(__state->clip_x0, 0);
  EXPECT_EQ(__state->clip_x1, 0);
  EXPECT_EQ(__state->clip_y1, 0);
}

TEST_F(GfxTest, PlaceholderByteIsReserved) {
  // Drawing without a window writes byte 0 of the engine chunk: no object
  // may be placed there.
  EXPECT_EQ(gfx::newsrf(1, 1, "one", -1), "one");
  EXPECT_EQ(addr_of("one"), 500);  // byte 0 skipped, then past the default font's 1 to 499
  EXPECT_EQ(gfx::newsrf(0, 0, "none", -1), "none");
  EXPECT_NE(addr_of("none"), 0);
  EXPECT_EQ(*gfx::__placeholder->px, memory::chkptr(0u));
}

TEST_F(GfxTest, ReleaseByIdentity) {
  // A foreign part bearing the surface's part name sits below it: deleting
  // the surface releases its own part, never the namesake.
  uint8_t** foreign = memory::reqchk(10, 4, "s_srf", true);
  ASSERT_NE(foreign, nullptr);
  gfx::newsrf(4, 4, "s", 20);
  gfx::delsrf("s");
  EXPECT_EQ(memory::chkptr(std::string("s_srf")), foreign);
  std::vector<std::string> names;
  std::vector<int32_t> starts, sizes;
  memory::lsreqs(names, starts, sizes);
  EXPECT_EQ(std::count(starts.begin(), starts.end(), 20), 0);
  EXPECT_EQ(std::count(starts.begin(), starts.end(), 10), 1);
}

TEST_F(GfxTest, PngPaletteAndSurface) {
  EXPECT_EQ(gfx::palette(data_dir + "pal_rows.png"), 4);
  EXPECT_EQ(gfx::palette(), (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF010203u}));
  EXPECT_EQ(gfx::palette(data_dir + "many.png"), 256);
  EXPECT_EQ(gfx::__plt[255], 0xFFFF0007u);  // colour 255 in row order: (255, 0, 7)

  gfx::palette(std::vector<uint32_t>{0x000000, 0x141414});
  // The ".png" is appended for a disk file.
  EXPECT_EQ(gfx::newsrf(data_dir + "tie", "img", -1), "");
  EXPECT_EQ(gfx::newsrf(data_dir + "tie.png", "img", -1), "img");
  EXPECT_TRUE(cap.has("  . Correctly loaded '" + data_dir + "tie.png' into 'img' surface."));
  EXPECT_EQ(std::memcmp(px("img"), "\0\1\1\0", 4), 0);

  testutil::tempdir_t tmp;
  testutil::write_file(tmp.path + "broken.png", "not a png");
  cap.lines.clear();
  EXPECT_EQ(gfx::palette(tmp.path + "broken.png"), 0);
  bool seen = false;
  for (auto& l : cap.lines) seen |= l.rfind("ERR Can't load " + tmp.path + "broken.png for palette generation: ", 0) == 0;
  EXPECT_TRUE(seen);
  EXPECT_EQ(gfx::newsrf(tmp.path + "broken.png", "x", -1), "");
  seen = false;
  for (auto& l : cap.lines) seen |= l.rfind("ERR Can't load " + tmp.path + "broken.png: ", 0) == 0;
  EXPECT_TRUE(seen);
}

TEST_F(GfxTest, ScreenshotWithoutWindowDoesNothing) {
  testutil::tempdir_t tmp;
  gfx::srfshot(tmp.path + "shot", 0, 5, false);
  EXPECT_TRUE(cap.has(" !! srfshot() failed: dimensions should be above 0."));
  cap.lines.clear();
  gfx::srfshot(tmp.path + "shot", 2.0, false);
  gfx::srfshot(tmp.path + "shot", -1.0, false);
  EXPECT_TRUE(cap.lines.empty());
}

TEST_F(GfxTest, ResetKeepsPaletteAndDeletesSurfaces) {
  gfx::palette("nyx8");
  gfx::newsrf(4, 4, "a", -1);
  gfx::camera(5, 5);
  __state->pal[2] = 9;
  __state->fillp = 0x5A5A;
  gfx::reset_text();
  gfx::reset_gfx();
  EXPECT_EQ(gfx::__pltlen, 8);
  EXPECT_EQ(gfx::_getsrf("a"), nullptr);
  EXPECT_EQ(__state->cam_x, 0);
  EXPECT_EQ(__state->pal[2], 2);
  EXPECT_EQ(__state->fillp, 0x5A5A);
}

TEST_F(GfxTest, PresentTableAndRows) {
  gfx::palette(std::vector<uint32_t>{0x111111, 0x222222, 0x333333});
  uint8_t disp[256];
  for (int i = 0; i < 256; ++i) disp[i] = uint8_t(i);
  disp[1] = 2;
  uint32_t table[256];
  gfx::_present_table(disp, 2, table);  // index 2 (and 1, mapped to 2) clear
  EXPECT_EQ(table[0], 0xFF111111u);
  EXPECT_EQ(table[1], 0x00333333u);
  EXPECT_EQ(table[2], 0x00333333u);
  EXPECT_EQ(table[4], 0xFF222222u);  // 4 mod 3
  gfx::_present_table(disp, -1, table);
  EXPECT_EQ(table[1], 0xFF333333u);
  // Rows with a gap between them (a texture pitch wider than the row).
  const uint8_t src[6] = {0, 1, 2, 3, 4, 5};
  uint32_t dst[8];
  std::fill(dst, dst + 8, 0xDEADBEEFu);
  gfx::_present_pixels(src, 3, 2, table, reinterpret_cast<uint8_t*>(dst), 16);
  EXPECT_EQ(dst[0], 0xFF111111u);
  EXPECT_EQ(dst[2], 0xFF333333u);
  EXPECT_EQ(dst[3], 0xDEADBEEFu);  // the gap is left alone
  EXPECT_EQ(dst[4], 0xFF111111u);  // index 3
  EXPECT_EQ(dst[6], 0xFF333333u);  // index 5 -> 5 mod 3 = 2
  EXPECT_EQ(dst[7], 0xDEADBEEFu);
}
