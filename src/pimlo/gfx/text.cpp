// Fonts and text: the font table and the default font, the three loaders
// (font data strings, FreeType faces, PNG glyph strips), the font accessors,
// and text drawn, word-wrapped and measured with the current draw state's
// font. Globals: the font table with its numbered names, the default font and
// the FreeType handle. Started, reset and shut down by the engine core;
// called by the script API, the console and the splash.
#include "pimlo/gfx/text.h"
#include "pimlo/gfx/text_testing.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include <lodepng.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "pimlo/base/bytes.h"
#include "pimlo/base/debug.h"
#include "pimlo/base/names.h"
#include "pimlo/file/file.h"
#include "pimlo/file/png.h"
#include "pimlo/file/project.h"
#include "pimlo/memory/memory.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/state.h"

namespace pimlo::gfx {

std::unordered_map<std::string, std::unique_ptr<font_t>> __fonts;  // every font by name
names::numbered_t __font_numbers;  // the decimal names of __fonts, for unnamed fonts
font_t* __default_font = nullptr;  // given to states whose font goes away

namespace {

FT_Library __fft = nullptr;  // opened by init_text, closed by shutdown_text

// The built-in default font, drawn in tools/default_font.py: 95 glyphs
// (0x21 to 0x7E and the engine's mark 0xAD), 5 pixels wide, 499 bitmap bytes.
const char __default_font_data[] =
"5|21=0508000|22=0504005|23=0507008|24=050800D|25=05080012|26=05080017|27=0504001C|28=050A001F|29"
    "=050A0026|2A=0506002D|2B=05070031|2C=050A0036|2D=0505003D|2E=05080041|2F=050A0046|30=0508004D|31"
    "=05080052|32=05080057|33=0508005C|34=05080061|35=05080066|36=0508006B|37=05080070|38=05080075|39"
    "=0508007A|3A=0508007F|3B=050A0084|3C=0508008B|3D=05060090|3E=05080094|3F=05080099|40=0509009E|41"
    "=050800A4|42=050800A9|43=050800AE|44=050800B3|45=050800B8|46=050800BD|47=050800C2|48=050800C7|49"
    "=050800CC|4A=050800D1|4B=050800D6|4C=050800DB|4D=050800E0|4E=050800E5|4F=050800EA|50=050800EF|51"
    "=050800F4|52=050800F9|53=050800FE|54=050800103|55=050800108|56=05080010D|57=050800112|58=0508001"
    "17|59=05080011C|5A=050800121|5B=050A00126|5C=050A0012D|5D=050A00134|5E=05040013B|5F=050A0013E|60"
    "=050400145|61=050800148|62=05080014D|63=050800152|64=050800157|65=05080015C|66=050800161|67=050A"
    "00166|68=05080016D|69=050800172|6A=050A00177|6B=05080017E|6C=050800183|6D=050800188|6E=05080018D"
    "|6F=050800192|70=050A00197|71=050A0019E|72=0508001A5|73=0508001AA|74=0508001AF|75=0508001B4|76=0"
    "508001B9|77=0508001BE|78=0508001C3|79=050A001C8|7A=0508001CF|7B=050A001D4|7C=050A001DB|7D=050A00"
    "1E2|7E=0507001E9|AD=0508001EE|8010420820402905407DA5BE0280F8E2E823604C4444C6C0A4226AB28010018808"
    "218410040182208410424400805457090010F20901000000002044000000F001000000803110224488102100C0C55C67"
    "748018420871C0458888F8E0238260740031953E42E0870761748089F06274E043448410C0C5E86274C0C5E821320018"
    "038C0100180380314400001111044100800F3E4010041111C045880820C0C55E7B880EC0C5F8638CE0C5F8627CC0C510"
    "4274E0C518637CE087F042F8E087F04208C0C5D063F420C6F8638CC011420871802384503220A6324A8A20841042F820"
    "EE5A638C20C659738CC0C5186374E0C5F84208C0C5186BB2E0C5F84A8AC087E0207CE01342082120C618637420C618A3"
    "2220C6586B55204645548C2046450821E0434444F84E08218410C201210841084210020E21841042C80180A808000000"
    "0000E0034010040000077DF4208417637C000017427400421F63F40000177F70804971841000001F63F4D00120843663"
    "8C80004308710001861042C9002084544649C0104208710080556B8D008036638C0000176374008017637C210000001F"
    "63F41002008036430800001F1C7C408823846400801863B6008018A3220080186B550080A8888A00801863F4D0010080"
    "8F88F89810220821040384104208218400831082082164000000601300C4EDB81D01";

// The engine's own text for FreeType errors: FreeType's texts are never
// shown, so its messages end with ": ".
const char* FT_Error_String(FT_Error) { return ""; }

struct face_closer_t {
  void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using face_ptr = std::unique_ptr<FT_FaceRec_, face_closer_t>;

struct ftbitmap_t {  // an FT_Bitmap made by FT_Bitmap_Convert, freed with it
  FT_Bitmap bm;
  ftbitmap_t() { FT_Bitmap_Init(&bm); }
  ~ftbitmap_t() { FT_Bitmap_Done(__fft, &bm); }
  ftbitmap_t(const ftbitmap_t&) = delete;
  ftbitmap_t& operator=(const ftbitmap_t&) = delete;
};

uint32_t glyph_bytes(const glyph_t& g) { return (uint32_t(g.w) * g.h + 7) / 8; }

std::string upper_hex(uint32_t v, int width) {
  std::string out;
  do {
    out.insert(out.begin(), bytes::hex_digits[v & 15]);
    v >>= 4;
  } while (v);
  while (int(out.size()) < width) out.insert(out.begin(), '0');
  return out;
}

// Enters a glyph under its code unless the code has one: the first wins, in
// both tables.
void add_glyph(font_t& f, uint32_t code, const glyph_t& g) {
  if (!f.wglyphs.emplace(code, g).second) return;
  if (code < 256) {
    f.glyphs[code] = g;
    f.has.set(code);
  }
}

// The current draw state's font, or null after the report "No font is set."
// (what every font accessor needs first). Read before the report: reporting
// may select another draw state (the console's print ends on state 0).
font_t* font_or_report() {
  font_t* f = __state->font;
  if (!f) debug::r_log("No font is set.");
  return f;
}

// Step 1 of the data-string and face loaders: a namesake goes first.
void replace_namesake(const std::string& name) {
  auto it = __fonts.find(name);
  if (it == __fonts.end()) return;
  debug::w_log("Font '" + name + "' already exists, deleting it.");
  std::unique_ptr<font_t> old = std::move(it->second);
  __fonts.erase(it);
  __font_numbers.free(name);
  _delfnt_t(old.get());
}

inline const uint64_t* glyph_rows(font_t& f, glyph_t& g, const uint8_t* bits);

// Completes a loaded font: its place in memory, the table, and the default
// and current-state rules. The row masks of the 8-bit table are made here,
// from the bits the loader has just written.
font_t* enter(std::unique_ptr<font_t> f, uint8_t** handle, int32_t addr) {
  for (unsigned c = 0; c < 256; ++c)
    if (f->has[c] && *handle) glyph_rows(*f, f->glyphs[c], *handle);
  f->bitmap = handle;
  f->addr = addr;
  f->chunk = memory::chkinfo();
  font_t* made = f.get();
  __fonts[made->name] = std::move(f);
  __font_numbers.take(made->name);
  if (!__default_font) __default_font = made;
  if (!__state->font) __state->font = made;
  return made;
}

// A loader's file through the one resource reader: false when the resolver
// reported it missing; `unreadable` tells a disk file that could not be
// read; `shown` becomes the name its messages quote.
bool find_file(const std::string& file, const std::string& ext, std::string& bytes, bool& unreadable,
               std::string& shown) {
  file::resource_t r = file::read_resource(file, ext, file::resmode_e::asset);
  bytes = std::move(r.bytes);
  shown = std::move(r.shown);
  unreadable = r.error != 0;
  return r.found;
}

}  // namespace

// ---------------------------------------------------------------- fonts

std::string _newfntname() { return std::to_string(__font_numbers.first_free(1)); }

std::string newfnt(const std::string& data, const std::string& name, int32_t addr) {
  replace_namesake(name);
  size_t first = data.find('|');
  if (first == std::string::npos) {
    debug::r_log("data format is wrong.");
    return "";
  }
  const std::string malformed = "Could not create font '" + name + "': ";
  int64_t header = 0;
  if (!bytes::parse_hex(data, 0, first, &header)) {
    debug::r_log(malformed + "its header is not a hexadecimal number.");
    return "";
  }
  size_t last = data.rfind('|');
  uint64_t nbytes = (data.size() - last - 1) / 2;
  auto f = std::make_unique<font_t>();
  f->name = name;
  int64_t widest = 0, bottom = 0;
  uint64_t entry = 0;
  for (size_t pos = first + 1; pos <= last; ++entry) {
    size_t end = data.find('|', pos);
    size_t eq = data.find('=', pos);
    int64_t code = 0, w = 0, h = 0, y = 0, off = 0;
    // The code up to the "=", two digits each for width, height and y offset,
    // then the offset: at least one digit.
    bool ok = eq < end && eq + 8 <= end && bytes::parse_hex(data, pos, eq, &code) &&
              bytes::parse_hex(data, eq + 1, eq + 3, &w) && bytes::parse_hex(data, eq + 3, eq + 5, &h) &&
              bytes::parse_hex(data, eq + 5, eq + 7, &y) && bytes::parse_hex(data, eq + 7, end, &off);
    if (!ok) {
      debug::r_log(malformed + "glyph entry " + std::to_string(entry + 1) + " is malformed.");
      return "";
    }
    glyph_t g;
    g.w = uint8_t(w);
    g.h = uint8_t(h);
    g.yoff = int8_t(uint8_t(y));
    g.adv = int8_t(uint8_t(w + 1));
    g.off = uint32_t(off);
    // A glyph is drawn from the string's own bitmap bytes only: one that runs
    // past them would read whatever lies behind the part.
    if (!f->wglyphs.count(uint32_t(code)) && uint64_t(g.off) + glyph_bytes(g) > nbytes && glyph_bytes(g) > 0) {
      debug::r_log(malformed + "glyph entry " + std::to_string(entry + 1) + " runs past the bitmap.");
      return "";
    }
    add_glyph(*f, uint32_t(code), g);
    widest = std::max(widest, w);
    bottom = std::max<int64_t>(bottom, g.yoff + int64_t(g.h));
    pos = end + 1;
  }
  uint8_t** handle = memory::reqpart("font", name, "_font", nbytes, addr);
  if (!handle) return "";
  const auto* digits = reinterpret_cast<const unsigned char*>(data.data() + last + 1);
  uint8_t* out = *handle;
  for (uint64_t i = 0; i < nbytes; ++i)
    out[i] = uint8_t(memory::digit(digits[2 * i]) << 4 | memory::digit(digits[2 * i + 1]));
  f->space = uint8_t(header + 1);
  f->widest = int32_t(widest + 1);
  f->top = 0;
  f->bottom = int32_t(bottom);
  f->dy = 0;
  f->h = f->bottom + 2;
  font_t* made = enter(std::move(f), handle, addr);
  debug::log("The " + std::to_string(made->wglyphs.size()) + " glyphs font '" + name + "' was created.");
  return name;
}

std::string newfnt(const std::string& data, int32_t addr) { return newfnt(data, _newfntname(), addr); }

std::string newfnt_ttf(const std::string& file, int32_t size, const std::string& name, int32_t addr) {
  // Checked before anything changes: 0 would render 1-pixel glyphs, a
  // negative size reaches FreeType as 65535 pixels, and past 127 advances
  // and offsets no longer fit their bytes.
  if (size < 1 || size > max_face_size) {
    debug::w_log("Could not open " + file + " font: size " + std::to_string(size) + " is not between 1 and " +
                 std::to_string(max_face_size) + ".");
    return "";
  }
  replace_namesake(name);
  // A disk name ending ".otf" is taken as it is; any other gets ".ttf".
  // The face reads from these bytes for its whole life: they outlive it.
  std::string bytes, shown;
  bool unreadable = false;
  if (!find_file(file, bytes::ends_with(file, ".otf") ? "" : ".ttf", bytes, unreadable, shown)) return "";
  FT_Face raw = nullptr;
  FT_Error err = 1;
  if (unreadable)
    err = FT_Err_Cannot_Open_Resource;
  else if (__fft)
    err = FT_New_Memory_Face(__fft, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0, &raw);
  face_ptr face(err ? nullptr : raw);
  if (!err) err = FT_Set_Pixel_Sizes(raw, 0, FT_UInt(size));
  if (err) {
    debug::r_log("Could not open " + shown + " font: " + FT_Error_String(err));
    return "";
  }
  // One rendering per glyph: the bits are packed into a buffer as they come,
  // and the part is reserved once, at its exact size, before they are copied.
  auto f = std::make_unique<font_t>();
  f->name = name;
  f->wglyphs.reserve(size_t(std::max<FT_Long>(raw->num_glyphs, 0)));
  std::vector<uint8_t> bits;
  int32_t widest = 0, top = 0, bottom = 0;
  FT_UInt index = 0;
  for (FT_ULong code = FT_Get_First_Char(raw, &index); index != 0; code = FT_Get_Next_Char(raw, code, &index)) {
    FT_GlyphSlot slot = raw->glyph;
    err = FT_Load_Glyph(raw, index, FT_LOAD_DEFAULT);
    if (!err && slot->format != FT_GLYPH_FORMAT_BITMAP) err = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO);
    if (err) {
      debug::w_log("Failed to load char " + std::to_string(code) + " from " + shown + " font: " + FT_Error_String(err));
      continue;
    }
    const FT_Bitmap& bm = slot->bitmap;
    glyph_t g;
    g.w = uint8_t(bm.width);
    g.h = uint8_t(bm.rows);
    g.xoff = int8_t(slot->bitmap_left);
    g.yoff = int8_t(-slot->bitmap_top);
    g.adv = int8_t(slot->advance.x >> 6);
    g.off = uint32_t(bits.size());
    size_t n = glyph_bytes(g);
    if (n) {
      bits.resize(bits.size() + n);
      uint8_t* out = bits.data() + g.off;
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        _pack_bitmap(bm.buffer, bm.pitch, g.w, g.h, srcbits_e::mono, 2, out);
      } else if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
        _pack_bitmap(bm.buffer, bm.pitch, g.w, g.h, srcbits_e::bgra, 256, out);
      } else {
        // Embedded grey strikes: one byte per pixel first, then thresholded.
        ftbitmap_t grey;
        if (FT_Bitmap_Convert(__fft, &bm, &grey.bm, 1) == 0)
          _pack_bitmap(grey.bm.buffer, grey.bm.pitch, g.w, g.h, srcbits_e::grey, grey.bm.num_grays, out);
      }
    }
    if (g.adv > widest) widest = g.adv;
    if (g.yoff < top) top = g.yoff;
    if (g.yoff + g.h > bottom) bottom = g.yoff + g.h;
    if (code == 32) f->space = uint8_t(g.adv);
    add_glyph(*f, uint32_t(code), g);
  }
  face.reset();
  bytes.clear();
  uint8_t** handle = memory::reqpart("font", name, "_font", bits.size(), addr);
  if (!handle) return "";
  if (!bits.empty()) std::memcpy(*handle, bits.data(), bits.size());
  f->widest = widest;
  f->top = top;
  f->bottom = bottom;
  f->dy = 0;
  f->h = size;
  font_t* made = enter(std::move(f), handle, addr);
  debug::log("The " + std::to_string(made->wglyphs.size()) + " glyphs font '" + name + "' was loaded from " + shown);
  return name;
}

void _pack_bitmap(const uint8_t* src, int32_t pitch, uint32_t w, uint32_t h, srcbits_e kind, uint32_t levels,
                  uint8_t* out) {
  std::memset(out, 0, (uint64_t(w) * h + 7) / 8);
  // With a negative pitch the rows run upward in memory from the last one.
  const uint8_t* row0 = pitch < 0 ? src + int64_t(h ? h - 1 : 0) * -int64_t(pitch) : src;
  uint64_t n = 0;
  for (uint32_t r = 0; r < h; ++r) {
    const uint8_t* row = row0 + int64_t(r) * pitch;
    for (uint32_t c = 0; c < w; ++c, ++n) {
      bool ink;
      switch (kind) {
        case srcbits_e::mono: ink = (row[c >> 3] >> (7 - (c & 7))) & 1; break;
        case srcbits_e::grey: ink = 2u * row[c] >= levels; break;
        default: ink = row[4 * c + 3] >= 128; break;  // alpha of B, G, R, A
      }
      if (ink) out[n >> 3] |= uint8_t(1u << (n & 7));
    }
  }
}

std::string newfnt_png(const std::string& file, const std::u16string& chars, const std::string& name,
                       int32_t addr) {
  if (__fonts.count(name)) {
    debug::r_log("Could not create font '" + name + "': name is already taken.");
    return "";
  }
  std::string bytes, shown;
  bool unreadable = false;
  if (!find_file(file, ".png", bytes, unreadable, shown)) return "";
  file::png_t png;
  // 78 is the decoder's own code for a file it cannot open.
  std::string why = unreadable ? lodepng_error_text(78)
                               : file::png_decode(bytes, file::pngfmt_e::rgba, file::png_max_pixels, "a font strip",
                                                  png);
  if (!why.empty()) {
    debug::r_log("Can't load " + shown + ": " + why);
    return "";
  }
  bytes.clear();
  std::vector<unsigned char>& image = png.pixels;
  const unsigned W = png.w, H = png.h;
  auto pixel = [&](uint64_t x, uint64_t y) {
    uint32_t v;
    std::memcpy(&v, &image[(y * W + x) * 4], 4);
    return v;
  };
  // The lowest inked row of every column (-1 for none), in one pass by rows.
  std::vector<int64_t> lowest(W, -1);
  if (W && H) {
    uint32_t background = pixel(0, 0);
    for (uint64_t y = 0; y < H; ++y)
      for (uint64_t x = 0; x < W; ++x)
        if (pixel(x, y) != background) lowest[x] = int64_t(y);
  }
  struct run_t {
    uint32_t x0;
    glyph_t g;
  };
  std::vector<run_t> runs;
  auto f = std::make_unique<font_t>();
  f->name = name;
  uint64_t total = 0;
  int32_t widest = 0, bottom = 0;
  // A run of inked columns becomes the next character's glyph once an
  // uninked column closes it; one still open at the right edge is dropped.
  for (uint32_t x = 0; x < W && runs.size() < chars.size();) {
    if (lowest[x] < 0) {
      ++x;
      continue;
    }
    uint32_t x0 = x;
    int64_t low = -1;
    while (x < W && lowest[x] >= 0) low = std::max(low, lowest[x++]);
    if (x >= W) break;
    glyph_t g;
    g.w = uint8_t(x - x0);
    g.h = uint8_t(low + 1);
    g.adv = int8_t(uint8_t(g.w + 1));
    g.off = uint32_t(total);
    total += glyph_bytes(g);
    widest = std::max<int32_t>(widest, g.w + 1);
    bottom = std::max<int32_t>(bottom, g.h);
    if (runs.empty()) f->space = uint8_t(g.adv);
    add_glyph(*f, chars[runs.size()], g);
    runs.push_back({x0, g});
  }
  uint8_t** handle = memory::reqpart("font", name, "_font", total, addr);
  if (!handle) return "";
  // Every run is packed, a repeated character's too, so no byte of the part
  // keeps what lay there before.
  for (const run_t& r : runs) _png_glyph(image.data(), W, *handle + r.g.off, r.x0, 0, r.g.w, r.g.h);
  f->widest = runs.empty() ? 1 : widest;
  f->top = 0;
  f->bottom = bottom;
  f->dy = 0;
  f->h = bottom + 2;
  font_t* made = enter(std::move(f), handle, addr);
  debug::log("The " + std::to_string(made->wglyphs.size()) + " glyphs font '" + name + "' was loaded from " + shown);
  return name;
}

std::string newfnt_png(const std::string& file, const std::u16string& chars, int32_t addr) {
  return newfnt_png(file, chars, _newfntname(), addr);
}

void _png_glyph(const uint8_t* rgba, uint32_t image_w, uint8_t* out, uint32_t x, uint32_t y, uint32_t w,
                uint32_t h) {
  std::memset(out, 0, (uint64_t(w) * h + 7) / 8);
  uint32_t background;
  std::memcpy(&background, rgba, 4);
  uint64_t n = 0;
  for (uint64_t r = 0; r < h; ++r) {
    for (uint64_t c = 0; c < w; ++c, ++n) {
      uint32_t v;
      std::memcpy(&v, rgba + ((y + r) * image_w + x + c) * 4, 4);
      if (v != background) out[n >> 3] |= uint8_t(1u << (n & 7));
    }
  }
}

fntsrc_e _fntsrc(const std::string& first) {
  if (first.size() > 4 && bytes::ends_with(first, ".png")) return fntsrc_e::png;
  if (first.size() >= 5 && (bytes::ends_with(first, ".ttf") || bytes::ends_with(first, ".otf"))) return fntsrc_e::face;
  return fntsrc_e::data;
}

void _delfnt_t(font_t* font) {
  // Released by its own handle in its own chunk: a namesake part in another
  // font's or the current chunk is never touched.
  if (memory::_find_chk(font->chunk)) {
    memory::chunk_guard_t g(font->chunk);
    memory::unreq(font->bitmap);
  }
  if (font == __default_font) __default_font = nullptr;
  state::replace_font(font, __default_font);
}

void delfnt(const std::string& name) {
  auto it = __fonts.find(name);
  if (it == __fonts.end()) {
    debug::r_log("Could not delete inexistant font '" + name + "'.");
    return;
  }
  std::unique_ptr<font_t> gone = std::move(it->second);
  __fonts.erase(it);
  __font_numbers.free(name);
  _delfnt_t(gone.get());
  debug::log("Deleted font '" + name + "'.");
}

void font(const std::string& name) {
  auto it = __fonts.find(name);
  if (it == __fonts.end()) {
    debug::r_log("Cannot use inexistant font '" + name + "'.");
    return;
  }
  __state->font = it->second.get();
}

void font() { __state->font = __default_font; }

std::string expfnt() {
  const font_t* f = font_or_report();
  if (!f) return "";
  std::string out = upper_hex(uint8_t(f->space - 1), 1) + "|";
  uint64_t end = 0;
  for (const auto& [code, g] : f->wglyphs) {
    out += upper_hex(code, 1) + "=" + upper_hex(g.w, 2) + upper_hex(g.h, 2) + upper_hex(uint8_t(g.yoff), 2) +
           upper_hex(g.off, 1) + "|";
    end = std::max<uint64_t>(end, uint64_t(g.off) + glyph_bytes(g));
  }
  memory::chunk_guard_t guard(f->chunk);
  return out + memory::read(uint32_t(f->addr), uint32_t(std::min<uint64_t>(end, 0xFFFFFFFFull)));
}

bool _check_font() { return !font_or_report(); }

std::string fnt_name() {
  const font_t* f = font_or_report();
  return f ? f->name : "";
}
int32_t fnt_charcount() {
  const font_t* f = font_or_report();
  return f ? int32_t(f->wglyphs.size()) : 0;
}
int32_t fnt_dy() {
  const font_t* f = font_or_report();
  return f ? f->dy : 0;
}
void fnt_dy(int32_t v) {
  if (font_t* f = font_or_report()) f->dy = v;
}
int32_t fnt_h() {
  const font_t* f = font_or_report();
  return f ? f->h : 0;
}
void fnt_h(int32_t v) {
  if (font_t* f = font_or_report()) f->h = v;
}
int32_t fnt_space() {
  const font_t* f = font_or_report();
  return f ? f->space : 0;
}
void fnt_space(int32_t v) {
  if (font_t* f = font_or_report()) f->space = uint8_t(v);
}

namespace {
// The keys of fntspec and their texts, read both ways.
constexpr std::pair<const char*, fntspec_e> __fntspec_keys[] = {
    {"name", fntspec_e::name}, {"charcount", fntspec_e::charcount}, {"dy", fntspec_e::dy},
    {"h", fntspec_e::h},       {"space", fntspec_e::space},
};
}  // namespace

fntspec_e _fntspec_key(const std::string& key) {
  if (key.empty()) {
    debug::r_log("Please use a valid specification for fntspec() call.");
    return fntspec_e::invalid;
  }
  for (const auto& [text, value] : __fntspec_keys)
    if (key == text) return value;
  return fntspec_e::other;
}

void set_default_font() {
  if (!__state) return;  // no state, no chunk to hold it
  font_t* old = __default_font;
  __default_font = nullptr;
  {
    // Always in the engine chunk: the game's current chunk may hold its own
    // data at these addresses, and chunks outlive resets.
    memory::chunk_guard_t guard("_pimlo_");
    newfnt(__default_font_data, "default", 1);
  }
  for (state_t& s : state::__states)
    if (s.font == old) s.font = __default_font;
}

void freefonts(bool all) {
  while (!__fonts.empty()) delfnt(std::string(__fonts.begin()->first));  // a copy: the key goes
  if (all)
    __default_font = nullptr;
  else
    set_default_font();
}

void reset_text() { freefonts(false); }

void init_text() {
  freefonts(true);
  FT_Error err = FT_Init_FreeType(&__fft);
  if (err) {
    __fft = nullptr;
    debug::r_log(FT_Error_String(err));
  } else {
    debug::log("FreeType library was initialized.");
  }
  FT_Int major = FREETYPE_MAJOR, minor = FREETYPE_MINOR, patch = FREETYPE_PATCH;
  if (__fft) FT_Library_Version(__fft, &major, &minor, &patch);
  debug::log("Using FreeType " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch));
  set_default_font();
}

void shutdown_text() {
  while (!__fonts.empty()) delfnt(std::string(__fonts.begin()->first));  // a copy: the key goes
  __default_font = nullptr;
  if (__fft) {
    FT_Error err = FT_Done_FreeType(__fft);
    __fft = nullptr;
    if (err) debug::r_log(FT_Error_String(err));
  }
}

// ---------------------------------------------------------------- text

namespace {

// What text writes into: the target's pixels and the clip rectangle cut to
// the target, so that no clip, however stale, writes outside the pixels. The
// cut clip is the one the draw state keeps current for every drawing call.
struct view_t {
  uint8_t* px = nullptr;
  int64_t w = 0;
  int64_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  uint8_t colour = 0;
  const uint8_t* bits = nullptr;  // the font's first bitmap byte
};

view_t text_view(const font_t* f) {
  view_t v;
  const state_t& st = *__state;
  v.colour = st.pal[st.col0];
  v.bits = f && f->bitmap ? *f->bitmap : nullptr;
  const surface_t* t = st.target;
  if (!t || !t->px || !*t->px) return v;
  v.px = *t->px;
  v.w = t->w;
  v.x0 = st.cache.x0;
  v.x1 = st.cache.x1;
  v.y0 = st.cache.y0;
  v.y1 = st.cache.y1;
  return v;
}

}  // namespace

namespace {

// Whether n bytes at a and b are equal, in a few overlapping word loads
// (never a byte beyond either run).
inline bool same_bytes(const uint8_t* a, const uint8_t* b, size_t n) {
  if (n >= 8) {
    uint64_t diff = 0, x, y;
    for (size_t i = 0; i + 8 <= n; i += 8) {
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      diff |= x ^ y;
    }
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    return (diff | (x ^ y)) == 0;
  }
  if (n >= 4) {
    uint32_t x0, y0, x1, y1;
    std::memcpy(&x0, a, 4);
    std::memcpy(&y0, b, 4);
    std::memcpy(&x1, a + n - 4, 4);
    std::memcpy(&y1, b + n - 4, 4);
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
  }
  unsigned diff = 0;
  for (size_t i = 0; i < n; ++i) diff |= unsigned(a[i] ^ b[i]);
  return diff == 0;
}

// Makes the row masks of glyph g from its packed bits b (see font_t::rows),
// in the glyph's own place when it has one.
[[gnu::noinline]] const uint64_t* make_rows(font_t& f, glyph_t& g, const uint8_t* b) {
  const size_t nb = glyph_bytes(g);
  const size_t snap_words = (nb + 7) / 8, wpr = (size_t(g.w) + 7) / 8, words = snap_words + size_t(g.h) * wpr;
  // A glyph without pixels has no words; it is given one, so that its place
  // is a real address like any other.
  if (g.rows == glyph_t::no_rows) {
    g.rows = uint32_t(f.rows.size());
    f.rows.resize(f.rows.size() + std::max<size_t>(words, 1));
  }
  uint64_t* at = f.rows.data() + g.rows;
  std::memset(at, 0, std::max<size_t>(words, 1) * sizeof(uint64_t));
  if (nb) std::memcpy(at, b, nb);
  uint64_t* m = at + snap_words;
  uint32_t n = 0;
  for (size_t r = 0; r < g.h; ++r, m += wpr) {
    for (size_t c = 0; c < g.w; ++c, ++n)
      if ((b[n >> 3] >> (n & 7)) & 1) m[c >> 3] |= uint64_t(0xFF) << (8 * (c & 7));
  }
  return at + snap_words;
}

// The row masks of a glyph whose packed bits are at `bits` + g.off, made
// again when the bits differ from those they were made from.
inline const uint64_t* glyph_rows(font_t& f, glyph_t& g, const uint8_t* bits) {
  const uint8_t* b = bits + g.off;
  if (g.rows != glyph_t::no_rows) {
    const size_t nb = glyph_bytes(g);
    const uint64_t* at = f.rows.data() + g.rows;
    if (same_bytes(reinterpret_cast<const uint8_t*>(at), b, nb)) return at + (nb + 7) / 8;
  }
  return make_rows(f, g, b);
}

// The target bytes d[from..to) through the row masks m: the colour where a
// mask byte is set, the old byte elsewhere. Whole words where they fit.
inline void put_masked(uint8_t* d, const uint64_t* m, int64_t from, int64_t to, uint64_t colour8) {
  int64_t c = from;
  if ((c & 7) == 0) {
    for (; c + 8 <= to; c += 8) {
      uint64_t old, mask = m[c >> 3];
      std::memcpy(&old, d + c, 8);
      old ^= (old ^ colour8) & mask;
      std::memcpy(d + c, &old, 8);
    }
  }
  for (; c < to; ++c) {
    const uint8_t mask = uint8_t(m[c >> 3] >> (8 * (c & 7)));
    d[c] = uint8_t(d[c] ^ ((d[c] ^ uint8_t(colour8)) & mask));
  }
}

// One glyph of font f at screen position (x, y), row by row from its masks.
// Only the rows and columns inside the clip are visited. A row's words may
// pass the glyph's right edge while they stay inside the clip: the bytes
// there have clear mask bytes and keep their values.
void draw(const view_t& v, font_t& f, glyph_t& g, int64_t x, int64_t y) {
  int64_t x0 = x + g.xoff, y0 = y + g.yoff;
  if (x0 > v.x1 || y0 > v.y1 || x0 + g.w < v.x0 || y0 + g.h < v.y0 || !v.px || !v.bits) return;
  const uint64_t* m = glyph_rows(f, g, v.bits);
  const int64_t wpr = (int64_t(g.w) + 7) / 8;
  const int64_t r0 = std::max<int64_t>(0, v.y0 - y0), r1 = std::min<int64_t>(g.h - 1, v.y1 - y0);
  const int64_t c0 = std::max<int64_t>(0, v.x0 - x0);
  // Columns from c0 up to `to` may be touched: the glyph's words, cut at the clip.
  const int64_t to = std::min<int64_t>(8 * wpr, v.x1 - x0 + 1);
  const uint64_t colour8 = 0x0101010101010101ull * v.colour;
  uint8_t* row = v.px + (y0 + r0) * v.w + x0;
  m += r0 * wpr;
  if (c0 == 0 && to == 8 * wpr && wpr == 1) {
    // The common glyph, at most 8 wide and not cut: one word per row.
    for (int64_t r = r0; r <= r1; ++r, row += v.w, ++m) {
      uint64_t old;
      std::memcpy(&old, row, 8);
      old ^= (old ^ colour8) & *m;
      std::memcpy(row, &old, 8);
    }
    return;
  }
  for (int64_t r = r0; r <= r1; ++r, row += v.w, m += wpr) put_masked(row, m, c0, to, colour8);
}

// A text as a run of units held elsewhere.
template <class C>
struct units_t {
  const C* p;
  size_t n;
  const C* begin() const { return p; }
  const C* end() const { return p + n; }
  size_t size() const { return n; }
  bool empty() const { return n == 0; }
  C operator[](size_t i) const { return p[i]; }
};

// The glyph of a character, or null. Wide units below 256 use the direct
// table, which holds the same glyphs as `wglyphs` for those codes.
inline glyph_t* lookup(font_t* f, char c) {
  uint8_t u = uint8_t(c);
  return f->has[u] ? &f->glyphs[u] : nullptr;
}
inline glyph_t* lookup(font_t* f, char16_t c) {
  if (c < 256) return f->has[c] ? &f->glyphs[c] : nullptr;
  auto it = f->wglyphs.find(c);
  return it == f->wglyphs.end() ? nullptr : &it->second;
}
template <class C>
inline int64_t advance(font_t* f, C c) {
  const glyph_t* g = lookup(f, c);
  return g ? g->adv : f->space;
}

// Results are world coordinates in 32 bits; sums far off the screen wrap.
inline int32_t wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

template <class S>
int64_t width_t(font_t* f, const S& s) {
  int64_t w = 0;
  for (auto c : s) w += advance(f, c);
  return w;
}

template <class S>
int32_t print_t(const S& s, int32_t x, int32_t y) {
  font_t* f = __state->font;
  if (!f) {
    debug::r_log("Attempt to draw text but no font is set.");
    return x;
  }
  if (s.empty()) return x;
  const state_t& st = *__state;
  view_t v = text_view(f);
  int64_t px = int64_t(x) - st.cam_x, py = int64_t(y) + f->dy - st.cam_y;
  // A unit can advance by the space as well as by a glyph: with the widest
  // advance alone, blanks wider than every glyph would cull text that shows.
  int64_t unit = std::max<int64_t>(f->widest, f->space);
  if (py + f->top > v.y1 || py + f->bottom < v.y0 || px > v.x1 || px + int64_t(s.size()) * unit < v.x0)
    return wrap32(int64_t(x) + width_t(f, s));
  for (auto c : s) {
    if (px > v.x1) break;
    if (glyph_t* g = lookup(f, c)) {
      draw(v, *f, *g, px, py);
      px += g->adv;
    } else {
      px += f->space;
    }
  }
  return wrap32(px + st.cam_x);
}

template <class C>
int32_t print_c(C c, int32_t x, int32_t y) {
  font_t* f = __state->font;
  if (!f) {
    debug::r_log("Attempt to draw text but no font is set.");
    return x;
  }
  glyph_t* g = lookup(f, c);
  if (!g) return wrap32(int64_t(x) + f->space);
  draw(text_view(f), *f, *g, int64_t(x) - __state->cam_x, int64_t(y) + f->dy - __state->cam_y);
  return wrap32(int64_t(x) + g->adv);
}

template <class S>
int32_t bprint_t(const S& s, int32_t x, int32_t y, int32_t w) {
  font_t* f = __state->font;
  if (!f) {
    debug::r_log("Attempt to draw text but no font is set.");
    return y;
  }
  if (s.empty()) return y;
  const state_t& st = *__state;
  view_t v = text_view(f);
  int64_t fy = int64_t(y) + f->dy - st.cam_y;
  int64_t left = int64_t(x) - st.cam_x, right = left + w;
  if (fy + f->top > v.y1 || left > v.x1 || right < v.x0) return y;
  const size_t n = s.size();
  size_t r = 0, p = 0;
  int64_t pending = 0;
  for (;;) {
    if (r == n || fy + f->top >= v.y1) break;
    const bool drawn = fy + f->bottom >= v.y0;
    const size_t line_start = r;
    int64_t g = left;
    // Places the characters r to `to` from g on: drawn, or only measured.
    auto place = [&](size_t to) {
      if (drawn) {
        for (size_t i = r; i < to; ++i) {
          if (glyph_t* gl = lookup(f, s[i])) {
            draw(v, *f, *gl, g, fy);
            g += gl->adv;
          } else {
            g += f->space;
          }
        }
      }
    };
    while (p != n && g + pending < right) {
      auto c = s[p];
      pending += advance(f, c);
      ++p;
      if (c == ' ' || c == '\n') {
        if (drawn) {
          place(p - 1);
          g += f->space;
        } else {
          g += pending;
        }
        if (c == '\n') g = right;
        pending = 0;
        r = p;
      }
    }
    if (g == left || p == n) {
      place(p);
      r = p;
      pending = 0;
    }
    if (r == line_start) {
      // Nothing placed: every later line is this one again, lower down (a
      // box of width 0 or less). The text ends where the loop would.
      if (f->h > 0 && fy + f->top < v.y1) fy += (v.y1 - f->top - fy + f->h - 1) / f->h * f->h;
      break;
    }
    fy += f->h;
  }
  return wrap32(fy + st.cam_y - f->dy);
}

// The glyph drawer for a glyph handed over by value: it belongs to no table,
// so it is drawn from its bits, bit by bit.
void draw_bits(const view_t& v, const glyph_t& g, int64_t x, int64_t y) {
  int64_t x0 = x + g.xoff, y0 = y + g.yoff;
  if (x0 > v.x1 || y0 > v.y1 || x0 + g.w < v.x0 || y0 + g.h < v.y0 || !v.px || !v.bits) return;
  const uint8_t* b = v.bits + g.off;
  int64_t r0 = std::max<int64_t>(0, v.y0 - y0), r1 = std::min<int64_t>(g.h - 1, v.y1 - y0);
  int64_t c0 = std::max<int64_t>(0, v.x0 - x0), c1 = std::min<int64_t>(g.w - 1, v.x1 - x0);
  for (int64_t r = r0; r <= r1; ++r) {
    uint8_t* row = v.px + (y0 + r) * v.w + x0;
    uint32_t n = uint32_t(r * g.w + c0);
    for (int64_t c = c0; c <= c1; ++c, ++n)
      if ((b[n >> 3] >> (n & 7)) & 1) row[c] = v.colour;
  }
}

}  // namespace

void _draw_glyph(glyph_t g, int32_t x, int32_t y) {
  if (!__state->font) return;
  draw_bits(text_view(__state->font), g, x, y);
}

namespace {
template <class C>
units_t<C> units(const std::basic_string<C>& s) {
  return {s.data(), s.size()};
}
}  // namespace

int32_t print(const std::string& s, int32_t x, int32_t y) { return print_t(units(s), x, y); }
int32_t print(const std::u16string& s, int32_t x, int32_t y) { return print_t(units(s), x, y); }
int32_t print(char c, int32_t x, int32_t y) { return print_c(c, x, y); }
int32_t print(char16_t c, int32_t x, int32_t y) { return print_c(c, x, y); }
int32_t bprint(const std::string& s, int32_t x, int32_t y, int32_t w) { return bprint_t(units(s), x, y, w); }
int32_t bprint(const std::u16string& s, int32_t x, int32_t y, int32_t w) { return bprint_t(units(s), x, y, w); }
int32_t _print_n(const char* s, size_t n, int32_t x, int32_t y) { return print_t(units_t<char>{s, n}, x, y); }
int32_t _print_n(const char16_t* s, size_t n, int32_t x, int32_t y) {
  return print_t(units_t<char16_t>{s, n}, x, y);
}
int32_t _bprint_n(const char* s, size_t n, int32_t x, int32_t y, int32_t w) {
  return bprint_t(units_t<char>{s, n}, x, y, w);
}
int32_t _bprint_n(const char16_t* s, size_t n, int32_t x, int32_t y, int32_t w) {
  return bprint_t(units_t<char16_t>{s, n}, x, y, w);
}
int32_t _strwidth_n(const char* s, size_t n) {
  font_t* f = n ? font_or_report() : nullptr;
  return f ? wrap32(width_t(f, units_t<char>{s, n})) : 0;
}
int32_t _strwidth_n(const char16_t* s, size_t n) {
  font_t* f = n ? font_or_report() : nullptr;
  return f ? wrap32(width_t(f, units_t<char16_t>{s, n})) : 0;
}

int32_t print(const std::string& s, int32_t x, int32_t y, uint16_t colours) {
  color(colours);
  return print_t(units(s), x, y);
}
int32_t print(const std::u16string& s, int32_t x, int32_t y, uint16_t colours) {
  color(colours);
  return print_t(units(s), x, y);
}
int32_t print(char c, int32_t x, int32_t y, uint16_t colours) {
  color(colours);
  return print_c(c, x, y);
}
int32_t print(char16_t c, int32_t x, int32_t y, uint16_t colours) {
  color(colours);
  return print_c(c, x, y);
}
int32_t bprint(const std::string& s, int32_t x, int32_t y, int32_t w, uint16_t colours) {
  color(colours);
  return bprint_t(units(s), x, y, w);
}
int32_t bprint(const std::u16string& s, int32_t x, int32_t y, int32_t w, uint16_t colours) {
  color(colours);
  return bprint_t(units(s), x, y, w);
}

int32_t strwidth(const std::string& s) { return _strwidth_n(s.data(), s.size()); }
int32_t strwidth(const std::u16string& s) { return _strwidth_n(s.data(), s.size()); }

}  // namespace pimlo::gfx
