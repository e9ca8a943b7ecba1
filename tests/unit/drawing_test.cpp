// Drawing primitives read back pixel by pixel: line stepping, rectangles,
// circles and triangles with camera, clip and fill patterns, the circle's row
// form against its stepping, and far-apart coordinates.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

#include "draw_fixture.h"
#include "pimlo/gfx/drawing.h"
#include "pimlo/gfx/gfx.h"

using namespace pimlo;
using drawtest::map_t;

namespace {

struct DrawingTest : drawtest::DrawFixture {};

// One drawing and the picture it must leave. The number of rows in the expected map also sets the
// height of the target, while the width is fixed at 12.
struct scene_t {
  const char* name;
  std::function<void()> draw;
  map_t expected;
};

const map_t blank = {"............", "............", "............", "............", "............",
                     "............", "............", "............", "............", "............"};

}  // namespace

TEST_F(DrawingTest, Scenes) {
  const scene_t scenes[] = {
      {"lines step by repeated addition",
       [] {
         gfx::color(7, 0);
         gfx::line(0, 0, 6, 1);  // step 3 adds 1/6 three times: 0.99999..., not 1
         // Eleven steps climb three rows, 3/11 of a row each, rounded to the nearest: column 5 is
         // at 1.36 and stays in row 3, column 6 is at 1.64 and moves to row 4.
         gfx::line(0, 2, 11, 5);
         // This line is steeper than it is wide, so it steps by rows and rounds the column: from
         // (1, 9) upward the columns are 1, 2, 2, 3, 3, 4, one pixel in each row.
         gfx::line(1, 9, 4, 4);
       },
       {"7777........", "....777.....", "77..........", "..7777......", "....7.7777..", "...7......77",
        "...7........", "..7.........", "..7.........", ".7.........."}},
      {"line from negative coordinates truncates toward zero",
       [] { gfx::line(-2, 0, 2, 4, 7); },
       {"............", "7...........", "7...........", ".7..........", "..7.........", "............",
        "............", "............", "............", "............"}},
      {"line ends both drawn, either direction, and a single point",
       [] {
         gfx::line(3, 1, 0, 0, 7);
         // Both ends are equal, so there is no step to take, yet the pixel must appear. No colour
         // is passed, so the 7 of the line before still holds.
         gfx::line(5, 5, 5, 5);
       },
       {"77..........", "..77........", "............", "............", "............", ".....7......",
        "............", "............", "............", "............"}},
      {"small circles",
       [] {
         gfx::color(7, 0);
         // A radius ending in a half gives an even width with the extra column on the left: 1.5
         // around x = 2 covers columns 0 to 3, a 4 by 4 block without its corners.
         gfx::circfill(2, 2, 1.5);
         // By the same rule 2.5 is six pixels wide, columns 5 to 10 around x = 8.
         gfx::circ(8, 3, 2.5);
         gfx::circfill(3, 7, 0.5);
         gfx::circ(9, 8, 1);
       },
       {".77...7777..", "7777.7....7.", "7777.7....7.", ".77..7....7.", ".....7....7.", "......7777..",
        "..77........", "..77.....7..", "........7.7.", ".........7.."}},
      {"circle outline around a filled one",
       [] {
         gfx::circ(5, 4, 3, 7);
         gfx::circfill(5, 4, 2);
       },
       {"............", "...77777....", "..7.777.7...", "..7777777...", "..7777777...", "..7777777...",
        "..7.777.7...", "...77777....", "............", "............"}},
      {"radius edges: 0, 0.4 and -0.3 are one pixel, -1 is nothing, 1 fill is a plus",
       [] {
         gfx::color(7, 0);
         gfx::circfill(0, 0, 0);
         gfx::circfill(2, 0, 0.4);
         gfx::circfill(4, 0, -0.3);
         gfx::circfill(6, 0, -1);
         // The outline gives nothing at -0.5, whereas the fill at -0.3 above still gives its one
         // pixel.
         gfx::circ(6, 0, -0.5);
         gfx::circfill(9, 3, 1);
       },
       {"7.7.7.......", "............", ".........7..", "........777.", ".........7..", "............",
        "............", "............", "............", "............"}},
      {"filled triangle rows",
       [] { gfx::trifill(2, 0, 9, 4, 0, 7, 7); },
       {"..7.........", "..777.......", ".777777.....", ".7777777....", ".777777777..", ".777777.....",
        "7777........", "7...........", "............", "............"}},
      {"flat-top triangle starting above the clip",
       [] { gfx::trifill(1, -3, 10, -3, 4, 6, 7); },
       {"..7777777...", "..777777....", "...77777....", "...7777.....", "...777......", "....77......",
        "....7.......", "............", "............", "............"}},
      {"triangle whose middle vertex lies above the clip",
       [] { gfx::trifill(0, -6, 11, -2, 3, 8, 7); },
       {".777777777..", ".777777777..", "..7777777...", "..777777....", "..77777.....", "..7777......",
        "...777......", "...77.......", "...7........", "............"}},
      {"flat-bottom triangle and the corner fixture",
       [] {
         gfx::trifill(6, 1, 1, 8, 11, 8, 7);
         gfx::trifill(0, 0, 4, 0, 0, 4, 3);
       },
       {"33333.......", "3333..7.....", "333..777....", "33...777....", "3...77777...", "...7777777..",
        "..777777777.", "..777777777.", ".77777777777", "............"}},
      {"triangle on one row spans all three vertices; outline joins the vertices",
       [] {
         gfx::trifill(2, 0, 4, 0, 9, 0, 7);
         gfx::tri(0, 2, 6, 2, 0, 8, 3);
       },
       {"..77777777..", "............", "3333333.....", "3....3......", "3...3.......", "3..3........",
        "3.3.........", "33..........", "3..........."}},
      {"transparent pattern is anchored to the target, not to the camera or shape",
       [] {
         gfx::camera(1, 1);
         // Bit (y & 3) * 4 + (x & 3) of the pattern belongs to target pixel (x, y). Row 0 uses the
         // lowest four bits, 0xA, where bits 1 and 3 are set: columns 1 and 3 are left alone and
         // columns 0 and 2 are drawn.
         gfx::fillp(0x5A5A, true);
         gfx::rectfill(1, 1, 6, 4, 7);
       },
       {"7.7.7.......", ".7.7.7......", "7.7.7.......", ".7.7.7......", "............", "............",
        "............", "............", "............", "............"}},
      {"opaque patterns draw the secondary colour on set bits",
       [] {
         gfx::fillp(0x5A5A, false);
         // In a colour word the low byte is the primary colour, here 7, and the high byte the
         // secondary, here 12, shown as 'c'. Clear pattern bits take the first and set bits the
         // second.
         gfx::rectfill(0, 0, 3, 1, 0x0C07);
         gfx::camera(0, -2);
         // Only the four bits of pattern row 0 are set, so the secondary colour fills each target
         // row divisible by 4. The shape starts at target row 2, and the band still falls on row
         // 4, its third row.
         gfx::fillp(0x000F, false);
         gfx::rectfill(5, 0, 8, 5);  // target rows 2..7; row 4 starts a pattern cell
       },
       {"7c7c........", "c7c7........", ".....7777...", ".....7777...", ".....cccc...", ".....7777...",
        ".....7777...", ".....7777...", "............", "............"}},
      {"rectangles: a side outside the clip is dropped; corners in any order",
       [] {
         // The clip starts at column 2, so the left side of the first rectangle, at column 1,
         // disappears as a whole while the other three sides are drawn from column 2 on.
         gfx::clip(2, 0, 20, 20, false);
         gfx::rect(1, 1, 4, 3, 7);
         gfx::rect(10, 8, 7, 6);
         gfx::rect(9, 1, 9, 1);
       },
       {"............", "..777....7..", "....7.......", "..777.......", "............", "............",
        ".......7777.", ".......7..7.", ".......7777.", "............"}},
      {"draw palette map and colour words that stay set",
       [] {
         // Colour 7 is written as 9 from here on. The state keeps the 7 itself, and the map is
         // applied as each pixel is drawn, so the later calls without a colour give 9 too.
         gfx::pal(7, 9, false);
         gfx::pset(1, 1, 0x0C07);
         gfx::pset(2, 2);
         gfx::camera(8, 8);
         gfx::pset(8, 8);
       },
       {"9...........", ".9..........", "..9.........", "............", "............", "............",
        "............", "............", "............", "............"}},
      {"an inverted clip draws nothing",
       [] {
         // A clip without width or height holds no pixel, not even its own corner (5, 5), so each
         // primitive below has to leave the target untouched.
         gfx::clip(5, 5, 0, 0, false);
         gfx::color(7, 7);
         gfx::pset(5, 5);
         gfx::line(0, 0, 11, 9);
         gfx::rect(0, 0, 11, 9);
         gfx::rectfill(0, 0, 11, 9);
         gfx::circ(5, 5, 3);
         gfx::circfill(5, 5, 3);
         gfx::circfill(5, 5, 3000);
         gfx::tri(0, 0, 11, 0, 5, 9);
         gfx::trifill(0, 0, 11, 0, 5, 9);
       },
       blank},
  };
  for (const scene_t& s : scenes) {
    SCOPED_TRACE(s.name);
    make_target(12, s.expected.size());
    // Camera, clip, pattern and palette outlast a scene and are put back before the next. The
    // colours are not, so a scene has to set its own before it relies on them.
    gfx::camera();
    gfx::clip();
    gfx::fillp(0, false);
    gfx::pal();
    s.draw();
    EXPECT_EQ(read(), s.expected);
    gfx::delsrf("t");
  }
}

// Every primitive under a camera, a clip rectangle and the checkerboard
// pattern, transparent and opaque: the pattern follows target pixels and
// nothing lands outside the clip.
TEST_F(DrawingTest, EachPrimitiveWithCameraClipAndPattern) {
  // The two forms of each primitive share the same geometry; where the transparent one leaves a
  // gap, the opaque one shows 'c'.
  struct case_t {
    const char* name;
    bool opaque;
    std::function<void()> draw;
    map_t expected;
  } cases[] = {
      {"pset transparent", false, [] { gfx::pset(3, 2); },
       {"..........", "..........", "..........", "..........",
        "..........", "..........", "..........", ".........."}},
      {"pset opaque", true, [] { gfx::pset(3, 2); },
       {"..........", "..........", "..........", "....c.....",
        "..........", "..........", "..........", ".........."}},
      {"line transparent", false, [] { gfx::line(0, -1, 9, 5); },
       {"..........", "...7......", "....7.....", ".....7....",
        "..........", "..........", "..........", ".........."}},
      {"line opaque", true, [] { gfx::line(0, -1, 9, 5); },
       {"..........", "..c7......", "....7.....", ".....7c...",
        ".......c..", "........c.", "..........", ".........."}},
      {"rect transparent", false, [] { gfx::rect(-1, 0, 6, 4); },
       {"..........", ".7.7.7.7..", "..........", ".......7..",
        "..........", ".7.7.7.7..", "..........", ".........."}},
      {"rect opaque", true, [] { gfx::rect(-1, 0, 6, 4); },
       {"..........", ".7c7c7c7..", ".......c..", ".......7..",
        ".......c..", ".7c7c7c7..", "..........", ".........."}},
      {"rectfill transparent", false, [] { gfx::rectfill(2, -3, 8, 6); },
       {"..........", "...7.7.7..", "....7.7.7.", "...7.7.7..",
        "....7.7.7.", "...7.7.7..", "....7.7.7.", ".........."}},
      {"rectfill opaque", true, [] { gfx::rectfill(2, -3, 8, 6); },
       {"..........", "...7c7c7c.", "...c7c7c7.", "...7c7c7c.",
        "...c7c7c7.", "...7c7c7c.", "...c7c7c7.", ".........."}},
      {"circ transparent", false, [] { gfx::circ(4, 3, 3); },
       {"..........", "...7.7.7..", "..7.....7.", "..........",
        "..7.....7.", "..........", "..7.....7.", ".........."}},
      {"circ opaque", true, [] { gfx::circ(4, 3, 3); },
       {"..........", "...7c7c7..", "..7.....7.", "..c.....c.",
        "..7.....7.", "..c.....c.", "..7.....7.", ".........."}},
      {"circfill transparent", false, [] { gfx::circfill(4, 3, 2.5); },
       {"..........", "...7.7....", "..7.7.7...", "...7.7.7..",
        "..7.7.7...", "...7.7.7..", "....7.7...", ".........."}},
      {"circfill opaque", true, [] { gfx::circfill(4, 3, 2.5); },
       {"..........", "...7c7c...", "..7c7c7c..", "..c7c7c7..",
        "..7c7c7c..", "..c7c7c7..", "...c7c7...", ".........."}},
      {"tri transparent", false, [] { gfx::tri(0, 5, 8, -2, 7, 5); },
       {"..........", ".......7..", "......7...", ".....7....",
        "........7.", "..........", "..7.7.7.7.", ".........."}},
      {"tri opaque", true, [] { gfx::tri(0, 5, 8, -2, 7, 5); },
       {"..........", ".......7..", "......7...", "....c7..c.",
        "...c....7.", "..c.....c.", ".c7c7c7c7.", ".........."}},
      {"trifill transparent", false, [] { gfx::trifill(-1, 6, 8, -2, 8, 6); },
       {"..........", ".......7..", "......7.7.", ".....7.7..",
        "....7.7.7.", "...7.7.7..", "..7.7.7.7.", ".........."}},
      {"trifill opaque", true, [] { gfx::trifill(-1, 6, 8, -2, 8, 6); },
       {"..........", ".......7c.", "......7c7.", ".....7c7c.",
        "...c7c7c7.", "..c7c7c7c.", ".c7c7c7c7.", ".........."}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    make_target(10, 8);
    // The camera moves shapes one pixel right and down, and the clip leaves columns 1 to 8 and
    // rows 1 to 6. For example, pset(3, 2) lands on (4, 3), whose bit in 0x5A5A, number 12, is
    // set: nothing appears when transparent, a 'c' when opaque.
    gfx::camera(-1, -1);
    gfx::clip(1, 1, 8, 6, false);
    gfx::fillp(0x5A5A, !c.opaque);
    gfx::color(7, 12);
    c.draw();
    EXPECT_EQ(read(), c.expected);
    gfx::delsrf("t");
  }
}

TEST_F(DrawingTest, ClsAndPgetBypassTheDrawState) {
  make_target(4, 3);
  gfx::pal(3, 5, false);
  gfx::fillp(0xFFFF, true);
  gfx::clip(1, 1, 1, 1, false);
  // With the state set above, a drawn shape could change nothing: every pattern bit is transparent
  // and the clip holds one pixel. cls still writes the plain 3 everywhere, not the mapped 5.
  gfx::cls(3);
  EXPECT_EQ(read(), (map_t{"3333", "3333", "3333"}));
  // pget: camera applied, clip respected (0 outside), no palette map.
  gfx::camera(-1, -1);
  // The camera turns (0, 0) into target pixel (1, 1), the only one inside the clip. The next call
  // reads (2, 2), which is on the target but outside the clip, and so gets 0 until the clip is
  // reset.
  EXPECT_EQ(gfx::pget(0, 0), 3);
  EXPECT_EQ(gfx::pget(1, 1), 0);
  gfx::clip();
  EXPECT_EQ(gfx::pget(1, 1), 3);
  // Subtracting the camera's -1 from INT32_MAX does not fit in 32 bits; the position has to count
  // as outside and not wrap round.
  EXPECT_EQ(gfx::pget(INT32_MAX, INT32_MIN), 0);
}

// The row form draws large circles from the closed form of the stepping; it
// must give the stepping's pixels for every radius, centre and clip.
TEST_F(DrawingTest, CircleRowFormMatchesStepping) {
  make_target(40, 40, "a");
  make_target(40, 40, "b");
  // The centres lie in the middle, near a corner and, for the last two, outside the target, so
  // arcs enter the clip from several sides.
  const int32_t centres[][2] = {{20, 20}, {3, 31}, {-15, 10}, {45, 44}};
  for (bool filled : {false, true}) {
    for (const auto& c : centres) {
      // Halves are exact in binary, so the sum does not drift and the loop covers 120 radii, 60.0
      // included.
      for (double r = 0.5; r <= 60.0; r += 0.5) {
        for (const char* name : {"a", "b"}) {
          gfx::target(name);
          gfx::cls(0);
          // Changing the target resets the clip to the whole of it, so the clip has to be set
          // after target() in each round.
          gfx::clip(2, 5, 33, 30, false);
          gfx::color(7, 0);
          // The path is named outright, so both forms run at every radius and not just at the
          // sizes where each would normally be chosen.
          gfx::_circ(c[0], c[1], r, filled, name[0] == 'a' ? gfx::circ_path_e::stepping : gfx::circ_path_e::rows);
        }
        ASSERT_EQ(read("a"), read("b")) << "filled " << filled << " centre " << c[0] << "," << c[1] << " r " << r;
      }
    }
  }
}

// Far-apart coordinates: nothing overflows, and the work follows what lands
// in the clip rectangle (these finish at once instead of walking 2^32 steps).
TEST_F(DrawingTest, FarApartCoordinates) {
  const map_t full = {"7777", "7777", "7777"};
  const map_t diagonal = {"7...", ".7..", "..7."};
  const map_t row1 = {"....", "7777", "...."};
  struct case_t {
    const char* name;
    std::function<void()> draw;
    map_t expected;
  } cases[] = {
      {"rectfill", [] { gfx::rectfill(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX); }, full},
      {"rect sides far outside", [] { gfx::rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX); },
       map_t{"....", "....", "...."}},
      {"line", [] { gfx::line(-2000000000, 1, 2000000000, 1); }, row1},
      {"diagonal line", [] { gfx::line(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX); }, diagonal},
      {"circfill", [] { gfx::circfill(2, 1, 2.0e9); }, full},
      {"circfill beyond int range", [] { gfx::circfill(2, 1, 1.0e300); }, full},
      {"circ far outside", [] { gfx::circ(2, 1, 2.0e9); }, map_t{"....", "....", "...."}},
      {"circ NaN", [] { gfx::circfill(2, 1, std::nan("")); }, map_t{"....", "....", "...."}},
      {"trifill", [] { gfx::trifill(-2000000000, -10, 2000000000, -10, 0, 2000000000); }, full},
      {"tri", [] { gfx::tri(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX); }, diagonal},
      {"camera at the limit", [] {
         // Taking this camera from the pset position gives x = -4294967295 and y = 4294967295.
         // Neither fits in 32 bits, where x would wrap round to column 1 of the target.
         gfx::camera(INT32_MAX, INT32_MIN);
         gfx::pset(INT32_MIN, INT32_MAX);
         gfx::rectfill(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX);
       }, map_t{"....", "....", "...."}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    make_target(4, 3);
    gfx::camera();
    gfx::color(7, 0);
    c.draw();
    EXPECT_EQ(read(), c.expected);
    gfx::delsrf("t");
  }
}

// The fills of spans (a few stores, blocks of 16 or memset by length; solid,
// patterned or blended with a period of four) and the clip kept in the draw
// state against the per-pixel rule with the clip cut at every call: each fill
// pattern, opaque and transparent, with and without a palette map, inside the
// target's own edges and inside a clip with a camera.
TEST_F(DrawingTest, FastPathsMatchTheGeneralPath) {
  make_target(301, 13);
  scramble("t", 3, 16);
  struct pattern_t {
    uint16_t pattern;
    bool transparent;
  };
  // The list includes the extremes: 0 draws the primary colour everywhere, 0xFFFF opaque the
  // secondary everywhere, and 0xFFFF transparent nothing at all.
  const pattern_t patterns[] = {{0, false},      {0xFFFF, false}, {0xFFFF, true}, {0x5A5A, false},
                                {0x5A5A, true},  {0x000F, false}, {0x1248, true}, {0x8421, false},
                                {0x7BDE, true},  {0xF0F0, false}, {0x0001, true}};
  struct frame_t {
    int32_t x0, y0, w, h, cam_x, cam_y;
  };
  const frame_t frames[] = {{0, 0, 301, 13, 0, 0}, {5, 2, 283, 9, 3, -2}};
  bool drew = false;
  for (const pattern_t& p : patterns) {
    for (bool mapped : {false, true}) {
      for (const frame_t& f : frames) {
        // same_both_ways puts back the pixels between its two runs but not the draw state, so
        // everything that draw depends on is set here. That includes the colours, which the last
        // pset loop in draw changes.
        auto prepare = [&] {
          gfx::pal();
          if (mapped) gfx::pal(7, 3, false);
          gfx::camera(f.cam_x, f.cam_y);
          gfx::clip(f.x0, f.y0, f.w, f.h, false);
          gfx::fillp(p.pattern, p.transparent);
          gfx::color(7, 12);
        };
        auto draw = [&] {
          // Adding the camera to each coordinate cancels it, so the shapes are placed in target
          // pixels in both frames.
          const int32_t cx = f.cam_x, cy = f.cam_y;
          // Rows of every length from 1 to 40 at each phase of the pattern,
          // and rows cut by each side of the clip.
          for (int32_t w = 1; w <= 40; ++w) {
            // For w = 5 the rectangle starts at column 36 and covers five columns of rows 5 to 7;
            // the height runs through one, two and three rows as w grows.
            int32_t x = (w * 7) % 240 + (w & 3), y = w % 13;
            gfx::rectfill(x + cx, y + cy, x + w - 1 + cx, y + (w % 3) + cy);
          }
          // This one straddles the top left corner of the clip and keeps 3 columns by 2 rows; the
          // next straddles the bottom right and keeps 2 columns of the last row.
          gfx::rectfill(f.x0 - 3 + cx, f.y0 - 2 + cy, f.x0 + 2 + cx, f.y0 + 1 + cy);
          gfx::rectfill(f.x0 + f.w - 2 + cx, f.y0 + f.h - 1 + cy, f.x0 + f.w + 3 + cx, f.y0 + f.h + 2 + cy);
          gfx::rectfill(-9 + cx, 5 + cy, 300 + cx, 5 + cy);
          gfx::rectfill(20 + cx, 9 + cy, 290 + cx, 10 + cy);
          // The left side lies one column before the clip and the bottom one row below it, so only
          // the top and right sides can appear.
          gfx::rect(f.x0 - 1 + cx, f.y0 + 1 + cy, 60 + cx, f.y0 + f.h + cy);
          gfx::circfill(250 + cx, 6 + cy, 7.5);
          gfx::circ(f.x0 + cx, 4 + cy, 5);
          gfx::trifill(100 + cx, -4 + cy, 180 + cx, 8 + cy, 95 + cx, 14 + cy);
          gfx::line(f.x0 - 4 + cx, 0 + cy, 300 + cx, 12 + cy);
          for (int32_t x = -1; x <= 301; x += 3) gfx::pset(x + cx, (x / 3) % 14 - 1 + cy);
          // Pixels read back from row 11 become colours in row 12, so pget is compared along with
          // the drawing. In the second frame the clip ends at row 10, and this loop changes
          // nothing.
          for (int32_t x = 0; x < 40; ++x) gfx::pset(x + 200 + cx, 12 + cy, gfx::pget(x + cx, 11 + cy) + 0x0C00);
        };
        std::string what = "pattern " + std::to_string(p.pattern) + (p.transparent ? " transparent" : " opaque") +
                           (mapped ? ", mapped" : "") + ", clip " + std::to_string(f.x0);
        // The call has to stand before "|| drew". The other way round, the first pass that changed
        // a byte would make the rest of the comparisons be skipped.
        drew = same_both_ways({"t"}, prepare, draw, what) || drew;
      }
    }
  }
  // The check is made over all passes together, because a fully transparent pattern rightly
  // changes nothing. It guards against the two paths agreeing merely because neither drew.
  EXPECT_TRUE(drew);
  // A solid rectangle over whole rows is one fill.
  auto whole = [] { gfx::rectfill(-1, 3, 301, 8, 9); };
  EXPECT_TRUE(same_both_ways({"t"}, [] { gfx::clip(); gfx::camera(); gfx::fillp(0, false); }, whole, "whole rows"));
}

// The clip kept in the state follows every change of clip and target,
// including a target that goes away under a state.
TEST_F(DrawingTest, KeptClipFollowsClipAndTarget) {
  make_target(23, 11, "a");
  make_target(17, 7, "b");
  scramble("a", 5, 9);
  scramble("b", 6, 9);
  auto sequence = [] {
    // The rectangle reaches past both targets on every side, even with the camera moved, so what
    // it fills is the clip itself. Each use after a change of clip or target shows whether the
    // kept clip followed.
    auto mark = [] {
      gfx::rectfill(-50, -50, 50, 50);
      gfx::circfill(8, 4, 9.5);
    };
    gfx::target("a");
    gfx::clip(2, 1, 9, 7, false);
    gfx::color(3, 0);
    mark();
    gfx::camera(4, -2);
    gfx::clip(3, 3, 9, 9, true);
    gfx::color(4, 0);
    mark();
    gfx::target("b");  // the whole of the new target
    gfx::color(5, 0);
    mark();
    // Nothing is drawn under this clip. It is there to be replaced by the change of target that
    // follows, and must not carry over to "a".
    gfx::clip(-4, 2, 10, 100, false);
    gfx::target("a");
    gfx::clip(14, 6, 50, 50, false);
    gfx::color(6, 0);
    mark();
    gfx::newsrf(4, 4, "gone", -1);
    gfx::target("gone");
    gfx::delsrf("gone");  // back on the placeholder, one byte
    // Fills that still used the clip of the deleted 4 x 4 surface would write past the single byte
    // that is left.
    mark();
    gfx::target("b");
    gfx::clip(1, 1, 3, 3, false);
    gfx::color(7, 0);
    mark();
  };
  // The sequence ends with the camera at (4, -2), but its first marks are drawn before it moves
  // the camera. Without the reset the second run would start from a different state than the
  // first.
  EXPECT_TRUE(same_both_ways({"a", "b"}, [] { gfx::camera(); }, sequence, "clip and target changes"));
}

// Filled rectangles over random cases against a model written here, pixel by
// pixel from the rules: corners in any order, camera, a clip that may pass
// the target's edges or be empty, any fill pattern opaque or transparent, a
// scrambled palette map, and both the plain and the colour-word forms (which
// leaves the colours set). Widths reach past the fills' block sizes.
TEST_F(DrawingTest, RectfillMatchesAModelOverRandomCases) {
  const uint32_t W = 300, H = 11;
  make_target(W, H);
  scramble("t", 11, 256);
  // The model is carried on from rectangle to rectangle like the target itself, so each comparison
  // covers everything drawn so far.
  std::vector<uint8_t> model = bytes("t");
  uint32_t seed = 2024;
  auto rnd = [&seed](int32_t lo, int32_t hi) {  // lo..hi inclusive
    // The lowest bits of a generator of this kind repeat after a few steps, so they are shifted
    // out before the remainder is taken. The fixed seed gives the same numbers in every run.
    seed = seed * 1664525u + 1013904223u;
    return lo + int32_t((seed >> 8) % uint32_t(hi - lo + 1));
  };
  uint8_t map[256];
  for (int c = 0; c < 256; ++c) map[c] = uint8_t(c);
  for (int n = 0; n < 3000; ++n) {
    if (n % 50 == 0) {
      // A new palette map, clip, camera and pattern every 50 rectangles.
      gfx::pal();
      for (int c = 0; c < 256; ++c) map[c] = uint8_t(c);
      for (int k = rnd(0, 6); k > 0; --k) {
        uint8_t a = uint8_t(rnd(0, 255)), b = uint8_t(rnd(0, 255));
        // Entries do not chain: after 1 to 2 and 2 to 3, colour 1 is drawn as 2. A plain table
        // with one assignment per call therefore mirrors the palette, and a repeated source colour
        // keeps its last entry.
        gfx::pal(a, b, false);
        map[a] = b;
      }
    }
    // Camera, clip and pattern change every 10 rectangles, so five sets of them meet each palette
    // map.
    if (n % 10 == 0) {
      gfx::camera(rnd(-20, 20), rnd(-5, 5));
      if (rnd(0, 3) == 0) gfx::clip();
      else gfx::clip(rnd(-10, 290), rnd(-3, 10), rnd(-2, 320), rnd(-1, 14), false);
      const uint16_t patterns[] = {0, 0xFFFF, 0x5A5A, 0x000F, 0x8421, uint16_t(rnd(0, 65535))};
      gfx::fillp(patterns[rnd(0, 5)], rnd(0, 1) == 1);
    }
    // The model takes camera, clip, pattern and colours from the state after the call. The
    // comparison is thus about how pixels are filled, not about how clip() or camera() arrive at
    // their values.
    const state_t& st = *__state;
    int32_t x0 = rnd(-30, 330), x1 = rnd(-30, 330), y0 = rnd(-4, 14), y1 = rnd(-4, 14);
    if (rnd(0, 2) == 0) x1 = x0 + rnd(-9, 9);  // small ones as well
    const bool worded = rnd(0, 1) == 1;
    const uint16_t word = uint16_t(rnd(0, 65535));
    if (worded) gfx::rectfill(x0, y0, x1, y1, word);
    else gfx::rectfill(x0, y0, x1, y1);
    if (worded) {
      // The word sets both colours and they stay: 0x0C07 gives 7 and 12. A later rectangle without
      // a word uses them again, which is why the model reads them from the state.
      EXPECT_EQ(st.col0, uint8_t(word));
      EXPECT_EQ(st.col1, uint8_t(word >> 8));
    }
    // The model: every target pixel inside the rectangle (after the camera),
    // the clip and the target, by its pattern bit.
    const int64_t ax = std::min(x0, x1) - int64_t(st.cam_x), bx = std::max(x0, x1) - int64_t(st.cam_x);
    const int64_t ay = std::min(y0, y1) - int64_t(st.cam_y), by = std::max(y0, y1) - int64_t(st.cam_y);
    for (int64_t y = 0; y < H; ++y) {
      for (int64_t x = 0; x < W; ++x) {
        if (x < ax || x > bx || y < ay || y > by) continue;
        if (x < st.clip_x0 || x > st.clip_x1 || y < st.clip_y0 || y > st.clip_y1) continue;
        // Pixel (5, 2) looks at bit 2 * 4 + 1 = 9. The position is the target's own, so neither
        // the camera nor the rectangle shifts the pattern.
        const bool set = (st.fillp >> ((y & 3) * 4 + (x & 3))) & 1;
        if (!set) model[size_t(y * W + x)] = map[st.col0];
        else if (st.fillp_opaque) model[size_t(y * W + x)] = map[st.col1];
      }
    }
    const std::vector<uint8_t> got = bytes("t");
    if (got != model) {
      size_t k = 0;
      while (got[k] == model[k]) ++k;
      // FAIL leaves the test at once; after one wrong rectangle the target and the model would go
      // on differing, and each later round would report it again.
      FAIL() << "rectangle " << n << " (" << x0 << ", " << y0 << ")-(" << x1 << ", " << y1 << ") pattern "
             << st.fillp << (st.fillp_opaque ? " opaque" : " transparent") << ": first difference at (" << k % W
             << ", " << k / W << "): " << int(got[k]) << " against " << int(model[k]);
    }
  }
}
