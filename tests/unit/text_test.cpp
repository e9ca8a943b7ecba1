// Fonts and text without any window: the default font's structure read back
// from memory, the font data string read and written, default-font and
// draw-state rules, print, bprint and strwidth results with clip, camera,
// dy and surrogate pairs, glyphs drawn pixel for pixel, the PNG strip and
// TrueType loaders against independent references, and UTF-8 conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "draw_fixture.h"
#include "pimlo/gfx/state.h"
#include "pimlo/memory/memory.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/sprite.h"
#include "pimlo/gfx/text.h"
#include "pimlo/lua/lua.h"
#include "pimlo/lua/lua_lib.h"
#include "pimlo/gfx/text_testing.h"

using namespace pimlo;
using drawtest::map_t;

namespace {

const std::string data_dir = std::string(PIMLO_TEST_DATA) + "/text/";
const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct TextTest : drawtest::DrawFixture {
  void SetUp() override {
    DrawFixture::SetUp();
    cap.lines.clear();
  }
  // The lines logged, without those of the package lookup: the unit tests
  // run without a game package, so every loader's first ask reports that.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& l : cap.lines)
      if (l.find("because no project is loaded") == std::string::npos) out.push_back(l);
    return out;
  }
  static gfx::font_t* get(const std::string& name) {
    auto it = gfx::__fonts.find(name);
    return it == gfx::__fonts.end() ? nullptr : it->second.get();
  }
  // Start and size of a part of the current chunk, by name; -1 when none.
  static std::pair<int32_t, int32_t> part(const std::string& name) {
    std::vector<std::string> names;
    std::vector<int32_t> starts, sizes;
    memory::lsreqs(names, starts, sizes);
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return {starts[i], sizes[i]};
    return {-1, -1};
  }
  // A glyph's pixels, read from the font's bytes by the packing rule: row by
  // row, rows not padded, least significant bit first.
  static map_t glyph_rows(const gfx::font_t* f, const gfx::glyph_t& g) {
    const uint8_t* b = *f->bitmap + g.off;
    map_t out;
    for (uint32_t r = 0, n = 0; r < g.h; ++r) {
      std::string row;
      for (uint32_t c = 0; c < g.w; ++c, ++n) row += (b[n / 8] >> (n % 8)) & 1 ? '#' : '.';
      out.push_back(row);
    }
    return out;
  }
};

// A font data string taken apart by its grammar, independently of the reader.
struct parsed_t {
  uint32_t header = 0;
  struct entry_t {
    uint32_t w, h, y, off;
  };
  std::map<uint32_t, entry_t> glyphs;
  std::string bitmap;
};

parsed_t parse(const std::string& data) {
  parsed_t p;
  size_t bar = data.find('|'), last = data.rfind('|');
  p.header = uint32_t(std::stoul(data.substr(0, bar), nullptr, 16));
  for (size_t pos = bar + 1; pos <= last;) {
    size_t end = data.find('|', pos), eq = data.find('=', pos);
    auto hex = [&](size_t a, size_t b) { return uint32_t(std::stoul(data.substr(a, b - a), nullptr, 16)); };
    p.glyphs[hex(pos, eq)] = {hex(eq + 1, eq + 3), hex(eq + 3, eq + 5), hex(eq + 5, eq + 7), hex(eq + 7, end)};
    pos = end + 1;
  }
  p.bitmap = data.substr(last + 1);
  return p;
}

// A 3 x 3 glyph 'a' and a 2 x 2 glyph 'b' raised one row; space 2.
//   a: #.#  b: ##
//      .#.     #.
//      ###
const char* const small_font = "1|61=0303000|62=0202FF2|D50107";

}  // namespace

TEST_F(TextTest, DefaultFontStructureInMemory) {
  // Read back through the exporter and parsed by hand: codes, boxes and
  // offsets from the data, the bits from the engine chunk itself.
  std::string heights[11];
  heights[4] = "\"'^`";
  heights[5] = "-";
  heights[6] = "*=";
  heights[7] = "#+~";
  heights[9] = "@";
  heights[10] = "(),/;[]\\_gjpqy{}|";
  parsed_t p = parse(gfx::expfnt());
  EXPECT_EQ(p.header, 5u);
  std::vector<uint32_t> codes;
  for (uint32_t c = 0x21; c <= 0x7E; ++c) codes.push_back(c);
  codes.push_back(0xAD);
  std::vector<uint32_t> found;
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  for (const auto& [code, e] : p.glyphs) {
    found.push_back(code);
    uint32_t want = 8;
    for (uint32_t h = 0; h < 11; ++h)
      if (code < 128 && heights[h].find(char(code)) != std::string::npos) want = h;
    EXPECT_EQ(e.h, want) << char(code);
    EXPECT_EQ(e.w, 5u);
    EXPECT_EQ(e.y, 0u);
    spans.push_back({e.off, (e.w * e.h + 7) / 8});
  }
  EXPECT_EQ(found, codes);
  // The offsets tile the 499 bytes: each glyph starts where the last ended.
  std::sort(spans.begin(), spans.end());
  uint32_t end = 0;
  for (const auto& [off, n] : spans) {
    EXPECT_EQ(off, end);
    end = off + n;
  }
  EXPECT_EQ(end, 499u);
  EXPECT_EQ(memory::chkinfo(), "_pimlo_");
  EXPECT_EQ(part("default_font"), std::make_pair(1, 499));
  EXPECT_EQ(p.bitmap, memory::read(1, 499));
  const gfx::font_t* f = gfx::__default_font;
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->name, "default");
  EXPECT_EQ(__state->font, f);
  EXPECT_EQ(std::vector<int32_t>({f->space, f->widest, f->top, f->bottom, f->dy, f->h}),
            std::vector<int32_t>({6, 6, 0, 10, 0, 12}));
  EXPECT_EQ(gfx::fnt_charcount(), 95);
}

TEST_F(TextTest, StartUpLogAndEveryStateGetsTheDefaultFont) {
  gfx::shutdown_gfx();
  gfx::shutdown_text();
  testutil::fresh_engine_memory();
  state::newstate();  // a second state, as the console makes
  cap.lines.clear();
  gfx::init_text();
  gfx::init_gfx();
  std::vector<std::string> want = {"  . FreeType library was initialized.",
                                   "  . Using FreeType 2.12.1",
                                   "  . Resized '_pimlo_' to 0x01F4 bytes to fit new 'default_font' req.",
                                   "  . Correctly requested 'default_font' 0x01F3 bytes at 0x01 in chunk '_pimlo_'.",
                                   "  . The 95 glyphs font 'default' was created."};
  std::vector<std::string> got;
  for (const auto& l : cap.lines)
    if (l.find("font") != std::string::npos || l.find("FreeType") != std::string::npos) got.push_back(l);
  EXPECT_EQ(got, want);
  EXPECT_EQ(state::__states[0].font, gfx::__default_font);
  EXPECT_EQ(state::__states[1].font, gfx::__default_font);
}

TEST_F(TextTest, DataStringReader) {
  struct case_t {
    const char* data;
    int32_t count, space, widest, bottom, h, bytes;
  } cases[] = {
      {"5|", 0, 6, 1, 0, 2, 0},
      {"FF|41=0101000|011", 1, 0, 2, 1, 3, 1},        // header FF gives space 0; an odd digit ignored
      {"0|41=0201000|41=0403001|FF0F", 1, 1, 5, 3, 5, 2},  // first entry wins; the second counts for metrics
      {"5|41=0303FE0|42=0101FD2|FF0F01", 2, 6, 4, 1, 3, 3},  // raised glyphs: bottom from -2 + 3; -3 + 1 is above
      {"5|100=0101000|a=0101000|01", 2, 6, 2, 1, 3, 1},    // lower-case digits read too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    ASSERT_EQ(gfx::newfnt(c.data, "f", -1), "f");
    gfx::font("f");
    const gfx::font_t* f = get("f");
    EXPECT_EQ(gfx::fnt_charcount(), c.count);
    EXPECT_EQ(std::vector<int32_t>({f->space, f->widest, f->top, f->bottom, f->dy, f->h}),
              std::vector<int32_t>({c.space, c.widest, 0, c.bottom, 0, c.h}));
    EXPECT_EQ(part("f_font").second, c.bytes);
    gfx::delfnt("f");
  }
  // First entry of a repeated code, in both tables.
  gfx::newfnt("0|41=0201000|41=0403001|FF0F", "r", -1);
  EXPECT_EQ(get("r")->wglyphs.at(0x41).w, 2);
  EXPECT_EQ(get("r")->glyphs[0x41].w, 2);
  // A code of 0x100 is only a wide glyph; "a" is 0x0A, a newline glyph.
  gfx::newfnt("5|100=0101000|a=0101000|01", "w", -1);
  EXPECT_EQ(get("w")->wglyphs.count(0x100), 1u);
  EXPECT_TRUE(get("w")->has[0x0A]);
  EXPECT_FALSE(get("w")->has[0x00]);
  EXPECT_EQ(get("r")->glyphs[0x41].yoff, 0);
  gfx::newfnt("5|41=0303FE0|0100", "y", -1);
  EXPECT_EQ(get("y")->wglyphs.at(0x41).yoff, -2);
}

TEST_F(TextTest, DataStringFailures) {
  struct case_t {
    const char* data;
    const char* line;
  } cases[] = {
      {"no bar", "ERR data format is wrong."},
      {"G|", "ERR Could not create font 'f': its header is not a hexadecimal number."},
      {"|", "ERR Could not create font 'f': its header is not a hexadecimal number."},
      {"-1|", "ERR Could not create font 'f': its header is not a hexadecimal number."},
      {"80000000|", "ERR Could not create font 'f': its header is not a hexadecimal number."},
      {"5||", "ERR Could not create font 'f': glyph entry 1 is malformed."},
      {"5|41=010100|", "ERR Could not create font 'f': glyph entry 1 is malformed."},  // no offset digit
      {"5|41010100|", "ERR Could not create font 'f': glyph entry 1 is malformed."},   // no "="
      {"5|41=0000000|42=0X01000|", "ERR Could not create font 'f': glyph entry 2 is malformed."},
      {"5|0x41=0101000|", "ERR Could not create font 'f': glyph entry 1 is malformed."},
      {"5|41=01010080000000|", "ERR Could not create font 'f': glyph entry 1 is malformed."},
      {"5|41=0808000|00", "ERR Could not create font 'f': glyph entry 1 runs past the bitmap."},
      {"5|41=0101001|00", "ERR Could not create font 'f': glyph entry 1 runs past the bitmap."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    gfx::newfnt("5|", "f", -1);  // the namesake goes first, whatever follows
    cap.lines.clear();
    EXPECT_EQ(gfx::newfnt(c.data, "f", -1), "");
    EXPECT_EQ(cap.lines, (std::vector<std::string>{" !! Font 'f' already exists, deleting it.", c.line}));
    EXPECT_EQ(get("f"), nullptr);
    EXPECT_EQ(part("f_font").first, -1);
  }
  // Empty glyphs take no bytes, so their offset is never read.
  EXPECT_EQ(gfx::newfnt("5|41=0000000|42=00050FF|", "g", -1), "g");
}

TEST_F(TextTest, ExportReadsBackAndRoundTrips) {
  gfx::newfnt("5|41=0302FE1|A0FF", "one", 600);
  gfx::font("one");
  EXPECT_EQ(gfx::expfnt(), "5|41=0302FE1|A0FF");  // end = offset 1 + 1 byte, read from address 600
  EXPECT_EQ(part("one_font"), std::make_pair(600, 2));
  // A multi-glyph font comes back with the same codes, boxes and bytes,
  // whatever the table's order; the bytes come from the font's own chunk.
  gfx::newfnt(small_font, "s", -1);
  gfx::font("s");
  gfx::fnt_space(6);
  memory::newchk(4, "other");
  std::string out = gfx::expfnt();
  EXPECT_EQ(memory::chkinfo(), "other");
  parsed_t a = parse(out), b = parse(small_font);
  EXPECT_EQ(a.header, 5u);
  EXPECT_EQ(a.bitmap, b.bitmap);
  ASSERT_EQ(a.glyphs.size(), b.glyphs.size());
  for (const auto& [code, e] : b.glyphs) {
    EXPECT_EQ(a.glyphs[code].w, e.w);
    EXPECT_EQ(a.glyphs[code].h, e.h);
    EXPECT_EQ(a.glyphs[code].y, e.y);
    EXPECT_EQ(a.glyphs[code].off, e.off);
  }
  EXPECT_EQ(gfx::newfnt(out, "copy", -1), "copy");
  EXPECT_EQ(get("copy")->space, 6);
  gfx::delfnt("copy");
  memory::chunk("_pimlo_");
  memory::delchk("other");
}

TEST_F(TextTest, DefaultFontAndStateRules) {
  state_t& s0 = state::__states[0];
  // Deleting the default font leaves its states without a font.
  gfx::delfnt("default");
  EXPECT_EQ(gfx::__default_font, nullptr);
  EXPECT_EQ(s0.font, nullptr);
  cap.lines.clear();
  EXPECT_EQ(gfx::print("ab", 5, 0), 5);
  EXPECT_EQ(gfx::bprint("ab", 5, 9, 40), 9);
  EXPECT_EQ(gfx::strwidth("ab"), 0);
  EXPECT_EQ(gfx::strwidth(""), 0);
  EXPECT_EQ(gfx::fnt_h(), 0);
  EXPECT_EQ(gfx::expfnt(), "");
  EXPECT_EQ(cap.lines, (std::vector<std::string>{"ERR Attempt to draw text but no font is set.",
                                                 "ERR Attempt to draw text but no font is set.",
                                                 "ERR No font is set.", "ERR No font is set.", "ERR No font is set."}));
  // The next font made becomes the default and the current state's font.
  gfx::newfnt(small_font, "a", -1);
  EXPECT_EQ(gfx::__default_font, get("a"));
  EXPECT_EQ(s0.font, get("a"));
  // Replacing the selected font by name leaves the state on the default.
  gfx::newfnt(small_font, "b", -1);
  gfx::font("b");
  gfx::newfnt(small_font, "b", -1);
  EXPECT_EQ(s0.font, get("a"));
  gfx::font("b");
  gfx::font();
  EXPECT_EQ(s0.font, get("a"));
  cap.lines.clear();
  gfx::font("nope");
  gfx::delfnt("nope");
  EXPECT_EQ(cap.lines, (std::vector<std::string>{"ERR Cannot use inexistant font 'nope'.",
                                                 "ERR Could not delete inexistant font 'nope'."}));
  EXPECT_EQ(gfx::_newfntname(), "1");
  // Deleting a font while another chunk is current releases its part in its
  // own chunk and leaves the current chunk's namesake part alone.
  memory::newchk(16, "game");
  memory::reqchk(0, 4, "b_font", false);
  gfx::delfnt("b");
  EXPECT_EQ(part("b_font").first, 0);
  memory::chunk("_pimlo_");
  EXPECT_EQ(part("b_font").first, -1);
  // The space setter keeps the low byte.
  gfx::fnt_space(300);
  EXPECT_EQ(gfx::fnt_space(), 44);
  gfx::fnt_space(-1);
  EXPECT_EQ(gfx::fnt_space(), 255);
}

TEST_F(TextTest, ResetMakesTheDefaultFontInTheEngineChunk) {
  // A game whose own chunk is current at the reset keeps its bytes: the
  // default font goes to the engine chunk.
  gfx::newfnt(small_font, "mine", -1);
  memory::newchk(8, "save");
  memory::write(0, "0102030405060708");
  cap.lines.clear();
  gfx::reset_text();
  gfx::reset_gfx();
  EXPECT_EQ(memory::chkinfo(), "save");
  EXPECT_EQ(memory::read(0, 100), "0102030405060708");
  EXPECT_EQ(part("default_font").first, -1);
  EXPECT_TRUE(cap.has("  . Deleted font 'mine'."));
  EXPECT_TRUE(cap.has("  . Correctly requested 'default_font' 0x01F3 bytes at 0x01 in chunk '_pimlo_'."));
  EXPECT_EQ(gfx::__fonts.size(), 1u);
  EXPECT_EQ(__state->font, gfx::__default_font);
  EXPECT_EQ(gfx::__default_font->chunk, "_pimlo_");
  memory::chunk("_pimlo_");
  memory::delchk("save");
}

TEST_F(TextTest, PrintAndStrwidthResults) {
  make_target(64, 32);
  gfx::newfnt("13|61=0101000|01", "wide_space", -1);  // space 20, one 1 x 1 glyph 'a'
  struct case_t {
    const char* name;
    std::u16string s;
    int32_t x, y, cam_x, cam_y, clip_x1, dy;
    int32_t want;
  } cases[] = {
      {"blank and glyphs", u"ab c", 10, 0, 0, 0, 63, 0, 34},
      {"empty", u"", 5, 5, 0, 0, 63, 0, 5},
      {"culled right of the clip: x + width", u"abc", 100, 0, 0, 0, 63, 0, 118},
      {"culled below", u"abc", 0, 40, 0, 0, 63, 0, 18},
      {"culled above", u"abc", 0, -11, 0, 0, 63, 0, 18},
      {"culled left", u"abc", -19, 0, 0, 0, 63, 0, -1},
      {"stops past the clip's right edge", u"abcdefghijkl", 40, 0, 0, 0, 63, 0, 64},
      {"narrower clip", u"abcdefghijkl", 40, 0, 0, 0, 50, 0, 52},
      {"camera gives world positions", u"abcdefghijkl", 50, 5, 10, 5, 63, 0, 74},
      {"a surrogate pair is two units", u"\U0001F600", 0, 0, 0, 0, 63, 0, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gfx::camera(c.cam_x, c.cam_y);
    gfx::clip(0, 0, c.clip_x1 + 1, 32, false);
    gfx::fnt_dy(c.dy);
    EXPECT_EQ(gfx::print(c.s, c.x, c.y), c.want);
    gfx::fnt_dy(0);
  }
  gfx::camera();
  gfx::clip();
  EXPECT_EQ(gfx::strwidth(u"\U0001F600"), 12);
  EXPECT_EQ(gfx::strwidth("abc"), 18);
  EXPECT_EQ(gfx::strwidth(u"\u00E9"), 6);
  EXPECT_EQ(gfx::print('a', 3, 0), 9);
  EXPECT_EQ(gfx::print(u'\u0100', 3, 0), 9);
  EXPECT_EQ(gfx::print("ab", 0, 0, 0x0C07), 12);
  EXPECT_EQ(std::make_pair(__state->col0, __state->col1), std::make_pair(uint8_t(7), uint8_t(12)));
  // Blanks wider than every glyph still reach the clip: "  a" from -35 puts
  // its glyph at 5.
  gfx::font("wide_space");
  gfx::cls(0);
  EXPECT_EQ(gfx::print(u"  a", -35, 0, 7), 7);
  EXPECT_EQ(read()[0].substr(0, 8), ".....7..");
}

TEST_F(TextTest, EightBitAndWideLookups) {
  make_target(16, 4);
  // Glyphs at 0xE9 (one dot on row 0) and 0x100 (a dot on row 1).
  gfx::newfnt("0|E9=0102000|100=0102001|0102", "l", -1);
  gfx::font("l");
  gfx::color(7, 0);
  EXPECT_EQ(gfx::print(std::string("\xE9\xE9"), 0, 0), 4);  // each byte is a character
  EXPECT_EQ(gfx::print(u"\u00E9\u0100", 4, 0), 8);
  EXPECT_EQ(gfx::print(std::string("\xC4\x80"), 8, 0), 10);  // 8-bit text never finds 0x100
  EXPECT_EQ(read(), (map_t{"7.7.7...........", "......7.........", "................", "................"}));
}

TEST_F(TextTest, BprintResults) {
  make_target(64, 64);
  struct case_t {
    const char* name;
    std::u16string s;
    int32_t x, y, w, cam_y, dy, h;
    int32_t want;
  } cases[] = {
      {"two words in 40", u"hello world", 0, 0, 40, 0, 0, 12, 24},
      {"the blank alone on a line in 30", u"hello world", 0, 0, 30, 0, 0, 12, 36},
      {"last word stays on its line", u"aa bb cc dd", 0, 0, 30, 0, 0, 12, 36},
      {"three words", u"aa bb cc", 0, 0, 30, 0, 0, 12, 24},
      {"a trailing newline adds nothing", u"hello\n", 0, 0, 100, 0, 0, 12, 12},
      {"each further newline a line", u"hello\n\n", 0, 0, 100, 0, 0, 12, 24},
      {"a long word is cut", u"abcdefghij k", 0, 0, 30, 0, 0, 12, 36},
      {"camera", u"hello", 0, 10, 100, 10, 0, 12, 22},
      {"dy is not in the result", u"hello", 0, 0, 100, 0, 3, 12, 12},
      {"starting below the clip", u"hello", 0, 70, 100, 0, 0, 12, 70},
      {"stops at the clip's bottom", u"a b c d", 0, 40, 6, 0, 0, 12, 64},
      {"a box of width 0 steps to the bottom", u"abc", 0, 0, 0, 0, 0, 12, 72},
      {"a box of width 0 with no line height ends", u"abc", 0, 0, 0, 0, 0, 0, 0},
      {"negative width and line height end", u"abc", 10, 5, -5, 0, 0, -12, 5},
      {"empty", u"", 0, 9, 30, 0, 0, 12, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gfx::camera(0, c.cam_y);
    gfx::fnt_dy(c.dy);
    gfx::fnt_h(c.h);
    EXPECT_EQ(gfx::bprint(c.s, c.x, c.y, c.w), c.want);
  }
  gfx::camera();
  gfx::fnt_dy(0);
  gfx::fnt_h(12);
  // Lines above the clip are measured, not drawn, and the text goes on below.
  gfx::cls(0);
  gfx::clip(0, 20, 64, 44, false);
  EXPECT_EQ(gfx::bprint("aa bb cc dd", 0, 0, 30, 7), 36);
  map_t m = read();
  std::string above, below;
  for (int y = 0; y < 64; ++y) (y < 20 ? above : below) += m[y];
  EXPECT_EQ(above.find('7'), std::string::npos);
  EXPECT_NE(below.find('7'), std::string::npos);
}

TEST_F(TextTest, GlyphsDrawnPixelForPixel) {
  make_target(10, 6);
  gfx::newfnt(small_font, "s", -1);
  gfx::font("s");
  struct case_t {
    const char* name;
    int32_t cx, cy, cw, ch;
    int32_t want;
    map_t pixels;
  } cases[] = {
      {"whole", 0, 0, 10, 6, 10,
       {".....77...", ".7.7.7....", "..7.......", ".777......", "..........", ".........."}},
      {"clipped on every side", 2, 1, 5, 2, 8,
       {"..........", "...7.7....", "..7.......", "..........", "..........", ".........."}},
      {"nothing right of the clip", 0, 0, 4, 6, 5,
       {"..........", ".7.7......", "..7.......", ".777......", "..........", ".........."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gfx::cls(0);
    gfx::clip(c.cx, c.cy, c.cw, c.ch, false);
    EXPECT_EQ(gfx::print("ab a", 1, 1, 7), c.want);
    EXPECT_EQ(read(), c.pixels);
  }
  // The draw map applies; neither fill pattern nor transparency does.
  gfx::clip();
  gfx::cls(0);
  gfx::pal(7, 9, false);
  gfx::fillp(0xFFFF, true);
  gfx::palt(9, true);
  gfx::print('b', 0, 1, 7);
  EXPECT_EQ(read()[0], "99........");
  gfx::pal();
  gfx::fillp(0, false);
  // The font's dy moves its text down.
  gfx::cls(0);
  gfx::fnt_dy(2);
  EXPECT_EQ(gfx::print("a", 0, 0, 7), 4);
  EXPECT_EQ(read(), (map_t{"..........", "..........", "7.7.......", ".7........", "777.......", ".........."}));
  // A glyph 250 wide crossing the top edge draws the rows it would without
  // the clip: its second row, all set, and not a bit of its first.
  make_target(256, 3, "w");
  std::string bits = std::string(62, '0') + "FC" + std::string(60, 'F') + "0F";
  gfx::newfnt("0|77=FA02000|" + bits, "wide", -1);
  gfx::font("wide");
  gfx::clip(0, 1, 256, 2, false);
  gfx::print("w", 0, 0, 7);
  map_t m = read();
  EXPECT_EQ(m[0], std::string(256, '.'));
  EXPECT_EQ(m[1], std::string(250, '7') + std::string(6, '.'));
}

TEST_F(TextTest, NeverWritesOutsideTheTarget) {
  // A clip left larger than the target (stale, or set by hand) still never
  // lets text write past the target's pixels.
  make_target(4, 4);
  gfx::newsrf(8, 8, "after", -1);
  gfx::target("after");
  gfx::cls(0);
  gfx::target("t");
  __state->clip_x1 = 1000;
  __state->clip_y1 = 1000;
  gfx::print("AAAA", 0, 0, 7);
  gfx::bprint("AAAA AAAA", 0, 0, 1000, 7);
  gfx::print('A', 2, 2, 7);
  EXPECT_EQ(read("after"), map_t(8, std::string(8, '.')));
  EXPECT_NE(read()[3].find('7'), std::string::npos);
}

TEST_F(TextTest, PngStrip) {
  const std::string strip = data_dir + "strip.png";
  // Runs A, B (ink in the bottom row), C (a transparent pixel of another
  // value), A again (not entered, still packed) and one open at the edge.
  ASSERT_EQ(gfx::newfnt_png(strip, u"ABCAE", "p", 600), "p");
  EXPECT_TRUE(cap.has("  . The 3 glyphs font 'p' was loaded from " + strip));
  const gfx::font_t* f = get("p");
  EXPECT_EQ(std::vector<int32_t>({f->space, f->widest, f->top, f->bottom, f->dy, f->h}),
            std::vector<int32_t>({3, 4, 0, 4, 0, 6}));
  EXPECT_EQ(part("p_font"), std::make_pair(600, 5));
  EXPECT_EQ(memory::read(600, 5), "075505018D");
  struct want_t {
    char16_t c;
    uint8_t w, h;
    uint32_t off;
  } wants[] = {{u'A', 2, 2, 0}, {u'B', 3, 4, 1}, {u'C', 1, 1, 3}};
  ASSERT_EQ(f->wglyphs.size(), 3u);
  for (const auto& w : wants) {
    const gfx::glyph_t& g = f->wglyphs.at(w.c);
    EXPECT_EQ(std::vector<int>({g.w, g.h, g.xoff, g.yoff, g.adv, int(g.off)}),
              std::vector<int>({w.w, w.h, 0, 0, w.w + 1, int(w.off)}));
  }
  // Fewer characters than runs: the extra runs are left; the unnamed form
  // takes the first free number.
  ASSERT_EQ(gfx::newfnt_png(strip, u"AB", -1), "1");
  EXPECT_EQ(get("1")->wglyphs.size(), 2u);
  EXPECT_EQ(part("1_font").second, 3);
  // More characters than runs: the rest draw as the space advance.
  gfx::newfnt_png(strip, u"ABCAEF", "more", -1);
  gfx::font("more");
  EXPECT_EQ(gfx::strwidth(u"EF"), 6);
  // A taken name is refused and the font stays; a broken file is reported.
  cap.lines.clear();
  EXPECT_EQ(gfx::newfnt_png(strip, u"A", "p", -1), "");
  EXPECT_EQ(gfx::newfnt_png(data_dir + "broken.png", u"A", "b", -1), "");
  ASSERT_EQ(lines().size(), 2u);
  EXPECT_EQ(lines()[0], "ERR Could not create font 'p': name is already taken.");
  EXPECT_EQ(lines()[1].rfind("ERR Can't load " + data_dir + "broken.png: ", 0), 0u) << lines()[1];
  EXPECT_EQ(get("p"), f);
}

TEST_F(TextTest, PngGlyphPacking) {
  // A 3 x 2 box of a 4-wide image, the first pixel being the background.
  const uint32_t bg = 0x11223344, ink = 0x11223345;
  const uint32_t image[] = {bg, ink, bg, ink, ink, ink, bg, bg};
  uint8_t out[2] = {0xFF, 0xFF};
  gfx::_png_glyph(reinterpret_cast<const uint8_t*>(image), 4, out, 1, 0, 3, 2);
  EXPECT_EQ(out[0], 0x0D);  // bits: 1 0 1 / 1 0 0
  EXPECT_EQ(out[1], 0xFF);  // only the glyph's one byte is written
}

TEST_F(TextTest, BitmapRepacking) {
  // FreeType's rows to glyph bits: padded 1-bit rows most significant bit
  // first, rows stored bottom-up, and grey or BGRA pixels inked from half up.
  struct case_t {
    const char* name;
    std::vector<uint8_t> src;
    int32_t pitch;
    uint32_t w, h;
    gfx::srcbits_e kind;
    uint32_t levels;
    std::vector<uint8_t> want;
  } cases[] = {
      {"mono, padded rows", {0xA0, 0xEE, 0x40, 0xEE}, 2, 3, 2, gfx::srcbits_e::mono, 2, {0x15}},
      {"mono, upward rows", {0x40, 0xEE, 0xA0, 0xEE}, -2, 3, 2, gfx::srcbits_e::mono, 2, {0x15}},
      {"mono, nine columns", {0xFF, 0x80}, 2, 9, 1, gfx::srcbits_e::mono, 2, {0xFF, 0x01}},
      {"grey, 256 levels", {127, 128, 255, 0}, 4, 4, 1, gfx::srcbits_e::grey, 256, {0x06}},
      {"grey, 4 levels", {1, 2, 3, 0}, 4, 4, 1, gfx::srcbits_e::grey, 4, {0x06}},
      {"bgra by alpha", {9, 9, 9, 127, 0, 0, 0, 128}, 8, 2, 1, gfx::srcbits_e::bgra, 256, {0x02}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out(c.want.size(), 0xFF);
    const uint8_t* src = c.src.data();
    gfx::_pack_bitmap(src, c.pitch, c.w, c.h, c.kind, c.levels, out.data());
    EXPECT_EQ(out, c.want);
  }
}

TEST_F(TextTest, TrueTypeFaceAtTwoSizes) {
  if (!std::filesystem::exists(dejavu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  // Expected values read from FreeType by tests/data/text/ttf_reference.py,
  // which renders every character itself and knows nothing of the engine.
  struct glyph_want_t {
    char32_t c;
    int w, h, xoff, yoff, adv;
    map_t rows;
  };
  struct size_want_t {
    int32_t size, count, bytes, space, widest, top, bottom;
    std::vector<glyph_want_t> glyphs;
  } sizes[] = {
      {12, 5918, 47562, 4, 21, -13, 4,
       {{U'A', 8, 9, 0, -9, 8,
         {"...##...", "...##...", "...#.#..", "..#..#..", "..#..#..", ".##...#.", ".######.", ".#....##",
          "##.....#"}},
        {U'g', 6, 10, 1, -7, 8,
         {".#####", "#...##", "#...##", "#...##", "#...##", "#...##", ".#####", "....#.", "#...#.", ".###.."}},
        {U'&', 8, 9, 1, -9, 9,
         {".###....", ".#..#...", ".#......", ".##.....", "#.##..##", "#..##.#.", "#...###.", "##...##.",
          ".####.##"}}}},
      {24, 5918, 179587, 8, 42, -26, 9,
       {{U'A', 16, 18, 0, -18, 16,
         {".......###......", "......####......", "......####......", "......##.##.....", ".....###.##.....",
          ".....##..###....", "....###...##....", "....###...##....", "....##....###...", "...###.....##...",
          "...###.....##...", "...##......###..", "..############..", "..#############.", ".###........###.",
          ".###.........##.", ".##..........###", "###...........##"}},
        {U'g', 12, 18, 1, -13, 15,
         {"...#####..##", "..##########", ".###....####", ".##......###", "###.......##", "###.......##",
          "###.......##", "###.......##", ".##.......##", ".##......###", ".###....####", "..##########",
          "...#####..##", "..........##", ".........###", "..#.....###.", "..########..", "...######..."}}}},
  };
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.size);
    ASSERT_EQ(gfx::newfnt_ttf(dejavu, s.size, "d", -1), "d");
    const gfx::font_t* f = get("d");
    EXPECT_EQ(int32_t(f->wglyphs.size()), s.count);
    EXPECT_EQ(part("d_font").second, s.bytes);
    EXPECT_EQ(std::vector<int32_t>({f->space, f->widest, f->top, f->bottom, f->dy, f->h}),
              std::vector<int32_t>({s.space, s.widest, s.top, s.bottom, 0, s.size}));
    for (const auto& w : s.glyphs) {
      const gfx::glyph_t& g = f->wglyphs.at(w.c);
      EXPECT_EQ(std::vector<int>({g.w, g.h, g.xoff, g.yoff, g.adv}),
                std::vector<int>({w.w, w.h, w.xoff, w.yoff, w.adv}));
      EXPECT_EQ(glyph_rows(f, g), w.rows) << char(w.c);
      if (w.c < 256) {
        EXPECT_EQ(f->glyphs[w.c].off, g.off);
      }
    }
  }
  EXPECT_TRUE(cap.has("  . The 5918 glyphs font 'd' was loaded from " + dejavu));
  EXPECT_TRUE(cap.has(" !! Font 'd' already exists, deleting it."));
  // Exported and read back, the face keeps its codes, boxes and bits; the
  // glyphs get x offset 0 and advance w + 1, the line height bottom + 2.
  gfx::font("d");
  ASSERT_EQ(gfx::newfnt(gfx::expfnt(), "e", -1), "e");
  const gfx::font_t* e = get("e");
  EXPECT_EQ(e->wglyphs.size(), 5918u);
  EXPECT_EQ(e->h, e->bottom + 2);
  const gfx::glyph_t& g = e->wglyphs.at(U'g');
  EXPECT_EQ(std::vector<int>({g.w, g.h, g.xoff, g.yoff, g.adv}), std::vector<int>({12, 18, 0, -13, 13}));
  EXPECT_EQ(glyph_rows(e, g), sizes[1].glyphs[1].rows);
}

TEST_F(TextTest, TrueTypeNamesAndSizes) {
  if (!std::filesystem::exists(dejavu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  testutil::tempdir_t dir;
  std::filesystem::copy_file(dejavu, dir.path + "face.otf");
  std::filesystem::copy_file(dejavu, dir.path + "plain.ttf");
  // ".otf" on disk loads under its own name; other names get ".ttf".
  EXPECT_EQ(gfx::newfnt_ttf(dir.path + "face.otf", 8, "o", -1), "o");
  EXPECT_EQ(gfx::newfnt_ttf(dir.path + "plain", 8, "t", -1), "t");
  EXPECT_TRUE(cap.has("  . The 5918 glyphs font 't' was loaded from " + dir.path + "plain.ttf"));
  // Sizes that cannot make a font are refused before anything changes.
  for (int32_t size : {0, -1, 128, INT32_MIN}) {
    cap.lines.clear();
    EXPECT_EQ(gfx::newfnt_ttf(dir.path + "face.otf", size, "o", -1), "");
    EXPECT_EQ(cap.lines, std::vector<std::string>{" !! Could not open " + dir.path + "face.otf font: size " +
                                                  std::to_string(size) + " is not between 1 and 127."});
    EXPECT_NE(get("o"), nullptr);
  }
  cap.lines.clear();
  EXPECT_EQ(gfx::newfnt_ttf(data_dir + "strip.png", 8, "x", -1), "");
  EXPECT_EQ(gfx::newfnt_ttf(data_dir + "missing", 8, "x", -1), "");
  EXPECT_EQ(lines(), (std::vector<std::string>{"ERR Could not find '" + data_dir + "strip.png.ttf'.",
                                                 "ERR Could not find '" + data_dir + "missing.ttf'."}));
  testutil::write_file(dir.path + "junk.ttf", "not a face");
  cap.lines.clear();
  EXPECT_EQ(gfx::newfnt_ttf(dir.path + "junk.ttf", 8, "j", -1), "");
  EXPECT_EQ(lines(), std::vector<std::string>{"ERR Could not open " + dir.path + "junk.ttf font: "});
}

TEST(Utf8, Conversion) {
  testutil::capture_t cap;
  struct case_t {
    std::string in;
    std::u16string out;  // empty with an error
    bool error;
  } cases[] = {
      {"abc", u"abc", false},
      {"\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC", false},
      {"\xF0\x9F\x98\x80!", u"\xD83D\xDE00!", false},  // a surrogate pair
      {"\xEF\xBB\xBFx", u"\uFEFFx", false},            // a byte order mark is kept
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", false},    // U+10FFFF
      {"ab\xC3", u"", true},                           // cut short at the end
      {"\xE2\x82", u"", true},
      {"\xF0\x9F\x98", u"", true},
      {"\x80", u"", true},                  // continuation without lead
      {"\xC0\xAF", u"", true},              // overlong
      {"\xE0\x80\xAF", u"", true},
      {"\xF0\x80\x80\xAF", u"", true},
      {"\xED\xA0\x80", u"", true},          // an encoded surrogate
      {"\xF4\x90\x80\x80", u"", true},      // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", u"", true},  // five bytes
      {"\xC3(", u"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    cap.lines.clear();
    EXPECT_EQ(lua::utf_conv(c.in), c.out);
    EXPECT_EQ(cap.lines.size(), c.error ? 1u : 0u);
  }
  cap.lines.clear();
  lua::utf_conv("ab\xC3");
  EXPECT_EQ(cap.lines, std::vector<std::string>{"ERR Text is not valid UTF-8 (byte 3)."});
}

namespace {

// UTF-8 and UTF-16 of a run of code points, written here.
void encode(const std::vector<uint32_t>& cps, std::string& utf8, std::u16string& units) {
  for (uint32_t cp : cps) {
    if (cp < 0x80) {
      utf8 += char(cp);
    } else if (cp < 0x800) {
      utf8 += char(0xC0 | cp >> 6);
      utf8 += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      utf8 += char(0xE0 | cp >> 12);
      utf8 += char(0x80 | (cp >> 6 & 0x3F));
      utf8 += char(0x80 | (cp & 0x3F));
    } else {
      utf8 += char(0xF0 | cp >> 18);
      utf8 += char(0x80 | (cp >> 12 & 0x3F));
      utf8 += char(0x80 | (cp >> 6 & 0x3F));
      utf8 += char(0x80 | (cp & 0x3F));
    }
    if (cp < 0x10000) {
      units += char16_t(cp);
    } else {
      units += char16_t(0xD800 + ((cp - 0x10000) >> 10));
      units += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
}

// One line of text by the rules, bit by bit from the font's bytes as they
// are now: the pen, the culling (with the larger of widest and space as the
// unit), the stop right of the clip, the clip per pixel. Gives the result.
int32_t model_print(const gfx::font_t* f, const std::u16string& s, int32_t x, int32_t y,
                    std::vector<uint8_t>& px, uint32_t W, uint32_t H) {
  const state_t& st = *__state;
  const int64_t cx0 = std::max(st.clip_x0, 0), cx1 = std::min<int64_t>(st.clip_x1, W - 1);
  const int64_t cy0 = std::max(st.clip_y0, 0), cy1 = std::min<int64_t>(st.clip_y1, H - 1);
  auto glyph = [f](char16_t c) -> const gfx::glyph_t* {
    auto it = f->wglyphs.find(c);
    return it == f->wglyphs.end() ? nullptr : &it->second;
  };
  int64_t pen = int64_t(x) - st.cam_x, py = int64_t(y) + f->dy - st.cam_y;
  const int64_t unit = std::max<int64_t>(f->widest, f->space);
  if (s.empty()) return x;
  if (py + f->top > cy1 || py + f->bottom < cy0 || pen > cx1 || pen + int64_t(s.size()) * unit < cx0) {
    int64_t w = 0;
    for (char16_t c : s) w += glyph(c) ? glyph(c)->adv : f->space;
    return int32_t(x + w);
  }
  const uint8_t colour = st.pal[st.col0];
  for (char16_t c : s) {
    if (pen > cx1) break;
    const gfx::glyph_t* g = glyph(c);
    if (!g) {
      pen += f->space;
      continue;
    }
    const uint8_t* b = *f->bitmap + g->off;
    for (int64_t r = 0, n = 0; r < g->h; ++r) {
      for (int64_t k = 0; k < g->w; ++k, ++n) {
        const int64_t X = pen + g->xoff + k, Y = py + g->yoff + r;
        if (((b[n / 8] >> (n % 8)) & 1) && X >= cx0 && X <= cx1 && Y >= cy0 && Y <= cy1) px[size_t(Y * W + X)] = colour;
      }
    }
    pen += g->adv;
  }
  return int32_t(pen + st.cam_x);
}

}  // namespace

// Text drawn through the script API over random cases against the model
// above: ASCII (read in place), short texts with wide characters and
// surrogate pairs (converted on the stack) and long ones (converted on the
// heap), with camera, clip, colour words and palette maps, in the default
// font, a font of glyphs up to 17 wide with raised rows and wide codes, and a
// TrueType face when one is installed; glyph bits rewritten in memory now and
// then must show at once. bprint from the script is held to the engine's own
// over the same units.
TEST_F(TextTest, ScriptTextMatchesAModelOverRandomCases) {
  const uint32_t W = 90, H = 30;
  make_target(W, H);
  // 'A' 9 x 3, 'B' 17 x 2 raised 2 rows, 0x3A9 3 x 3, 0x4E2D 12 x 4, the
  // high surrogate of U+1F600 2 x 2, and 'z' of width 0.
  std::string bits;
  for (int i = 0; i < 40; ++i) bits += "A5C3"[i % 4], bits += "3F96"[i % 4];
  gfx::newfnt("3|41=090300000|42=1102FE4|3A9=03030000|4E2D=0C04000A|D83D=02020003|7A=00030000|" + bits, "odd",
              -1);
  ASSERT_NE(get("odd"), nullptr);
  std::vector<std::string> fonts = {"default", "odd"};
  if (std::filesystem::exists(dejavu) && gfx::newfnt_ttf(dejavu, 13, "face", -1) == "face") fonts.push_back("face");
  lua::init_lua();
  lua_State* L = lua::state();
  struct lua_off_t {
    ~lua_off_t() { lua::shutdown_lua(); }
  } off;
  const uint32_t pool[] = {'A', 'B', 'a', 'g', 'z', ' ', ' ', '0', '~', '|', 0xE9, 0xAD, 0x3A9, 0x4E2D, 0x1F600};
  uint32_t seed = 99;
  auto rnd = [&seed](int32_t lo, int32_t hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + int32_t((seed >> 8) % uint32_t(hi - lo + 1));
  };
  std::vector<uint8_t> model = bytes("t");
  int drew = 0;
  for (int n = 0; n < 1200; ++n) {
    gfx::font(fonts[size_t(rnd(0, int32_t(fonts.size()) - 1))]);
    gfx::font_t* f = __state->font;
    if (n % 7 == 0) {
      gfx::camera(rnd(-10, 10), rnd(-6, 6));
      if (rnd(0, 2) == 0) gfx::clip();
      else gfx::clip(rnd(-5, 80), rnd(-5, 25), rnd(0, 95), rnd(0, 35), false);
      gfx::pal();
      gfx::pal(uint8_t(rnd(0, 15)), uint8_t(rnd(0, 15)), false);
    }
    if (n % 13 == 0) {
      // A script rewrites a few glyph bits in memory.
      uint8_t* b = *f->bitmap;
      for (auto& [code, g] : f->wglyphs) {
        const uint32_t nb = (uint32_t(g.w) * g.h + 7) / 8;
        if (nb && rnd(0, 3) == 0) b[g.off + uint32_t(rnd(0, int32_t(nb) - 1))] ^= uint8_t(rnd(1, 255));
      }
    }
    std::vector<uint32_t> cps;
    const int kind = rnd(0, 2);  // ASCII, short mixed, long mixed
    const int len = kind == 2 ? rnd(60, 90) : rnd(0, 12);
    for (int i = 0; i < len; ++i) cps.push_back(pool[rnd(0, kind == 0 ? 9 : 14)]);
    std::string utf8;
    std::u16string units;
    encode(cps, utf8, units);
    const int32_t x = rnd(-40, 95), y = rnd(-12, 34);
    const uint16_t word = uint16_t(rnd(1, 15) | rnd(0, 15) << 8);
    const bool bprint = rnd(0, 4) == 0;
    lua_getglobal(L, bprint ? "bprint" : "print");
    lua_pushlstring(L, utf8.data(), utf8.size());
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    if (bprint) lua_pushnumber(L, rnd(0, 60));
    const int32_t box = bprint ? int32_t(lua_tonumber(L, -1)) : 0;
    lua_pushnumber(L, word);
    ASSERT_EQ(lua_pcall(L, bprint ? 5 : 4, 1, 0), 0) << lua_tostring(L, -1);
    const int32_t got_result = int32_t(lua_tonumber(L, -1));
    lua_pop(L, 1);
    const std::vector<uint8_t> got = bytes("t");
    drew += got != model;
    int32_t want_result;
    if (bprint) {
      put_bytes("t", model);
      want_result = gfx::bprint(units, x, y, box, word);
      model = bytes("t");
    } else {
      want_result = model_print(f, units, x, y, model, W, H);
    }
    std::string what = std::string(bprint ? "bprint" : "print") + " case " + std::to_string(n) + " in '" + f->name +
                       "' of " + std::to_string(cps.size()) + " characters at (" + std::to_string(x) + ", " +
                       std::to_string(y) + ")";
    ASSERT_EQ(got_result, want_result) << what;
    if (got != model) {
      size_t k = 0;
      while (got[k] == model[k]) ++k;
      FAIL() << what << ": first difference at (" << k % W << ", " << k / W << "): " << int(got[k]) << " against "
             << int(model[k]);
    }
  }
  EXPECT_GT(drew, 300);
}
