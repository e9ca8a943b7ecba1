// The GIF recorder without windows: the ring's slots once it wraps, capture
// cut at the target's edges, the three replays through camera, clip and
// scaling, the refusals of newgif and endgif, and the transparent index of a
// 256-colour palette. The file's bytes are checked against an independent
// writer by the end-to-end tests.
#include <gtest/gtest.h>

#include <fstream>

#include "draw_fixture.h"
#include "pimlo/gfx/gif.h"

using namespace pimlo;
using drawtest::map_t;

namespace {

struct GifTest : drawtest::DrawFixture {
  testutil::tempdir_t dir;
  void TearDown() override {
    gfx::newgif(0, 0, 0, 0);
    DrawFixture::TearDown();
  }
  // Captures a frame from a w x 1 surface whose pixels are all v.
  static void capture_flat(uint8_t v) {
    gfx::target("src");
    gfx::cls(v);
    gfx::gifframe(0, 0);
  }
  // Frame i drawn unscaled at (0, 0) of a cleared target "dst".
  static map_t replay(uint32_t i) {
    gfx::target("dst");
    gfx::cls(0);
    gfx::gifstream(i, 0, 0);
    return read();
  }
};

TEST_F(GifTest, TheRingHoldsTheLastCapturesOldestFirst) {
  make_target(2, 1, "src");
  make_target(2, 1, "dst");
  EXPECT_EQ(gfx::giflen(), 0u);
  ASSERT_TRUE(gfx::newgif(2, 1, 3, 0.03));
  capture_flat(1);
  capture_flat(2);
  EXPECT_EQ(gfx::giflen(), 2u);
  EXPECT_EQ(replay(0), map_t{"11"});
  EXPECT_EQ(replay(1), map_t{"22"});
  capture_flat(3);
  capture_flat(4);
  capture_flat(5);
  EXPECT_EQ(gfx::giflen(), 3u);
  EXPECT_EQ(replay(0), map_t{"33"});
  EXPECT_EQ(replay(1), map_t{"44"});
  EXPECT_EQ(replay(2), map_t{"55"});
  EXPECT_EQ(replay(uint32_t(-1)), map_t{"55"});  // wraps in 32 bits: (2^32 - 1 + 5) mod 3
  // A new ring starts counting again; releasing it leaves nothing to draw.
  ASSERT_TRUE(gfx::newgif(2, 1, 3, 0.03));
  EXPECT_EQ(gfx::giflen(), 0u);
  ASSERT_TRUE(gfx::newgif(0, 0, 0, 0));
  EXPECT_EQ(gfx::giflen(), 0u);
  gfx::target("dst");
  gfx::cls(7);
  gfx::gifframe(0, 0);
  gfx::gifstream(0, 0, 0);
  EXPECT_EQ(read(), map_t{"77"});
}

TEST_F(GifTest, CaptureIsCutToTheTargetAndTheRestIsZero) {
  make_target(3, 2, "src");
  fill("src", {"123", "456"});
  make_target(4, 3, "dst");
  ASSERT_TRUE(gfx::newgif(4, 3, 1, 0.03));
  gfx::target("src");
  gfx::camera(5, 5);  // target coordinates: no camera
  gfx::clip(0, 0, 1, 1, false);  // and no clip
  gfx::gifframe(1, -1);
  gfx::camera();
  EXPECT_EQ(replay(0), (map_t{"....", "23..", "56.."}));
  gfx::target("src");
  gfx::gifframe(-2, 1);
  EXPECT_EQ(replay(0), (map_t{"..45", "....", "...."}));
}

TEST_F(GifTest, ReplaysGoThroughCameraClipAndScaling) {
  make_target(4, 2, "src");
  fill("src", {"1234", "5678"});
  ASSERT_TRUE(gfx::newgif(4, 2, 1, 0.03));
  gfx::target("src");
  gfx::gifframe(0, 0);
  make_target(9, 4, "dst");
  struct {
    const char* what;
    int cam_x, cam_y;
    int clip[4];  // x, y, w, h; w 0 = the whole target
    std::vector<int> args;
    map_t want;
  } cases[] = {
      {"unscaled", 0, 0, {0, 0, 0, 0}, {0, 2, 1}, {".........", "..1234...", "..5678...", "........."}},
      {"camera", 1, -1, {0, 0, 0, 0}, {0, 2, 1}, {".........", ".........", ".1234....", ".5678...."}},
      // columns left of the clip rectangle are not drawn; the rest keep their place
      {"clipped", 0, 0, {2, 0, 9, 4}, {0, 0, 0}, {"..34.....", "..78.....", ".........", "........."}},
      {"doubled", 0, 0, {0, 0, 0, 0}, {0, 0, 0, 8, 4},
       {"11223344.", "11223344.", "55667788.", "55667788."}},
      // steps of 4/3 truncated: columns 0, 1, 2
      {"shrunk", 0, 0, {0, 0, 0, 0}, {0, 1, 1, 3, 1}, {".........", ".123.....", ".........", "........."}},
      {"no height", 0, 0, {0, 0, 0, 0}, {0, 0, 0, 8, 0}, {".........", ".........", ".........", "........."}},
      // clipped scaled: the first drawn column samples from its own position
      {"scaled clip", 0, 0, {3, 1, 4, 2}, {0, 0, 0, 8, 4}, {".........", "...2334..", "...6778..", "........."}},
      // part (-2, 0, 4, 2) at 8 x 2: left half cut, destination shifted by 4
      {"part left of the frame", 0, 0, {0, 0, 0, 0}, {0, 0, 0, 8, 2, -2, 0, 4, 2},
       {"....1122.", "....5566.", ".........", "........."}},
      // part (2, 1, 4, 2) at 8 x 4: cut to 2 x 1 of the frame, destination 4 x 2
      {"part past the frame", 0, 0, {0, 0, 0, 0}, {0, 0, 0, 8, 4, 2, 1, 4, 2},
       {"7788.....", "7788.....", ".........", "........."}},
      {"part outside", 0, 0, {0, 0, 0, 0}, {0, 0, 0, 8, 4, 5, 0, 2, 2},
       {".........", ".........", ".........", "........."}},
  };
  for (const auto& c : cases) {
    gfx::target("dst");
    gfx::cls(0);
    gfx::camera(c.cam_x, c.cam_y);
    if (c.clip[2]) gfx::clip(c.clip[0], c.clip[1], c.clip[2], c.clip[3], false);
    const auto& a = c.args;
    if (a.size() == 3)
      gfx::gifstream(a[0], a[1], a[2]);
    else if (a.size() == 5)
      gfx::gifstream(a[0], a[1], a[2], a[3], a[4]);
    else
      gfx::gifstream(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    gfx::camera();
    gfx::clip();
    EXPECT_EQ(read(), c.want) << c.what;
  }
}

TEST_F(GifTest, RefusalsWarnAndWriteNothing) {
  make_target(4, 4, "src");
  struct {
    uint32_t w, h;
    int32_t frames;
    const char* warning;
  } refused[] = {
      {0, 10, 5, "Could not make gif buffer: width, height and max frames must be above 0."},
      {10, 10, 0, "Could not make gif buffer: width, height and max frames must be above 0."},
      {10, 10, -3, "Could not make gif buffer: width, height and max frames must be above 0."},
      {70000, 1, 1, "Could not allocate memory for 1 frames of size 70000 x 1. Maybe try with a lower max frame count."},
      {65535, 65535, 2,
       "Could not allocate memory for 2 frames of size 65535 x 65535. Maybe try with a lower max frame count."},
  };
  for (const auto& r : refused) {
    ASSERT_TRUE(gfx::newgif(2, 2, 1, 0.03));
    cap.lines.clear();
    EXPECT_FALSE(gfx::newgif(r.w, r.h, r.frames, 0.03));
    EXPECT_EQ(cap.lines, std::vector<std::string>{" !! " + std::string(r.warning)});
    EXPECT_EQ(gfx::giflen(), 0u);  // the old ring is gone too
  }
  cap.lines.clear();
  gfx::endgif(dir.path + "none", 1);
  EXPECT_TRUE(cap.has(" !! No gif to end, no gif buffer was allocated."));

  ASSERT_TRUE(gfx::newgif(40000, 10, 1, 0.03));
  gfx::gifframe(0, 0);
  struct {
    uint32_t scale;
    const char* warning;
  } ends[] = {
      {0, "Couldn't make gif, gif scale cannot be 0."},
      {2, "Couldn't make gif, scaled size is too big."},
      {uint32_t(-1), "Couldn't make gif, scaled size is too big."},  // a script's -1
  };
  for (const auto& e : ends) {
    cap.lines.clear();
    gfx::endgif(dir.path + "big", e.scale);
    EXPECT_EQ(cap.lines, std::vector<std::string>{" !! " + std::string(e.warning)});
  }
  EXPECT_FALSE(std::ifstream(dir.path + "big.gif").good());

  // The path gets ".gif"; the recording stays and can be written again.
  ASSERT_TRUE(gfx::newgif(2, 2, 2, 0.03));
  gfx::gifframe(0, 0);
  cap.lines.clear();
  gfx::endgif(dir.path + "clip", 1);
  gfx::endgif(dir.path + "clip.gif", 1);
  EXPECT_TRUE(cap.has("  . Done writing gif file " + dir.path + "clip.gif!"));
  EXPECT_EQ(gfx::giflen(), 1u);
  EXPECT_FALSE(std::ifstream(dir.path + "clip.gif.gif").good());
  cap.lines.clear();
  gfx::endgif(dir.path + "no/such/folder/x", 1);
  EXPECT_TRUE(cap.has(" !! Failed to create gif file."));
}

TEST_F(GifTest, AFullPaletteKeepsColour255) {
  std::vector<uint32_t> plt(256);
  for (uint32_t i = 0; i < 256; ++i) plt[i] = i * 0x010101;
  // The graphic control blocks: (flags, transparent index) of each frame.
  auto controls = [](const std::string& file) {
    std::vector<std::pair<int, int>> out;
    for (size_t p = file.find("\x21\xF9\x04"); p != std::string::npos; p = file.find("\x21\xF9\x04", p + 1))
      out.emplace_back(uint8_t(file[p + 3]), uint8_t(file[p + 6]));
    return out;
  };
  // 255 is drawn: the transparent index is the highest value no frame uses.
  uint8_t a[4] = {0, 255, 255, 0}, b[4] = {0, 255, 254, 0};
  std::string file = gfx::_gif_file({a, b}, 2, 2, 1, plt.data(), 256, 3);
  EXPECT_EQ(controls(file), (std::vector<std::pair<int, int>>{{0x05, 253}, {0x05, 253}}));
  EXPECT_EQ(uint8_t(file[10]), 0xF7);  // 256 entries
  // Every value used: no transparency, every pixel as it is.
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
  file = gfx::_gif_file({all.data(), all.data()}, 16, 16, 1, plt.data(), 256, 3);
  EXPECT_EQ(controls(file), (std::vector<std::pair<int, int>>{{0x04, 0}, {0x04, 0}}));
  // Below 256 colours the index past the palette is transparent.
  file = gfx::_gif_file({a, b}, 2, 2, 1, plt.data(), 34, 3);
  EXPECT_EQ(controls(file), (std::vector<std::pair<int, int>>{{0x05, 63}, {0x05, 63}}));
}

}  // namespace
