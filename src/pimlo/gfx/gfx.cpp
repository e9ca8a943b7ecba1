// Graphics core: the global palette and its presets, the draw-state setters,
// surfaces (records, data strings, PNG loading, targeting) and the draw-state
// repairs for surfaces that go away. Globals: the palette, the surface table,
// the placeholder "pixel" and the start flag. Started, reset and shut down by
// the engine core; called by the script API, and the bottom of graphics:
// windows, presenting, primitives, sprites and text build on it.
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/gfx_testing.h"

#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "pimlo/base/bytes.h"
#include "pimlo/base/debug.h"
#include "pimlo/base/math.h"
#include "pimlo/base/names.h"
#include "pimlo/file/file.h"
#include "pimlo/file/png.h"
#include "pimlo/file/project.h"
#include "pimlo/memory/memory.h"
#include "pimlo/gfx/state.h"
#include "pimlo/gfx/text.h"
#include "pimlo/gfx/window.h"

namespace pimlo::gfx {

uint32_t __plt[256];                                   // the palette, always 256 words
uint16_t __pltlen = 0;                                 // colours of the current palette
uint8_t __darkest = 0;                                 // index of the darkest colour
uint8_t __brightest = 0;                               // index of the brightest colour
std::unique_ptr<surface_t> __placeholder;              // "pixel": byte 0 of the engine chunk
bool __init = false;                                   // graphics started
std::unordered_map<std::string, std::unique_ptr<surface_t>> __surfaces;  // registered surfaces by name

namespace {
uint8_t** __pixel_part = nullptr;  // the part that keeps byte 0 of the engine chunk for "pixel"
// The plain decimal names of __surfaces, for unnamed surfaces.
names::numbered_t __numbered;
}  // namespace

// The preset palettes by name.
const std::unordered_map<std::string, std::vector<uint32_t>> __pltpresets = {
    {"vantreul_gb",
     {
      0x332C50, 0x46878F, 0x94E344, 0xE2F3E4,
     }},
    {"gb_chocolate",
     {
      0xFFE4C2, 0xDCA456, 0xA9604C, 0x422936,
     }},
    {"black_zero_gb",
     {
      0x2E463D, 0x385D49, 0x577B46, 0x7E8416,
     }},
    {"pokemon_gb",
     {
      0x181010, 0x84739C, 0xF7B58C, 0xFFEFFF,
     }},
    {"blessing",
     {
      0x74569B, 0x96FBC7, 0xF7FFAE, 0xFFB3CB, 0xD8BFD8,
     }},
    {"oil6",
     {
      0xFBF5EF, 0xF2D3AB, 0xC69FA5, 0x8B6D9C, 0x494D7E, 0x272744,
     }},
    {"nyx8",
     {
      0x08141E, 0x0F2A3F, 0x20394F, 0x4E495F, 0x816271, 0x997577, 0xC3A38A, 0xF6D6BD,
     }},
    {"equpix15",
     {
      0x101024, 0x2A2A3A, 0x523C4E, 0x3E5442, 0x38607C, 0x84545C, 0x5C7A56, 0xB27E56,
      0xD44E52, 0x55A894, 0x80AC40, 0xEC8A4B, 0x8BD0BA, 0xFFCC68, 0xFFF8C0,
     }},
    {"pico8",
     {
      0x000000, 0x1D2B53, 0x7E2553, 0x008751, 0xAB5236, 0x5F574F, 0xC2C3C7, 0xFFF1E8,
      0xFF004D, 0xFFA300, 0xFFEC27, 0x00E436, 0x29ADFF, 0x83769C, 0xFF77A8, 0xFFCCAA,
     }},
    {"sweetie16",
     {
      0x1A1C2C, 0x572956, 0xB14156, 0xEE7B58, 0xFFD079, 0xA0F072, 0x38B86E, 0x276E7B,
      0x29366F, 0x405BD0, 0x4FA4F7, 0x86ECF8, 0xF4F4F4, 0x93B6C1, 0x557185, 0x324056,
     }},
    {"grunge_shift",
     {
      0x000000, 0x242424, 0x240024, 0x482400, 0x6C2424, 0xB42400, 0xD8B490, 0xB49000,
      0x6C6C00, 0x484800, 0x00FCD8, 0x4890FC, 0x486C90, 0x244890, 0x9048B4, 0xD86CB4,
     }},
    {"bubblegum16",
     {
      0x16171A, 0x7F0622, 0xD62411, 0xFF8426, 0xFFD100, 0xFAFDFF, 0xFF80A4, 0xFF2674,
      0x94216A, 0x430067, 0x234975, 0x68AED4, 0xBFFF3C, 0x10D275, 0x007899, 0x002859,
     }},
    {"mail24",
     {
      0x17111A, 0x372538, 0x7A213A, 0xE14141, 0xFFA070, 0xC44D29, 0xFFBF36, 0xFFF275,
      0x753939, 0xCF7957, 0xFFD1AB, 0x39855A, 0x83E04C, 0xDCFF70, 0x243B61, 0x3898FF,
      0x6EEEFF, 0x682B82, 0xBF3FB3, 0xFF80AA, 0x3E375C, 0x7884AB, 0xB2BCC2, 0xFFFFFF,
     }},
    {"arcade29",
     {
      0xFF4D4D, 0x9F1E31, 0xFFC438, 0xF06C00, 0xF1C284, 0xC97E4F, 0x973F3F, 0x57142E,
      0x72CB25, 0x238531, 0x0A4B4D, 0x30C5AD, 0x2F7E83, 0x69DEFF, 0x33A5FF, 0x3259E2,
      0x28237B, 0xC95CD1, 0x6C349D, 0xFFAABC, 0xE55DAC, 0xF1F0EE, 0x96A5AB, 0x586C79,
      0x2A3747, 0x17191B, 0xB9A588, 0x7E6352, 0x412F2F,
     }},
    {"pico8+",
     {
      0x000000, 0x1D2B53, 0x7E2553, 0x008751, 0xAB5236, 0x5F574F, 0xC2C3C7, 0xFFF1E8,
      0xFF004D, 0xFFA300, 0xFFEC27, 0x00E436, 0x29ADFF, 0x83769C, 0xFF77A8, 0xFFCCAA,
      0x291814, 0x111D35, 0x422136, 0x125359, 0x742F29, 0x49333B, 0xA28879, 0xF3EF7D,
      0xBE1250, 0xFF6C24, 0xA8E72E, 0x00B543, 0x065AB5, 0x754665, 0xFF6E59, 0xFF9D81,
     }},
    {"ufo50",
     {
      0xFFFFFF, 0xA48080, 0xFEB854, 0xE8EA4A, 0x58F5B1, 0x64A4A4, 0xCC68E4, 0xFE626E,
      0xC8C8C8, 0xE03C32, 0xFE7000, 0x63B31D, 0xA4F022, 0x27BADB, 0xFE48DE, 0xD10F4C,
      0x707070, 0x991515, 0xCA4A00, 0xA3A324, 0x008456, 0x006AB4, 0x9600DC, 0x861650,
      0x000000, 0x4C0000, 0x783450, 0x8A6042, 0x003D10, 0x202040, 0x340058, 0x4430BA,
     }},
    {"famicube",
     {
      0x000000, 0x00177D, 0x024ACA, 0x0084FF, 0x5BA8FF, 0x98DCFF, 0x9BA0EF, 0x6264DC,
      0x3D34A5, 0x211640, 0x5A1991, 0x6A31CA, 0xA675FE, 0xE2C9FF, 0xFEC9ED, 0xD59CFC,
      0xCC69E4, 0xA328B3, 0x871646, 0xCF3C71, 0xFF82CE, 0xFFE9C5, 0xF5B784, 0xE18289,
      0xDA655E, 0x823C3D, 0x4F1507, 0xE03C28, 0xE2D7B5, 0xC59782, 0xAE6C37, 0x5C3C0D,
      0x231712, 0xAD4E1A, 0xF68F37, 0xFFE737, 0xFFBB31, 0xCC8F15, 0x939717, 0xB6C121,
      0xEEFFA9, 0xBEEB71, 0x8CD612, 0x6AB417, 0x376D03, 0x172808, 0x004E00, 0x139D08,
      0x58D332, 0x20B562, 0x00604B, 0x005280, 0x0A98AC, 0x25E2CD, 0xBDFFCA, 0x71A6A1,
      0x415D66, 0x0D2030, 0x151515, 0x343434, 0x7B7B7B, 0xA8A8A8, 0xD7D7D7, 0xFFFFFF,
     }},
    {"ovt_splendor128",
     {
      0x050403, 0x0E0C0C, 0x2D1B1E, 0x612721, 0xB9451D, 0xF1641F, 0xFCA570, 0xFFE0B7,
      0x591E16, 0x8C3C31, 0xBF6256, 0xEAA298, 0x592C16, 0x8C4E31, 0xBF7856, 0xEAB398,
      0x593A16, 0x8C6131, 0xBF8E56, 0xEAC498, 0x594716, 0x8C7431, 0xBFA356, 0xEAD598,
      0x595516, 0x8C8731, 0xBFB956, 0xEAE698, 0x4E5916, 0x7E8C31, 0xAFBF56, 0xDDEA98,
      0x415916, 0x6B8C31, 0x99BF56, 0xCCEA98, 0x335916, 0x588C31, 0x83BF56, 0xBBEA98,
      0x255916, 0x458C31, 0x6DBF56, 0xAAEA98, 0x175916, 0x328C31, 0x57BF56, 0x99EA98,
      0x165922, 0x318C42, 0x56BF69, 0x98EAA8, 0x165930, 0x318C55, 0x56BF7F, 0x98EAB8,
      0x16593E, 0x318C68, 0x56BF95, 0x98EAC9, 0x16594C, 0x318C7A, 0x56BFAB, 0x98EADA,
      0x165859, 0x318A8C, 0x56BDBF, 0x98E9EA, 0x164A59, 0x31778C, 0x56A7BF, 0x98D8EA,
      0x163C59, 0x31658C, 0x5691BF, 0x98C7EA, 0x162E59, 0x31528C, 0x567CBF, 0x98B6EA,
      0x162059, 0x313F8C, 0x5666BF, 0x98A5EA, 0x191659, 0x35318C, 0x5B56BF, 0x9C98EA,
      0x271659, 0x48318C, 0x7156BF, 0xAD98EA, 0x351659, 0x5B318C, 0x8656BF, 0xBE98EA,
      0x431659, 0x6E318C, 0x9C56BF, 0xCF98EA, 0x511659, 0x81318C, 0xB256BF, 0xE098EA,
      0x591653, 0x8C3184, 0xBF56B6, 0xEA98E3, 0x591645, 0x8C3171, 0xBF56A0, 0xEA98D2,
      0x591637, 0x8C315E, 0xBF568A, 0xEA98C1, 0x591629, 0x8C314B, 0xBF5674, 0xEA98B0,
      0x59161C, 0x8C3139, 0xBF565F, 0xEA989F, 0xE27285, 0xB25266, 0x64364B, 0x2A1E23,
     }},
};

// The start-up palette, which the start-up splash also plays in.
const uint32_t __default_palette[34] = {
    0x000000, 0x4C006B, 0x1600FF, 0x0000E2, 0x002429, 0x002000, 0x2D0400, 0x830000, 0x8D0000,
    0xEA0BFF, 0x004BFF, 0x00B7FF, 0x00EB52, 0x2CAE00, 0xFF3A00, 0xFF0000, 0xFF009E, 0xEDC2FF,
    0x07FFFF, 0x00FFFF, 0x1FFF6B, 0xFFFF00, 0xFFAA01, 0xFF7690, 0xFF84FF, 0xCCFCFF, 0x84FFFF,
    0x83FFFF, 0xCDFFA3, 0xFFFA80, 0xFFD8A1, 0xFFCDFC, 0xFFDBFF, 0xFFFFFF};

namespace {

bool ends_with_png(const std::string& s, size_t min_len) { return s.size() >= min_len && bytes::ends_with(s, ".png"); }

// An image file decoded to RGB: read by the one resource reader, decoded by
// the one PNG decoder. False after the report (a missing file has been
// reported by the resolver).
bool load_png(const std::string& name, const std::string& ext, const char* what, const char* holder,
              file::png_t& image) {
  file::resource_t r = file::read_resource(name, ext, file::resmode_e::asset);
  if (!r.found) return false;
  // An unreadable disk file reads as the decoder's own "cannot open" text.
  std::string why = r.error ? lodepng_error_text(78)
                            : file::png_decode(r.bytes, file::pngfmt_e::rgb, file::png_max_pixels, holder, image);
  if (why.empty()) return true;
  debug::r_log("Can't load " + r.shown + what + ": " + why);
  return false;
}

}  // namespace

// ---------------------------------------------------------------- palette

double _oklab_L(uint8_t r, uint8_t g, uint8_t b) {
  const double k = 0.00392156862745098;
  double R = r * k, G = g * k, B = b * k;
  double l = 0.412165612 * R + 0.536275208 * G + 0.0514575653 * B;
  double m = 0.211859107 * R + 0.6807189584 * G + 0.107406579 * B;
  double s = 0.0883097947 * R + 0.2818474174 * G + 0.6302613616 * B;
  l = std::pow(l, 0.33333333);
  m = std::pow(m, 0.33333333);
  s = std::pow(s, 0.33333333);
  return 0.2104542553 * l + 0.793617785 * m - 0.0040720468 * s;
}

uint16_t palette(const uint32_t* colours, uint16_t n) {
  if (n == 0) {
    debug::r_log("Cannot use an empty palette.");
    return 0;
  }
  __pltlen = std::min<uint16_t>(n, 256);
  for (int i = 0; i < 256; ++i) __plt[i] = colours[i % __pltlen] | 0xFF000000u;
  double best_dark = 10, best_bright = -10;
  for (int i = 0; i < __pltlen; ++i) {
    uint32_t c = __plt[i];
    double L = _oklab_L(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
    if (L > best_bright) {
      __brightest = uint8_t(i);
      best_bright = L;
    }
    if (L < best_dark) {
      __darkest = uint8_t(i);
      best_dark = L;
    }
  }
  // Screen shaders take the palette at every present and shot.
  return __pltlen;
}

uint16_t palette(const std::vector<uint32_t>& colours) {
  // Only 256 colours are ever used: clamping before the 16-bit count keeps a
  // list of 65536 colours from reading as empty.
  return palette(colours.data(), uint16_t(std::min<size_t>(colours.size(), 256)));
}

uint16_t palette(const std::string& name) {
  if (ends_with_png(name, 5)) return _pngpalette(name);
  auto it = __pltpresets.find(name);
  if (it == __pltpresets.end()) {
    debug::r_log("'" + name + "' isn't a preset palette.");
    return 0;
  }
  return palette(it->second);
}

std::vector<uint32_t> palette() { return std::vector<uint32_t>(__plt, __plt + __pltlen); }

uint16_t _pngpalette(const std::string& name) {
  file::png_t png;
  if (!load_png(name, "", " for palette generation", "an image", png)) return 0;
  std::vector<unsigned char>& image = png.pixels;
  std::vector<uint32_t> list;
  size_t n = size_t(png.w) * png.h;
  for (size_t i = 0; i < n && list.size() < 256; ++i) {
    const unsigned char* p = &image[i * 3];
    uint32_t c = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
  }
  image.clear();
  return palette(list.data(), uint16_t(list.size()));
}

void darkestbrightest(uint8_t* darkest, uint8_t* brightest) {
  if (darkest) *darkest = __darkest;
  if (brightest) *brightest = __brightest;
}

uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) { return 0xFF000000u + (uint32_t(r) << 16) + (uint32_t(g) << 8) + b; }

uint32_t hsv(uint8_t h, uint8_t s, uint8_t v) {
  double V = v * 0.00392156862745098;
  double C = (s * 1.5378700499807765e-05) * v;
  double m = V - C;
  double H = h * 0.0234375;
  double f = std::fmod(H, 2.0);
  if (f < 0) f += 2.0;
  double X = C * (1 - std::fabs(f - 1));
  double R, G, B;
  switch ((3 * h) >> 7) {
    case 0: R = V, G = X + m, B = m; break;
    case 1: R = X + m, G = V, B = m; break;
    case 2: R = m, G = V, B = X + m; break;
    case 3: R = m, G = X + m, B = V; break;
    case 4: R = X + m, G = m, B = V; break;
    default: R = V, G = m, B = X + m; break;
  }
  auto ch = [](double c) { return uint32_t(std::clamp(c * 255, 0.0, 255.0)); };
  return 0xFF000000u + (ch(R) << 16) + (ch(G) << 8) + ch(B);
}

// ---------------------------------------------------------------- draw state

void camera(int32_t x, int32_t y) {
  __state->cam_x = x;
  __state->cam_y = y;
}

void camera() { camera(0, 0); }

void tcamera(int32_t dx, int32_t dy) {
  // Wrapping like the 32-bit sums scripts expect, without signed overflow.
  __state->cam_x = int32_t(uint32_t(__state->cam_x) + uint32_t(dx));
  __state->cam_y = int32_t(uint32_t(__state->cam_y) + uint32_t(dy));
}

void clip(int32_t x, int32_t y, int32_t w, int32_t h, bool camera_relative) {
  // 64-bit sums: a script's huge width means "to the edge", never a wrap.
  int64_t X = x, Y = y;
  if (camera_relative) {
    X -= __state->cam_x;
    Y -= __state->cam_y;
  }
  int32_t tw = 0, th = 0;
  _srf_size(__state->target, &tw, &th);
  __state->clip_x0 = math::clamp32(std::max<int64_t>(X, 0));
  __state->clip_y0 = math::clamp32(std::max<int64_t>(Y, 0));
  __state->clip_x1 = math::clamp32(std::min<int64_t>(X + w, tw) - 1);
  __state->clip_y1 = math::clamp32(std::min<int64_t>(Y + h, th) - 1);
  _refresh_view(*__state);
}

void clip() {
  int32_t tw = 0, th = 0;
  _srf_size(__state->target, &tw, &th);
  __state->clip_x0 = 0;
  __state->clip_y0 = 0;
  __state->clip_x1 = tw - 1;
  __state->clip_y1 = th - 1;
  _refresh_view(*__state);
}

void color(uint16_t word) { color(uint8_t(word), uint8_t(word >> 8)); }

void color(uint8_t primary, uint8_t secondary) {
  __state->col0 = primary;
  __state->col1 = secondary;
}

void pal(uint8_t c0, uint8_t c1, bool screen) {
  if (!screen) {
    __state->pal[c0] = c1;
    _spr_colour_changed(c0);
  } else if (uint8_t* disp = __state->win ? __state->win->disp_pal : nullptr) {
    disp[c0] = c1;
  }
}

void pal(const std::vector<std::pair<uint8_t, uint8_t>>& pairs, bool screen) {
  for (const auto& p : pairs) pal(p.first, p.second, screen);
}

namespace {
void identity_maps() {
  uint8_t* disp = __state->win ? __state->win->disp_pal : nullptr;
  for (int i = 0; i < 256; ++i) {
    __state->pal[i] = uint8_t(i);
    if (disp) disp[i] = uint8_t(i);
    __state->palt[i] = i == 0;
  }
  sprite_rules_changed(__state->cache);
}
}  // namespace

void pal() { identity_maps(); }

// ---------------------------------------------------------------- life cycle

void init_gfx() {
  if (__init) return;
  for (auto& kv : __surfaces) _delsrf_t(std::move(kv.second));
  __surfaces.clear();
  __numbered.clear();
  palette(__default_palette, 34);

  // "pixel" is byte 0 of the current (engine) chunk. A part keeps that byte
  // out of every first fit, so no object is ever placed where drawing
  // without a window writes.
  __pixel_part = memory::reqchk(0, 1, "pixel_srf", true);
  __placeholder.reset(new surface_t{"pixel", 1, 1, memory::chkstrt(), memory::chkinfo(), 0, false});

  target();
  camera();
  identity_maps();
  // An opaque empty fill pattern, and no sprite fill patterns (each colour
  // its own pair).
  __state->fillp = 0;
  __state->fillp_opaque = true;
  for (int i = 0; i < 256; ++i) {
    __state->sfillp[i] = 0;
    __state->sfillp_col[i] = uint16_t(i);
  }
  sprite_rules_changed(__state->cache);
  __init = true;
  debug::log("GFX system initialized.");
}

namespace {
// Deletes every registered surface by name; a protected one stays.
void delete_all_surfaces() {
  std::vector<std::string> names;
  names.reserve(__surfaces.size());
  for (const auto& kv : __surfaces) names.push_back(kv.first);
  for (const auto& n : names) delsrf(n);
}
}  // namespace

void reset_gfx() {
  delete_all_surfaces();
  if (!__state) return;
  camera();
  identity_maps();
}

void shutdown_gfx() {
  // A start-up that failed before graphics started has no surface to shut
  // down (and text, if it started, goes all the same).
  if (!__placeholder && __surfaces.empty()) {
    shutdown_text();
    return;
  }
  delete_all_surfaces();
  if (__placeholder) {
    for (state_t& s : state::__states)
      if (s.target == __placeholder.get()) {
        s.target = nullptr;
        _refresh_view(s);
      }
    __placeholder.reset();
  }
  if (__pixel_part && __state && memory::_find_chk("_pimlo_")) {
    memory::chunk_guard_t g("_pimlo_");
    memory::unreq(__pixel_part);
  }
  __pixel_part = nullptr;
  // The fonts go last, before the line that closes graphics.
  shutdown_text();
  __init = false;
  debug::log("GFX system shut down.");
}

// ---------------------------------------------------------------- surfaces

std::string _newsrfname() {
  return std::to_string(__numbered.first_free(1));
}

std::unique_ptr<surface_t> _newsrf_t(uint32_t w, uint32_t h, const std::string& name, int32_t& addr) {
  if (name.empty()) {
    debug::r_log("Cannot create a surface with an empty name.");
    return nullptr;
  }
  uint8_t** handle = memory::reqpart("surface", name, "_srf", uint64_t(w) * h, addr);
  if (!handle) return nullptr;
  return std::unique_ptr<surface_t>(new surface_t{name, w, h, handle, memory::chkinfo(), addr, false});
}

bool _newsrf(uint32_t w, uint32_t h, const std::string& name, int32_t& addr) {
  std::unique_ptr<surface_t> s = _newsrf_t(w, h, name, addr);
  if (!s) return false;
  __surfaces[name] = std::move(s);
  __numbered.take(name);
  debug::log("Created the " + std::to_string(w) + " x " + std::to_string(h) + " surface '" + name + "'.");
  return true;
}

bool _newsrf(const std::string& data, const std::string& name, int32_t& addr) {
  if (ends_with_png(data, 5)) return _pngsrf(data, name, addr);
  const std::string bad = "Couldn't make surface '" + name + "': data string is misformatted.";
  size_t colon = data.find(':');
  if (colon == std::string::npos) {
    debug::r_log(bad);
    return false;
  }
  bool nibbles = !data.empty() && data[0] == 'h';
  // The width reads like strtol: blanks and a sign, then digits up to the
  // first other character (normally the ':').
  int64_t width = 0;
  if (!bytes::parse_dec(data.substr(nibbles ? 1 : 0), 1, std::numeric_limits<int32_t>::max(), &width)) {
    debug::r_log(bad);
    return false;
  }
  const char* digits = data.c_str() + colon + 1;
  uint64_t ndigits = data.size() - colon - 1;
  uint64_t per_row = nibbles ? uint64_t(width) : 2 * uint64_t(width);
  uint64_t height = ndigits / per_row;
  if (!_newsrf(uint32_t(width), uint32_t(height), name, addr)) return false;
  // Only the surface's own bytes are filled: extra digits are ignored.
  uint8_t* px = *__surfaces[name]->px;
  uint64_t n = uint64_t(width) * height;
  if (nibbles) {
    for (uint64_t i = 0; i < n; ++i) px[i] = memory::digit(uint8_t(digits[i]));
  } else {
    for (uint64_t i = 0; i < n; ++i)
      px[i] = uint8_t(memory::digit(uint8_t(digits[2 * i])) << 4 | memory::digit(uint8_t(digits[2 * i + 1])));
  }
  return true;
}

bool _pngsrf(const std::string& file, const std::string& name, int32_t& addr) {
  file::png_t png;
  if (!load_png(file, ".png", "", "a surface", png)) return false;
  std::vector<unsigned char>& image = png.pixels;
  unsigned w = png.w, h = png.h;
  if (!_newsrf(w, h, name, addr)) return false;
  uint8_t* px = *__surfaces[name]->px;
  size_t n = size_t(w) * h;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* p = &image[i * 3];
    int best = 0;
    int32_t best_d = std::numeric_limits<int32_t>::max();
    for (int c = 0; c < __pltlen; ++c) {
      int32_t dr = int32_t(p[0]) - int32_t((__plt[c] >> 16) & 0xFF);
      int32_t dg = int32_t(p[1]) - int32_t((__plt[c] >> 8) & 0xFF);
      int32_t db = int32_t(p[2]) - int32_t(__plt[c] & 0xFF);
      int32_t d = dr * dr + dg * dg + db * db;
      if (d < best_d) {
        best_d = d;
        best = c;
        if (d == 0) break;
      }
    }
    px[i] = uint8_t(best);
  }
  debug::log("Correctly loaded '" + file + "' into '" + name + "' surface.");
  return true;
}

namespace {
// Step 1 of every named creation: false when a protected namesake refuses.
bool replace_namesake(const std::string& name) {
  auto it = __surfaces.find(name);
  if (it == __surfaces.end()) return true;
  if (it->second->protect) {
    debug::w_log("Cannot delete protected surface '" + name + "'.");
    return false;
  }
  debug::w_log("Surface '" + name + "' already exists, deleting it.");
  std::unique_ptr<surface_t> old = std::move(it->second);
  __surfaces.erase(it);
  __numbered.free(name);
  _delsrf_t(std::move(old));
  return true;
}
}  // namespace

std::string newsrf(const std::string& data, const std::string& name, int32_t addr) {
  if (!replace_namesake(name)) return "";
  return _newsrf(data, name, addr) ? name : "";
}

std::string newsrf(const std::string& data, int32_t addr) { return newsrf(data, _newsrfname(), addr); }

std::string newsrf(uint32_t w, uint32_t h, const std::string& name, int32_t addr) {
  if (!replace_namesake(name)) return "";
  return _newsrf(w, h, name, addr) ? name : "";
}

std::string newsrf(uint32_t w, uint32_t h, int32_t addr) { return newsrf(w, h, _newsrfname(), addr); }

void _delsrf_t(std::unique_ptr<surface_t> s) {
  // The part is released by its own handle, in its own chunk: a namesake
  // part (a surface named like a window's screen) is never touched. A chunk
  // already deleted took the part with it.
  if (memory::_find_chk(s->chunk)) {
    memory::chunk_guard_t g(s->chunk);
    memory::unreq(s->px);
  }
  _reset_target(s.get());
  _reset_spritesheet(s.get());
}

void delsrf(const std::string& name) {
  auto it = __surfaces.find(name);
  if (it == __surfaces.end()) {
    debug::w_log("Could not delete inexistant surface '" + name + "'.");
    return;
  }
  if (it->second->protect) {
    debug::w_log("Cannot delete protected surface '" + name + "'.");
    return;
  }
  std::unique_ptr<surface_t> s = std::move(it->second);
  __surfaces.erase(it);
  __numbered.free(name);
  _delsrf_t(std::move(s));
  debug::log("Deleted surface '" + name + "'.");
}

void _protect_srf(const std::string& name, bool protect) {
  auto it = __surfaces.find(name);
  if (it != __surfaces.end()) it->second->protect = protect;
}

surface_t* _getsrf(const std::string& name) {
  auto it = __surfaces.find(name);
  return it == __surfaces.end() ? nullptr : it->second.get();
}

void target() {
  __state->target = __state->win ? __state->win->screen.get() : __placeholder.get();
  clip();
}

void target(const std::string& name) {
  surface_t* s = _getsrf(name);
  if (!s) {
    debug::r_log("Cannot target inexistant surface '" + name + "'.");
    return;
  }
  __state->target = s;
  clip();
}

std::string srfname() { return __state->target ? __state->target->name : ""; }

bool _is_target_window() { return __state->win && __state->target == __state->win->screen.get(); }

void _srfsize(const surface_t* s, int32_t* w, int32_t* h) {
  if (w) *w = s ? int32_t(s->w) : 0;
  if (h) *h = s ? int32_t(s->h) : 0;
}

void _srfmem(const surface_t* s, int32_t* addr, int32_t* size, std::string* chunk) {
  if (!s) return;
  if (addr) *addr = s->addr;
  if (size) *size = int32_t(uint32_t(uint64_t(s->w) * s->h));
  if (chunk) *chunk = s->chunk;
}

void srfsize(int32_t* w, int32_t* h) { _srfsize(__state->target, w, h); }

void srfsize(const std::string& name, int32_t* w, int32_t* h) {
  if (surface_t* s = _getsrf(name)) _srfsize(s, w, h);
}

void srfmem(int32_t* addr, int32_t* size, std::string* chunk) { _srfmem(__state->target, addr, size, chunk); }

void srfmem(const std::string& name, int32_t* addr, int32_t* size, std::string* chunk) {
  if (surface_t* s = _getsrf(name)) _srfmem(s, addr, size, chunk);
}

surface_t* _placeholder() { return __placeholder.get(); }
void _srf_size(const surface_t* s, int32_t* w, int32_t* h) { _srfsize(s, w, h); }

void _refresh_view(state_t& s) {
  draw_cache_t& c = s.cache;
  const surface_t* t = s.target;
  if (!t || !t->px) {
    c.x0 = c.y0 = 0;
    c.x1 = c.y1 = -1;
    return;
  }
  // Within the int32 range: each bound is the clip's own or nearer zero.
  c.x0 = std::max<int32_t>(s.clip_x0, 0);
  c.y0 = std::max<int32_t>(s.clip_y0, 0);
  c.x1 = int32_t(std::min<int64_t>(s.clip_x1, int64_t(t->w) - 1));
  c.y1 = int32_t(std::min<int64_t>(s.clip_y1, int64_t(t->h) - 1));
}

std::string expsrf() {
  const surface_t* s = __state->target;
  if (!s) return "";
  size_t n = size_t(s->w) * s->h;
  const uint8_t* px = *s->px;
  bool nibbles = std::all_of(px, px + n, [](uint8_t v) { return v <= 15; });
  std::string out = (nibbles ? "h" : "") + std::to_string(s->w) + ":";
  // The pixels as hex text, by the memory module's writer, in their own chunk.
  memory::chunk_guard_t in(s->chunk);
  out += memory::read(uint32_t(s->addr), uint32_t(n), nibbles);
  return out;
}

// ---------------------------------------------------------------- repairs

void _reset_target(surface_t* surface) {
  for (state_t& s : state::__states) {
    if (s.target != surface) continue;
    s.target = s.win ? s.win->screen.get() : __placeholder.get();
    // The clip belonged to the old target; left alone it would let drawing
    // write past the end of a smaller new one.
    int32_t w = 0, h = 0;
    _srfsize(s.target, &w, &h);
    s.clip_x0 = 0;
    s.clip_y0 = 0;
    s.clip_x1 = w - 1;
    s.clip_y1 = h - 1;
    _refresh_view(s);
  }
}

void _reset_spritesheet(surface_t* surface) {
  for (state_t& s : state::__states)
    if (s.spritesheet == surface) s.spritesheet = nullptr;
}

}  // namespace pimlo::gfx
