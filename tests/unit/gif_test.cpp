// The GIF recorder without windows: the ring's slots once it wraps, capture
// cut at the target's edges, the three replays through camera, clip and
// scaling, the refusals of newgif and endgif, the transparent index of a
// 256-colour palette, the frame delay's range, and the files read back by a
// strict reader: every image exactly its pixels, then the end code, then
// nothing, in sub-blocks that end with the one holding the last pixel code.
// The file's bytes are checked against an independent writer by the
// end-to-end tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>

#include "draw_fixture.h"
#include "pimlo/gfx/gif.h"

using namespace pimlo;
using drawtest::map_t;

namespace {

// ------------------------------------------------ a strict GIF reader
// Written from the GIF89a format. LZW: codes of m + 1 bits after each clear
// code; every code but the first after a clear completes one more table
// entry, and once the next entry to fill reaches 2^width the codes grow one
// bit, up to 12 (a full table then takes no entries until the next clear).
// Refused: an image whose data decodes to more or fewer pixels than its
// width x height, lacks the end code or has anything but zero bits after
// it, or has a sub-block after the one that holds the last bit of its last
// pixel code (a reader that stops once it has the pixels would take that
// sub-block's bytes for blocks of the file); an image outside the screen;
// bytes after the trailer.

struct gif_image_t {
  uint32_t x, y, w, h;
  int transparent;  // -1: none
  uint32_t delay;   // hundredths of a second
  std::vector<uint8_t> pixels;
};

struct gif_reader_t {
  const std::string& f;
  size_t p = 0;
  bool loops = false;  // a NETSCAPE2.0 looping block was read

  [[noreturn]] void bad(const std::string& why) const {
    throw std::runtime_error(why + " (byte " + std::to_string(p) + ")");
  }
  uint32_t u8() {
    if (p >= f.size()) bad("the file ends early");
    return uint8_t(f[p++]);
  }
  uint32_t u16() {
    uint32_t lo = u8();
    return lo | u8() << 8;
  }
  // The sub-blocks' bytes; `last` gets where the last one starts in them.
  std::string blocks(size_t* last = nullptr) {
    std::string data;
    for (uint32_t n; (n = u8()) != 0; p += n) {
      if (f.size() - p < n) bad("a sub-block runs past the end");
      if (last) *last = data.size();
      data.append(f, p, n);
    }
    return data;
  }

  std::vector<uint8_t> lzw(const std::string& data, size_t last_block, uint32_t m, size_t count) {
    const uint32_t clear = 1u << m, end = clear + 1, none = 0xFFFF;
    uint16_t prefix[4096];
    uint8_t suffix[4096];
    for (uint32_t c = 0; c < clear; ++c) suffix[c] = uint8_t(c);
    std::vector<uint8_t> out, s;
    uint32_t width = m + 1, hi = end, last = none;  // hi: the entry the next code completes
    size_t bit = 0, pixels_end = 0;  // pixels_end: the bit after the last pixel code
    for (;;) {
      if (bit + width > data.size() * 8) bad("the image data ends without its end code");
      uint32_t code = 0;
      for (uint32_t i = 0; i < width; ++i, ++bit) code |= (uint8_t(data[bit >> 3]) >> (bit & 7) & 1u) << i;
      if (code == clear) {
        width = m + 1;
        hi = end;
        last = none;
        continue;
      }
      if (code == end) break;
      s.clear();
      uint32_t from = code < clear || (code > end && code < hi) ? code
                      : code == hi && last != none          ? last
                                                            : none;
      if (from == none) bad("code " + std::to_string(code) + " is not in the table");
      for (uint32_t c = from;; c = prefix[c]) {
        s.push_back(suffix[c]);
        if (c < clear) break;
      }
      std::reverse(s.begin(), s.end());
      if (from != code) s.push_back(s[0]);
      if (last != none && hi < 4096) {
        prefix[hi] = uint16_t(last);
        suffix[hi] = s[0];
      }
      out.insert(out.end(), s.begin(), s.end());
      if (out.size() > count) bad("too much image data: more than " + std::to_string(count) + " pixels");
      last = code;
      pixels_end = bit;
      if (hi < 4096) ++hi;
      if (hi == 1u << width && width < 12) ++width;
    }
    if (out.size() != count) bad(std::to_string(out.size()) + " pixels of " + std::to_string(count));
    if ((bit + 7) / 8 != data.size()) bad("image data after the end code");
    if (bit % 8 && uint8_t(data.back()) >> (bit % 8)) bad("bits after the end code");
    if ((pixels_end - 1) / 8 < last_block) bad("a sub-block after the one holding the last pixel code");
    return out;
  }

  std::vector<gif_image_t> read(uint32_t& screen_w, uint32_t& screen_h) {
    if (f.compare(0, 6, "GIF89a") != 0) bad("no GIF89a signature");
    p = 6;
    screen_w = u16();
    screen_h = u16();
    uint32_t packed = u8();
    p += 2;
    if (packed & 0x80) p += 3u << ((packed & 7) + 1);
    std::vector<gif_image_t> images;
    int transparent = -1;
    uint32_t delay = 0;
    for (;;) {
      uint32_t b = u8();
      if (b == 0x3B) break;
      if (b == 0x21) {
        if (u8() != 0xF9) {
          loops |= blocks().compare(0, 11, "NETSCAPE2.0") == 0;
          continue;
        }
        if (u8() != 4) bad("a graphic control block not of 4 bytes");
        uint32_t flags = u8();
        delay = u16();
        uint32_t t = u8();
        if (u8() != 0) bad("a graphic control block without its terminator");
        transparent = flags & 1 ? int(t) : -1;
      } else if (b == 0x2C) {
        gif_image_t im;
        im.x = u16();
        im.y = u16();
        im.w = u16();
        im.h = u16();
        im.transparent = transparent;
        im.delay = delay;
        transparent = -1;
        delay = 0;
        uint32_t flags = u8();
        if (flags & 0x40) bad("an interlaced image");
        if (flags & 0x80) p += 3u << ((flags & 7) + 1);
        if (im.x + im.w > screen_w || im.y + im.h > screen_h) bad("an image outside the screen");
        uint32_t m = u8();
        if (m < 2 || m > 8) bad("minimum code size " + std::to_string(m));
        size_t last_block = 0;
        std::string data = blocks(&last_block);
        im.pixels = lzw(data, last_block, m, size_t(im.w) * im.h);
        images.push_back(std::move(im));
      } else {
        bad("an unknown block");
      }
    }
    if (p != f.size()) bad("bytes after the trailer");
    return images;
  }
};

// One recording: its frames (raw bytes, w x h each), what the writer is
// given, and the region each image must cover in frame pixels.
struct recording_t {
  const char* what;
  uint32_t w, h, scale, n;
  int transparent;  // the index every image must name, -1 none
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::array<uint32_t, 4>> regions;  // x, y, w, h
};

// Writes the recording and reads it back strictly. Each image is its region
// scaled, each frame pixel sent scale x scale times: b mod n, or the
// transparent index where the frame before showed the same colour there.
void check_recording(const recording_t& r) {
  SCOPED_TRACE(r.what);
  std::vector<uint32_t> plt(r.n);
  for (uint32_t i = 0; i < r.n; ++i) plt[i] = i * 0x010305;
  std::vector<const uint8_t*> frames;
  for (const auto& f : r.frames) frames.push_back(f.data());
  std::string file = gfx::_gif_file(frames, r.w, r.h, r.scale, plt.data(), r.n, 3);
  uint32_t sw = 0, sh = 0;
  std::vector<gif_image_t> images;
  try {
    images = gif_reader_t{file}.read(sw, sh);
  } catch (const std::runtime_error& e) {
    FAIL() << e.what();
  }
  EXPECT_EQ(sw, r.w * r.scale);
  EXPECT_EQ(sh, r.h * r.scale);
  ASSERT_EQ(images.size(), r.frames.size());
  const uint32_t s = r.scale;
  for (size_t k = 0; k < images.size(); ++k) {
    const gif_image_t& im = images[k];
    const auto& [x0, y0, w, h] = r.regions[k];
    EXPECT_EQ(std::vector<uint32_t>({im.x, im.y, im.w, im.h}), std::vector<uint32_t>({x0 * s, y0 * s, w * s, h * s}))
        << "image " << k;
    EXPECT_EQ(im.transparent, r.transparent) << "image " << k;
    std::vector<uint8_t> want;
    for (uint32_t y = 0; y < h * s; ++y) {
      for (uint32_t x = 0; x < w * s; ++x) {
        size_t at = size_t(y0 + y / s) * r.w + x0 + x / s;
        uint32_t v = r.frames[k][at] % r.n;
        if (r.transparent >= 0 && k > 0 && r.frames[k - 1][at] % r.n == v) v = uint32_t(r.transparent);
        want.push_back(uint8_t(v));
      }
    }
    EXPECT_TRUE(im.pixels == want) << "image " << k << " holds other pixels";
  }
}

// Bytes from a fixed linear congruential sequence.
std::vector<uint8_t> noise(size_t count, uint32_t seed) {
  std::vector<uint8_t> out(count);
  for (auto& b : out) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  return out;
}

// A sequence over k values in which no two neighbouring pairs repeat (the
// Lyndon words of length 1 and 2 in order: a de Bruijn sequence of order 2),
// so that each value after the first makes the coder write one code and
// take one table entry.
std::vector<uint8_t> distinct_pairs(uint32_t k) {
  std::vector<uint8_t> out;
  for (uint32_t a = 0; a < k; ++a) {
    out.push_back(uint8_t(a));
    for (uint32_t b = a + 1; b < k; ++b) {
      out.push_back(uint8_t(a));
      out.push_back(uint8_t(b));
    }
  }
  return out;
}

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

TEST_F(GifTest, StrictReadersTakeEveryImageWhole) {
  // 256 colours, every value drawn: no transparency. 9,216 varied pixels
  // fill the 4,096-code table twice within the frame.
  std::vector<uint8_t> busy = noise(96 * 96, 7);
  // 34 colours: a changed rectangle (every byte in it differs, half of them
  // by 34, so the same colour: transparent), then the same frame again.
  std::vector<uint8_t> a = noise(20 * 12, 3), b = a;
  for (uint32_t y = 3; y <= 7; ++y)
    for (uint32_t x = 5; x <= 9; ++x) b[y * 20 + x] = uint8_t(a[y * 20 + x] + ((x + y) % 2 ? 1 : 34));
  std::vector<uint8_t> c = noise(5 * 4, 11), d = c;
  d[2 * 5 + 1] ^= 1;
  d[1 * 5 + 3] ^= 2;
  const recording_t cases[] = {
      {"the table cleared mid-frame", 96, 96, 1, 256, -1, {busy, busy}, {{0, 0, 96, 96}, {0, 0, 1, 1}}},
      {"frame differences", 20, 12, 1, 34, 63, {a, b, b}, {{0, 0, 20, 12}, {5, 3, 5, 5}, {0, 0, 1, 1}}},
      {"scale 3", 5, 4, 3, 16, 31, {c, d, d}, {{0, 0, 5, 4}, {1, 1, 3, 2}, {0, 0, 1, 1}}},
      {"scale 2, the table cleared", 96, 64, 2, 34, 63, {noise(96 * 64, 5)}, {{0, 0, 96, 64}}},
  };
  for (const auto& r : cases) check_recording(r);
}

TEST_F(GifTest, TheClearCodeAtTheEndHasTheWidthTheReaderExpects) {
  // After the last prefix a reader has completed one more entry; when that
  // makes the next entry 2^width, it reads the clear code one bit wider.
  // Three values 0, 1, 0 at minimum code size 2: clear 4 and codes 0, 1
  // (entries 6, 7), then 0 in 3 bits; the reader's next entry is 8, so the
  // clear code takes 4 bits and the end code 5 is back at 3. From the low
  // bit: 001 000 100 000 0010 101 -> 0x44 0x40 0x05.
  std::vector<uint32_t> plt = {0x000000, 0xFFFFFF, 0xFF0000};
  uint8_t frame[3] = {0, 1, 0};
  std::string file = gfx::_gif_file({frame}, 3, 1, 1, plt.data(), 3, 3);
  EXPECT_EQ(file.substr(file.size() - 17), std::string("\x2C\0\0\0\0\x03\0\x01\0\0\x02\x03\x44\x40\x05\0\x3B", 17));

  // Every frame length up to the pairs' count, and those around each width
  // step of 8-bit codes and the table's clearing at 4,095: each value after
  // the first takes one entry, so every end meets every width.
  for (uint32_t n : {3u, 31u, 256u}) {  // codes from 3, 6 and 9 bits
    std::vector<uint8_t> seq = distinct_pairs(n);
    std::vector<uint32_t> lengths;
    if (n < 256) {
      for (uint32_t len = 1; len <= seq.size(); ++len) lengths.push_back(len);
    } else {
      // entries 258 up: 2^9 after 254 entries, 2^10 after 766, 2^11 after
      // 1,790, the clear at 4,095 after 3,838, 2^9 again 254 after that
      for (uint32_t at : {255u, 767u, 1791u, 3839u, 4094u})
        for (uint32_t len = at - 2; len <= at + 2; ++len) lengths.push_back(len);
    }
    for (uint32_t len : lengths) {
      recording_t r{"", len, 1, 1, n, int(n), {}, {{0, 0, len, 1}}};  // 3 and 31: 2^d - 1
      r.frames.emplace_back(seq.begin(), seq.begin() + len);
      if (n == 256) {  // the highest value not drawn, if any
        r.transparent = 255;
        while (r.transparent >= 0 && std::count(seq.begin(), seq.begin() + len, r.transparent)) --r.transparent;
      }
      std::string what = std::to_string(n) + " colours, " + std::to_string(len) + " pixels";
      r.what = what.c_str();
      check_recording(r);
    }
  }
}

TEST_F(GifTest, TheLastSubBlockHoldsTheLastPixelCode) {
  // One row of varied pixels at every length of a range in which its data
  // passes a sub-block boundary (255 or 510 bytes): the last pixel code ends
  // at every position around it (its byte now and then the last of a full
  // sub-block), the clear and end codes taking one to three more bytes.
  struct {
    uint32_t n, shortest, longest;
  } cases[] = {{3, 1, 2100}, {16, 340, 800}, {256, 200, 250}, {256, 420, 450}};
  std::vector<uint8_t> seq = noise(2100, 1);
  for (const auto& c : cases) {
    for (uint32_t len = c.shortest; len <= c.longest; ++len) {
      int transparent = c.n == 3 ? 3 : 31;
      if (c.n == 256) {  // the highest value not drawn
        transparent = 255;
        while (std::count(seq.begin(), seq.begin() + len, transparent)) --transparent;
      }
      recording_t r{"", len, 1, 1, c.n, transparent, {}, {{0, 0, len, 1}}};
      r.frames.emplace_back(seq.begin(), seq.begin() + len);
      std::string what = std::to_string(c.n) + " colours, " + std::to_string(len) + " pixels";
      r.what = what.c_str();
      check_recording(r);
    }
  }
}

TEST_F(GifTest, FrameTimesAreHundredthsUpTo65535) {
  make_target(2, 1, "src");
  struct {
    double seconds;
    uint32_t delay;
    bool loops;
  } cases[] = {
      {0.004, 0, false},  // no time at all: no looping block
      {0.005, 1, true},
      {655.35, 65535, true},
      {655.36, 65535, true},  // not 0, the low 16 bits of 65536
      {700, 65535, true},     // not 44.64 s
      {1e10, 65535, true},
      {-1, 0, false},  // not 654.36 s, the low 16 bits of -100
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    ASSERT_TRUE(gfx::newgif(2, 1, 1, c.seconds));
    gfx::target("src");
    gfx::gifframe(0, 0);
    gfx::endgif(dir.path + "t", 1);
    std::string file = testutil::read_file(dir.path + "t.gif");
    gif_reader_t reader{file};
    uint32_t sw = 0, sh = 0;
    std::vector<gif_image_t> images;
    try {
      images = reader.read(sw, sh);
    } catch (const std::runtime_error& e) {
      FAIL() << e.what();
    }
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].delay, c.delay);
    EXPECT_EQ(reader.loops, c.loops);
  }
}

}  // namespace
