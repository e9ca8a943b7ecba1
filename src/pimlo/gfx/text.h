// Fonts and text: the font and glyph records, fonts from font data strings,
// TrueType faces (rendered in 1-bit through FreeType) and PNG glyph strips,
// the built-in default font, font selection per draw state, and text drawn,
// word-wrapped and measured with the current draw state's font.
#pragma once
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pimlo::gfx {

// One glyph. Its bitmap is w x h bits, row by row from the top, each row w
// bits from the left, rows not padded, least significant bit first; it
// starts on a fresh byte at `off` from the font's first bitmap byte and takes
// ceil(w * h / 8) bytes.
struct glyph_t {
  uint8_t w = 0;
  uint8_t h = 0;
  int8_t xoff = 0;  // bitmap's left column from the pen x
  int8_t yoff = 0;  // bitmap's top row from the pen y
  int8_t adv = 0;   // pen advance
  uint32_t off = 0;
  // Where the glyph's row masks start in its font's `rows` (no_rows: not
  // made yet). Only the entries text drawing looks up carry one.
  uint32_t rows = no_rows;
  static constexpr uint32_t no_rows = 0xFFFFFFFFu;
};

struct font_t {
  std::string name;   // key in __fonts; its memory part is name + "_font"
  uint8_t space = 0;  // advance of every character without a glyph
  int32_t widest = 0;
  int32_t top = 0;     // smallest glyph y offset
  int32_t bottom = 0;  // largest glyph y offset + height
  int32_t dy = 0;      // added to the y of all text drawn with the font
  int32_t h = 0;       // line height of word-wrapped text
  std::string chunk;   // chunk that holds the bitmaps
  int32_t addr = 0;    // address of the first bitmap byte in that chunk
  uint8_t** bitmap = nullptr;  // handle of the part: re-read at every use
  std::unordered_map<uint32_t, glyph_t> wglyphs;  // every glyph, by code
  // The glyphs of codes below 256 again, by byte, as a direct table: 8-bit
  // text and the common units of wide text find them without hashing.
  glyph_t glyphs[256];
  std::bitset<256> has;  // which entries of `glyphs` hold a glyph
  // The glyphs' rows as byte masks, so that a row is drawn as masked bytes
  // rather than bit by bit. Per glyph: its packed bits as they were when the
  // masks were made (scripts can rewrite them in memory), then h rows of
  // ceil(w / 8) words, byte c of a row 0xFF where column c is ink. Made for
  // the 8-bit table with the font, for wide glyphs at their first drawing,
  // and again for any glyph whose bits have changed since.
  std::vector<uint64_t> rows;
};

extern font_t* __default_font;  // made "default" at start-up; none once deleted

// ---- Fonts ----
std::string _newfntname();
std::string newfnt(const std::string& data, const std::string& name, int32_t addr);
std::string newfnt(const std::string& data, int32_t addr);
std::string newfnt_ttf(const std::string& file, int32_t size, const std::string& name, int32_t addr);
std::string newfnt_png(const std::string& file, const std::u16string& chars, const std::string& name,
                       int32_t addr);
std::string newfnt_png(const std::string& file, const std::u16string& chars, int32_t addr);
// Packs the w x h box at (x, y) of an RGBA image into glyph bits; ink is any
// pixel that differs from the image's first pixel.
void _png_glyph(const uint8_t* rgba, uint32_t image_w, uint8_t* out, uint32_t x, uint32_t y, uint32_t w,
                uint32_t h);
// Rendered glyph bitmaps as FreeType hands them over: rows `pitch` bytes
// apart (bottom row first when negative). 1-bit rows are most significant
// bit first; grey bitmaps have `levels` levels and BGRA ones their alpha,
// both inked from half way up. Writes ceil(w * h / 8) bytes of glyph bits.
enum class srcbits_e { mono, grey, bgra };
void _pack_bitmap(const uint8_t* src, int32_t pitch, uint32_t w, uint32_t h, srcbits_e kind, uint32_t levels,
                  uint8_t* out);
// The largest face size: glyph advances and offsets are signed bytes.
constexpr int32_t max_face_size = 127;

// Which loader newfnt's first argument names: a PNG strip (longer than four
// characters, ending ".png"), a face (five or more, ending ".ttf" or ".otf"),
// else a font data string. Endings are compared case-sensitively.
enum class fntsrc_e { data, png, face };
fntsrc_e _fntsrc(const std::string& first);

void _delfnt_t(font_t* font);
void delfnt(const std::string& name);
void font(const std::string& name);
void font();
std::string expfnt();
// True when the current draw state has no font, after the report "No font
// is set."; false when it has one.
bool _check_font();
std::string fnt_name();
int32_t fnt_charcount();
int32_t fnt_dy();
void fnt_dy(int32_t v);
int32_t fnt_h();
void fnt_h(int32_t v);
int32_t fnt_space();
void fnt_space(int32_t v);
// The keys of fntspec; `_fntspec_key` reports an empty key.
enum class fntspec_e { invalid, other, name, charcount, dy, h, space };
fntspec_e _fntspec_key(const std::string& key);

void set_default_font();
void freefonts(bool all);
void init_text();
void reset_text();  // the fonts made since start-up go, the default font stays
void shutdown_text();

// ---- Text ----
// Positions are world positions: the camera is subtracted, the font's dy
// added. print returns the world x where the pen ended (or where it passed
// the clip rectangle's right edge), bprint the world y of the line after the
// text, both usable to go on where the text ended.
void _draw_glyph(glyph_t g, int32_t x, int32_t y);
int32_t print(const std::string& s, int32_t x, int32_t y);
int32_t print(const std::string& s, int32_t x, int32_t y, uint16_t colours);
int32_t print(const std::u16string& s, int32_t x, int32_t y);
int32_t print(const std::u16string& s, int32_t x, int32_t y, uint16_t colours);
int32_t print(char c, int32_t x, int32_t y);
int32_t print(char c, int32_t x, int32_t y, uint16_t colours);
int32_t print(char16_t c, int32_t x, int32_t y);
int32_t print(char16_t c, int32_t x, int32_t y, uint16_t colours);
int32_t bprint(const std::string& s, int32_t x, int32_t y, int32_t w);
int32_t bprint(const std::string& s, int32_t x, int32_t y, int32_t w, uint16_t colours);
int32_t bprint(const std::u16string& s, int32_t x, int32_t y, int32_t w);
int32_t bprint(const std::u16string& s, int32_t x, int32_t y, int32_t w, uint16_t colours);
// The same over a text held elsewhere (a script's string), without a
// string made to hold it: bytes in the 8-bit form, UTF-16 units in the wide
// one.
int32_t _print_n(const char* s, size_t n, int32_t x, int32_t y);
int32_t _print_n(const char16_t* s, size_t n, int32_t x, int32_t y);
int32_t _bprint_n(const char* s, size_t n, int32_t x, int32_t y, int32_t w);
int32_t _bprint_n(const char16_t* s, size_t n, int32_t x, int32_t y, int32_t w);
int32_t _strwidth_n(const char* s, size_t n);
int32_t _strwidth_n(const char16_t* s, size_t n);
int32_t strwidth(const std::string& s);
int32_t strwidth(const std::u16string& s);

}  // namespace pimlo::gfx
