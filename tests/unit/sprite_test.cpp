// Sprites read back pixel by pixel: cells with flips, sizes and clipping, the
// pixel rule (pair patterns, transparency, palette map), sheet rectangles one
// to one and scaled, rotations, the grid and the no-sheet warnings.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

#include "draw_fixture.h"
#include "pimlo/gfx/drawing.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/sprite.h"

using namespace pimlo;
using drawtest::map_t;

namespace {

// 16 x 8 sheet, 4 x 4 cells: cell 0 is asymmetric, cell 1 a box, cell 4 a
// ring of 12s.
const map_t sheet = {"123.5555........", "456.5..5........", "789a5..5........", "...b5555........",
                     "cccc............", "c..c............", "c..c............", "cccc.........3.."};

struct SpriteTest : drawtest::DrawFixture {
  void SetUp() override {
    DrawFixture::SetUp();
    gfx::newsrf(16, 8, "s", -1);
    fill("s", sheet);
    gfx::spritesheet("s");
    gfx::sprgrid(4, 4);
  }
};

struct scene_t {
  const char* name;
  uint8_t background;
  std::function<void()> draw;
  map_t expected;
};

void run_scenes(SpriteTest& t, const scene_t* scenes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const scene_t& s = scenes[i];
    SCOPED_TRACE(s.name);
    t.make_target(uint32_t(s.expected[0].size()), uint32_t(s.expected.size()));
    gfx::cls(s.background);
    gfx::camera();
    gfx::clip();
    gfx::pal();
    gfx::sfillp();
    s.draw();
    EXPECT_EQ(t.read(), s.expected);
    gfx::delsrf("t");
  }
}

}  // namespace

TEST_F(SpriteTest, Cells) {
  const scene_t scenes[] = {
      {"one cell, colour 0 transparent", 15, [] { gfx::spr(0, 1, 1); },
       {"ffffffff", "f123ffff", "f456ffff", "f789afff", "ffffbfff", "ffffffff"}},
      {"mirrored each way", 15,
       [] {
         gfx::spr(0, 0, 0, 1, 1, true, false);
         gfx::spr(0, 4, 0, 1, 1, false, true);
       },
       {"f321fffb", "f654789a", "a987456f", "bfff123f"}},
      {"a cell and a half", 15, [] { gfx::spr(0, 0, 0, 1.5, 1, false, false); },
       {"123f55ff", "456f5fff", "789a5fff", "fffb55ff"}},
      {"2 x 2 cells mirrored left to right", 15, [] { gfx::spr(0, 0, 0, 2, 2, true, false); },
       {"5555f321", "5ff5f654", "5ff5a987", "5555bfff", "ffffcccc", "ffffcffc", "ffffcffc", "ffffcccc"}},
      {"clipping never shifts the mirrored image", 15,
       [] {
         gfx::camera(1, 0);
         gfx::clip(0, 0, 12, 2, false);
         gfx::spr(0, 0, 0, 2, 1, false, true);
       },
       {"ffb5555f", "89a5ff5f", "ffffffff", "ffffffff"}},
      {"pair patterns, transparency after substitution, palette map", 15,
       [] {
         gfx::palt(5, true);
         gfx::palt(0, false);
         gfx::pal(2, 13, false);
         gfx::sfillp(3, 0xFFFF, 0x0703);
         gfx::sfillp(1, 0x0000, 0x0705);
         gfx::sfillp(4, 0x5A5A, 0x0E04);
         gfx::spr(0, 0, 0);
       },
       {"fd7.", "ef6.", "789a", "...b"}},
      {"cell index beyond the grid, zero and negative sizes draw nothing", 15,
       [] {
         gfx::spr(9, 0, 0);
         gfx::spr(8, 0, 0);
         gfx::spr(0, 0, 0, 0, 1, false, false);
         gfx::spr(0, 0, 0, 1, -1, false, false);
         gfx::spr(0, 0, 0, std::nan(""), 1, false, false);
       },
       {"ffff", "ffff"}},
      {"an inverted clip draws no sprite", 15,
       [] {
         gfx::clip(5, 5, 0, 0, false);
         gfx::spr(0, 0, 0);
         gfx::spr(0, 0, 0, 2, 2, true, true);
         gfx::sspr(0, 0, 4, 4, 0, 0);
         gfx::sspr(0, 0, 4, 4, 0, 0, 8, 8);
         gfx::aspr(0, 2, 2, 0.3, 1, 1, 1, 1);
         gfx::asspr(0, 0, 4, 4, 2, 2, 0.3, 1, 1);
       },
       {"ffff", "ffff"}},
  };
  run_scenes(*this, scenes, std::size(scenes));
}

TEST_F(SpriteTest, SheetRectangles) {
  const scene_t scenes[] = {
      {"negative source x keeps each pixel's place", 15, [] { gfx::sspr(-2, 0, 6, 4, 0, 0); },
       {"ff123fff", "ff456fff", "ff789aff", "fffffbff"}},
      {"doubled and mirrored by a negative width", 15, [] { gfx::sspr(0, 0, 4, 4, 7, 0, -8, 8); },
       {"ff332211", "ff332211", "ff665544", "ff665544", "aa998877", "aa998877", "bbffffff", "bbffffff"}},
      {"halved", 15, [] { gfx::sspr(0, 0, 8, 4, 0, 0, 4, 2); }, {"1355", "795f"}},
      {"cut source, mirrored, clipped", 15,
       [] {
         gfx::clip(3, 0, 10, 2, false);
         gfx::sspr(-2, 0, 4, 4, 9, 0, -8, 4);
       },
       {"fff211ff", "fff544ff", "ffffffff", "ffffffff"}},
      {"zero sizes and sources off the sheet draw nothing", 15,
       [] {
         gfx::sspr(0, 0, 4, 4, 0, 0, 0, 4);
         gfx::sspr(0, 0, 4, 4, 0, 0, 4, 0);
         gfx::sspr(16, 0, 4, 4, 0, 0, 4, 4);
         gfx::sspr(-4, 0, 4, 4, 0, 0, 4, 4);
         gfx::sspr(-4, 0, 4, 4, 0, 0);
       },
       {"ffff", "ffff"}},
  };
  run_scenes(*this, scenes, std::size(scenes));
}

// Expected pictures of the turns are the cell rotated about its centre with
// the footprint of angle 0; the eighth turn and the scaled quarter turn are
// the stepping's own pictures (the latter loses its first source row and
// column), worked out once by an independent script.
TEST_F(SpriteTest, Rotations) {
  const scene_t scenes[] = {
      {"angle 0 is the cell placed by its centre", 0, [] { gfx::aspr(0, 5, 4, 0, 1, 1, 1, 1); },
       {"..........", "..........", "...123....", "...456....", "...789a...", "......b...", "..........",
        ".........."}},
      {"angle 0 scaled is the scaled copy", 0, [] { gfx::aspr(0, 5, 4, 0, 1, 1, 2, 2, 2, 2); },
       {".112233...", ".112233...", ".445566...", ".445566...", ".778899aa.", ".778899aa.", ".......bb.",
        ".......bb."}},
      {"quarter turn clockwise", 0, [] { gfx::aspr(0, 5, 4, 0.25, 1, 1, 1, 1); },
       {"..........", "..........", "....741...", "....852...", "....963...", "...ba.....", "..........",
        ".........."}},
      {"half turn", 0, [] { gfx::aspr(0, 5, 4, 0.5, 1, 1, 1, 1); },
       {"..........", "..........", "...b......", "...a987...", "....654...", "....321...", "..........",
        ".........."}},
      {"three-quarter turn", 0, [] { gfx::aspr(0, 5, 4, 0.75, 1, 1, 1, 1); },
       {"..........", "..........", ".....ab...", "...369....", "...258....", "...147....", "..........",
        ".........."}},
      {"eighth turn", 0, [] { gfx::aspr(0, 5, 4, 0.125, 1, 1, 1, 1); },
       {"..........", "..........", "....42....", "...7863...", "....99....", ".....a....", "..........",
        ".........."}},
      {"two cells, quarter turn at scale 2", 0, [] { gfx::aspr(0, 8, 8, 0.25, 2, 1, 2, 2); },
       {"................", ".......8855.....", ".......8855.....", ".......9966.....", ".......9966.....",
        ".....bbaa.......", ".....bbaa.......", ".....555555.....", ".....555555.....", ".....55.........",
        ".....55.........", ".....55.........", ".....55.........", ".....555555.....", ".....555555.....",
        "................"}},
      {"zero scales and cells off the grid draw nothing", 0,
       [] {
         gfx::aspr(0, 5, 4, 0.25, 1, 1, 0, 1);
         gfx::aspr(0, 5, 4, 0.25, 1, 1, 1, 0);
         gfx::aspr(9, 5, 4, 0.25, 1, 1, 1, 1);
         gfx::asspr(0, 0, 4, 4, 5, 4, 0.25, 0, 1);
         gfx::aspr(0, 5, 4, 0.25, 1, 1, std::nan(""), 1);
         gfx::aspr(0, 5, 4, 0.25, 1, 1, 1, 1, INFINITY, 0);
       },
       {"..........", ".........."}},
  };
  run_scenes(*this, scenes, std::size(scenes));
}

TEST_F(SpriteTest, SheetRectangleRotationKeepsTheAnchorOnItsPixel) {
  // Cutting x -2 off the rectangle moves the anchor with it: the default
  // anchor (3, 2) of the 6-wide rectangle becomes (1, 2) of the cut one.
  make_target(10, 8, "a");
  gfx::asspr(-2, 0, 6, 4, 5, 4, 0.5, 1, 1);
  make_target(10, 8, "b");
  gfx::aspr(0, 5, 4, 0.5, 1, 1, 1, 1, 1, 2);
  EXPECT_EQ(read("a"), read("b"));
  EXPECT_NE(read("a"), (map_t(8, "..........")));
}

TEST_F(SpriteTest, GridSheetAndDirectAccess) {
  const state_t& st = *__state;
  EXPECT_EQ(st.grid_cols, 4u);
  EXPECT_EQ(st.grid_rows, 2u);
  EXPECT_EQ(st.grid_count, 8u);
  EXPECT_EQ(gfx::spritesheet(), "s");
  EXPECT_EQ(gfx::sget(2, 0), 3);
  EXPECT_EQ(gfx::sget(100, 100), 0);
  gfx::sset(100, 100, 9);
  gfx::sset(15, 7, 9);
  EXPECT_EQ(gfx::sget(15, 7), 9);

  // A sheet taller than its whole cells shows the strip below them as cell
  // count; a sheet narrower than a cell has no cells at all.
  gfx::newsrf(16, 10, "tall", -1);
  fill("tall", {"................", "................", "................", "................",
                "................", "................", "................", "................",
                "12345678........", "9abcdef1........"});
  gfx::spritesheet("tall");
  EXPECT_EQ(st.grid_count, 8u);
  make_target(5, 3);
  gfx::spr(8, 0, 0);
  EXPECT_EQ(read(), (map_t{"1234.", "9abc.", "....."}));
  gfx::sprgrid(8, 8);
  gfx::newsrf(6, 8, "narrow", -1);
  gfx::spritesheet("narrow");
  EXPECT_EQ(st.grid_count, 0u);
  gfx::cls(0);
  gfx::spr(0, 0, 0);
  gfx::aspr(0, 2, 2, 0.3, 1, 1, 1, 1);
  EXPECT_EQ(read(), (map_t{".....", ".....", "....."}));

  cap.lines.clear();
  gfx::sprgrid(0, 4);
  EXPECT_EQ(st.grid_w, 8u);
  gfx::delsrf("narrow");
  EXPECT_EQ(gfx::spritesheet(), "");
  EXPECT_EQ(gfx::sget(0, 0), 0);
  gfx::spr(0, 0, 0);
  gfx::spr(0, 0, 0, 1, 1, false, false);
  gfx::sspr(0, 0, 4, 4, 0, 0);
  gfx::aspr(0, 0, 0, 0.5, 1, 1, 1, 1);
  gfx::sprgrid(4, 4);
  EXPECT_EQ(st.grid_count, 0u);
  EXPECT_EQ(cap.lines, (std::vector<std::string>{" !! sprgrid(w,h) arguments cannot be 0.",
                                                 "  . Deleted surface 'narrow'.",
                                                 " !! Attempt to draw from inexistent spritesheet.",
                                                 " !! Attempting to draw from inexistant spritesheet.",
                                                 " !! Attempt to draw from inexistent spritesheet.",
                                                 " !! Attempt to draw from inexistent spritesheet."}));
  gfx::spritesheet("nope");
  EXPECT_TRUE(cap.has("ERR Cannot set inexistent surface 'nope' as spritesheet."));
  EXPECT_EQ(gfx::spritesheet(), "");
}

// Far-apart coordinates and huge scales: work stays inside the clip.
TEST_F(SpriteTest, FarApartCoordinates) {
  make_target(4, 3);
  gfx::spr(0, INT32_MIN, INT32_MAX);
  gfx::spr(0, INT32_MAX, INT32_MIN, 1e9, 1e9, true, true);
  EXPECT_EQ(read(), (map_t{"....", "....", "...."}));
  gfx::sspr(0, 0, 1, 1, -2000000000, -2000000000, INT32_MAX, INT32_MAX);
  EXPECT_EQ(read(), (map_t{"1111", "1111", "1111"}));
  gfx::aspr(0, 2, 1, 0.125, 1, 1, 1e9, 1e9, 2, 2);
  EXPECT_EQ(read(), (map_t{"9999", "9999", "9999"}));
  gfx::camera(INT32_MAX, INT32_MIN);
  gfx::aspr(0, INT32_MIN, INT32_MAX, 0.3, 1, 1, 1e300, 1e300);
  gfx::asspr(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX, 0.3, 1e-300, 1e300);
  EXPECT_EQ(read(), (map_t{"9999", "9999", "9999"}));
}

// Every way a sprite call can apply the pixel rule (rows copied with or
// without a colour key, forward or mirrored, in blocks of 16, 8 or single
// bytes; one composed map; the tables per pattern bit) against the rule read
// straight from the draw state, pixel for pixel: each draw state below times
// each cell size, flip and placement against the clip's and the target's
// edges.
TEST_F(SpriteTest, FastPathsMatchTheGeneralPath) {
  gfx::newsrf(40, 24, "big", -1);
  scramble("big", 7, 12);
  gfx::spritesheet("big");
  make_target(37, 23);

  struct state_case_t {
    const char* name;
    std::function<void()> set;
  };
  const state_case_t states[] = {
      {"colour 0 transparent", [] {}},
      {"nothing transparent", [] { gfx::palt(0, false); }},
      {"another colour transparent", [] {
         gfx::palt(0, false);
         gfx::palt(5, true);
       }},
      {"two colours transparent", [] { gfx::palt(5, true); }},
      {"palette map", [] {
         gfx::pal(3, 9, false);
         gfx::pal(9, 3, false);
       }},
      {"a map entry back to itself", [] {
         gfx::pal(3, 9, false);
         gfx::pal(3, 3, false);
       }},
      {"a colour mapped onto the transparent one", [] { gfx::pal(4, 0, false); }},
      {"pair without pattern", [] { gfx::sfillp(4, 0, 0x0007); }},
      {"pair whose colour is transparent", [] {
         gfx::sfillp(4, 0, 0x0700);
         gfx::pal(7, 2, false);
       }},
      {"sprite pattern", [] { gfx::sfillp(5, 0x5A5A, 0x0905); }},
      {"patterns, map and transparency after substitution", [] {
         gfx::sfillp(3, 0x0F0F, 0x0003);
         gfx::sfillp(7, 0x1248, 0x0B02);
         gfx::pal(2, 6, false);
         gfx::palt(11, true);
       }},
      {"pattern set and cleared again", [] {
         gfx::sfillp(5, 0xFFFF, 0x0905);
         gfx::sfillp(5, 0, 5);
       }},
  };

  // Clip and camera: the target's own edges, then a clip inside it.
  struct frame_t {
    int32_t x0, y0, w, h, cam_x, cam_y;
  };
  const frame_t frames[] = {{0, 0, 37, 23, 0, 0}, {3, 2, 29, 17, -2, 3}};

  const uint32_t widths[] = {1, 3, 4, 7, 8, 9, 15, 16, 17, 23, 33, 40};
  bool drew = false;
  for (const state_case_t& sc : states) {
    for (const frame_t& f : frames) {
      auto prepare = [&] {
        gfx::pal();
        gfx::sfillp();
        gfx::camera(f.cam_x, f.cam_y);
        gfx::clip(f.x0, f.y0, f.w, f.h, false);
        sc.set();
      };
      for (uint32_t gw : widths) {
        const uint32_t gh = gw % 5 + 2;
        for (int flips = 0; flips < 4; ++flips) {
          // Cells at each side of each clip edge, in the middle, and outside.
          auto draw = [&] {
            gfx::sprgrid(gw, gh);
            const int32_t xs[] = {f.x0 - int32_t(gw), f.x0 - int32_t(gw) + 1, f.x0 - 1, f.x0, f.x0 + 5,
                                  f.x0 + f.w - int32_t(gw), f.x0 + f.w - 1, f.x0 + f.w};
            const int32_t ys[] = {f.y0 - int32_t(gh), f.y0 - 1, f.y0 + 4, f.y0 + f.h - 2, f.y0 + f.h};
            uint32_t n = 0;
            for (int32_t x : xs) {
              for (int32_t y : ys) {
                gfx::spr(n++ % 3, x + f.cam_x, y + f.cam_y, 1, 1, flips & 1, flips & 2);
              }
            }
            gfx::spr(1, f.x0 + f.cam_x, f.y0 + f.cam_y + 3, 1.5, 0.75, flips & 1, flips & 2);
            gfx::spr(0, f.x0 + f.cam_x + 2, f.y0 + f.cam_y, 2.25, 1, flips & 1, flips & 2);
            if (flips == 0) gfx::spr(2, f.x0 + f.cam_x + 1, f.y0 + f.cam_y + 1);
          };
          std::string what = std::string(sc.name) + ", clip " + std::to_string(f.x0) + ", cell width " +
                             std::to_string(gw) + ", flips " + std::to_string(flips);
          drew = same_both_ways({"t"}, prepare, draw, what) || drew;
        }
      }
      // Sheet rectangles one to one and scaled, and rotations, which apply
      // the composed rule pixel by pixel.
      auto rectangles = [&] {
        gfx::sspr(-3, 1, 19, 9, f.x0 + f.cam_x - 4, f.y0 + f.cam_y + 2);
        gfx::sspr(5, 3, 11, 7, f.x0 + f.cam_x + 9, f.y0 + f.cam_y - 1, -17, 13);
        gfx::sspr(0, 0, 8, 8, f.x0 + f.cam_x + 20, f.y0 + f.cam_y + 6, 12, -20);
        gfx::asspr(2, 2, 13, 9, f.x0 + f.cam_x + 14, f.y0 + f.cam_y + 8, 0.125, 1.5, 1);
        gfx::aspr(1, f.x0 + f.cam_x + 30, f.y0 + f.cam_y + 14, 0.3, 2, 1, 1, 2);
      };
      drew = same_both_ways({"t"}, prepare, rectangles, std::string(sc.name) + ", sheet rectangles") || drew;
    }
  }
  EXPECT_TRUE(drew);

  // The sheet drawn onto itself: blocks must not be read before the writes
  // that come before them, so these rows go pixel by pixel as the rule does.
  gfx::target("big");
  for (const state_case_t& sc : states) {
    auto prepare = [&] {
      gfx::pal();
      gfx::sfillp();
      gfx::camera();
      gfx::clip();
      sc.set();
    };
    auto draw = [] {
      gfx::sprgrid(20, 12);
      gfx::spr(0, 1, 0);
      gfx::spr(0, 3, 1, 1, 1, true, false);
      gfx::spr(1, 14, 0, 1, 1, false, true);
      gfx::sprgrid(8, 8);
      gfx::spr(0, 5, 0, 1, 1, true, true);
      gfx::spr(4, 13, 10);
      gfx::sspr(0, 0, 32, 8, 3, 2);
    };
    same_both_ways({"big"}, prepare, draw, std::string(sc.name) + ", sheet onto itself");
  }
}

// The composed rule follows every change of the state between draws, in
// whatever order the setters come, and belongs to its own state.
TEST_F(SpriteTest, ComposedRuleFollowsTheState) {
  gfx::newsrf(40, 24, "big", -1);
  scramble("big", 11, 10);
  gfx::spritesheet("big");
  gfx::sprgrid(16, 8);
  make_target(37, 23);
  auto prepare = [] {
    gfx::pal();
    gfx::sfillp();
  };
  auto sequence = [] {
    int32_t x = -3;
    auto next = [&x] {
      gfx::spr(0, x, 1);
      gfx::spr(1, x + 1, 12, 1, 1, true, false);
      x += 4;
    };
    next();
    gfx::pal(3, 8, false);
    next();
    gfx::palt(3, true);
    next();
    gfx::palt(0, false);
    next();
    gfx::pal();
    next();
    gfx::sfillp(6, 0x00FF, 0x0106);
    next();
    gfx::pal(1, 9, false);
    next();
    gfx::sfillp(6, 0, 6);
    next();
    gfx::sfillp(2, 0, 0x0005);  // a pair: colour 5's map entry now reaches colour 2 too
    gfx::pal(5, 4, false);
    next();
    gfx::palt(5, true);
    next();
    gfx::pal();
    next();
    gfx::sfillp();
    next();
    // A second state starts as a copy and changes alone.
    state::newstate();
    gfx::palt(7, true);
    next();
    state::state(0);
    next();
  };
  EXPECT_TRUE(same_both_ways({"t"}, prepare, sequence, "setters between draws"));
}

// Cell sprites over random cases against a model written here from the
// pixel rule (pattern bit, pair colour, palt, pal), with the draw state
// changed at random between calls: pal, palt, sfillp and their resets,
// target, camera, clip, grid and the short and long forms with flips. The
// way a call applies the rule is kept between calls, so each change must
// reach it.
TEST_F(SpriteTest, CellsMatchAModelOverRandomCases) {
  const uint32_t SW = 32, SH = 24;
  gfx::newsrf(SW, SH, "sheet", -1);
  scramble("sheet", 5, 8);
  const std::vector<uint8_t> sheet_px = bytes("sheet");
  gfx::spritesheet("sheet");
  const char* names[2] = {"a", "b"};
  const uint32_t tw[2] = {40, 33}, th[2] = {20, 17};
  std::vector<uint8_t> model[2];
  for (int i = 0; i < 2; ++i) {
    make_target(tw[i], th[i], names[i]);
    scramble(names[i], 9 + i, 16);
    model[i] = bytes(names[i]);
  }
  int cur = 1;
  uint32_t seed = 77;
  auto rnd = [&seed](int32_t lo, int32_t hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + int32_t((seed >> 8) % uint32_t(hi - lo + 1));
  };
  // The model's own copy of the rule's tables.
  uint8_t pal[256], palt[256];
  uint16_t pat[256], pair[256];
  auto reset_pal = [&] {
    gfx::pal();
    for (int c = 0; c < 256; ++c) pal[c] = uint8_t(c), palt[c] = c == 0;
  };
  auto reset_sfillp = [&] {
    gfx::sfillp();
    for (int c = 0; c < 256; ++c) pat[c] = 0, pair[c] = uint16_t(c);
  };
  reset_pal();
  reset_sfillp();
  uint32_t gw = 8, gh = 8;
  gfx::sprgrid(gw, gh);
  for (int n = 0; n < 1500; ++n) {
    switch (rnd(0, 12)) {
      case 0: reset_pal(); break;
      case 1: reset_sfillp(); break;
      case 2: {
        uint8_t a = uint8_t(rnd(0, 9)), b = uint8_t(rnd(0, 15));
        gfx::pal(a, b, false);
        pal[a] = b;
        break;
      }
      case 3: {
        uint8_t c = uint8_t(rnd(0, 9));
        bool t = rnd(0, 1) == 1;
        gfx::palt(c, t);
        palt[c] = t;
        break;
      }
      case 4: {
        uint8_t c = uint8_t(rnd(0, 7));
        uint16_t p = rnd(0, 2) == 0 ? 0 : uint16_t(rnd(0, 65535));
        uint16_t q = uint16_t(rnd(0, 9) | rnd(0, 9) << 8);
        gfx::sfillp(c, p, q);
        pat[c] = p;
        pair[c] = q;
        break;
      }
      case 5:
        cur = rnd(0, 1);
        gfx::target(names[cur]);
        break;
      case 6: gfx::camera(rnd(-8, 8), rnd(-8, 8)); break;
      case 7: gfx::clip(rnd(-5, 30), rnd(-5, 15), rnd(0, 40), rnd(0, 20), false); break;
      case 8: {
        const uint32_t sizes[][2] = {{8, 8}, {4, 4}, {5, 7}, {16, 8}, {3, 24}};
        int k = rnd(0, 4);
        gw = sizes[k][0];
        gh = sizes[k][1];
        gfx::sprgrid(gw, gh);
        break;
      }
      default: break;
    }
    const state_t& st = *__state;
    const uint32_t cols = SW / gw, count = cols * (SH / gh);
    const uint32_t cell = uint32_t(rnd(0, int32_t(count) + 1));
    const int32_t x = rnd(-20, 45), y = rnd(-20, 25);
    const bool long_form = rnd(0, 1) == 1;
    const double sizes[] = {0.5, 1, 1.5, 2, 3};
    const double w = long_form ? sizes[rnd(0, 4)] : 1, h = long_form ? sizes[rnd(0, 4)] : 1;
    const bool fx = long_form && rnd(0, 1) == 1, fy = long_form && rnd(0, 1) == 1;
    if (long_form) gfx::spr(cell, x, y, w, h, fx, fy);
    else gfx::spr(cell, x, y);
    // The model.
    if (cell <= count && cols > 0) {
      const int64_t sx = int64_t(cell % cols) * gw, sy = int64_t(cell / cols) * gh;
      const int64_t sw = std::min<int64_t>(int64_t(w * gw), SW - sx), sh = std::min<int64_t>(int64_t(h * gh), SH - sy);
      std::vector<uint8_t>& m = model[cur];
      for (int64_t l = 0; l < sh; ++l) {
        for (int64_t k = 0; k < sw; ++k) {
          const int64_t dx = x - int64_t(st.cam_x) + k, dy = y - int64_t(st.cam_y) + l;
          if (dx < 0 || dy < 0 || dx >= tw[cur] || dy >= th[cur]) continue;
          if (dx < st.clip_x0 || dx > st.clip_x1 || dy < st.clip_y0 || dy > st.clip_y1) continue;
          const uint8_t s = sheet_px[size_t((fy ? sy + sh - 1 - l : sy + l) * SW + (fx ? sx + sw - 1 - k : sx + k))];
          const bool bit = (pat[s] >> ((dy & 3) * 4 + (dx & 3))) & 1;
          const uint8_t c = uint8_t(bit ? pair[s] >> 8 : pair[s]);
          if (!palt[c]) m[size_t(dy * tw[cur] + dx)] = pal[c];
        }
      }
    }
    const std::vector<uint8_t> got = bytes(names[cur]);
    if (got != model[cur]) {
      size_t k = 0;
      while (got[k] == model[cur][k]) ++k;
      FAIL() << "call " << n << ": spr(" << cell << ", " << x << ", " << y << ", " << w << ", " << h << ", " << fx
             << ", " << fy << ") on '" << names[cur] << "' differs first at (" << k % tw[cur] << ", "
             << k / tw[cur] << "): " << int(got[k]) << " against " << int(model[cur][k]);
    }
  }
}
