// Script API, draw family: drawing primitives and sprites, thin bindings of
// drawing.h and sprite.h. Overloads are chosen by the number of arguments
// given (an explicit nil counts); colour indices keep the low 8 bits of an
// integer, colour words and patterns the low 16.
#include "pimlo/lua/lua_lib.h"

#include "pimlo/gfx/drawing.h"
#include "pimlo/gfx/sprite.h"

namespace pimlo::lua {

namespace {

// The return value of a binding is the number of results it left on top of the Lua stack, so 0
// here gives the script nothing back.
int fillp(lua_State* L) {
  gfx::fillp(uint16_t(arg_int(L, 1)), arg_flag(L, 2));  // none: pattern 0, opaque
  return 0;
}
// The colour is cut to its low 8 bits before the call: cls(257) clears with 1.
int cls(lua_State* L) {
  gfx::cls(uint8_t(arg_int(L, 1)));  // missing: 0
  return 0;
}
// The four-corner primitives: x0, y0, x1, y1, then a colour word.
template <void (*plain)(int32_t, int32_t, int32_t, int32_t),
          void (*worded)(int32_t, int32_t, int32_t, int32_t, uint16_t)>
int corners(lua_State* L) {
  // Only the presence of the fifth argument is tested, so rect(0, 0, 7, 7, nil) still takes the
  // worded form, not the plain one.
  if (arg_given(L, 5)) worded(arg_int(L, 1), arg_int(L, 2), arg_int(L, 3), arg_int(L, 4), uint16_t(arg_int(L, 5)));
  else plain(arg_int(L, 1), arg_int(L, 2), arg_int(L, 3), arg_int(L, 4));
  return 0;
}
// Same scheme as corners, with the colour word in fourth place. The third argument is read as a
// double, so its fraction reaches the drawing call, while the first two are integers.
template <void (*plain)(int32_t, int32_t, double), void (*worded)(int32_t, int32_t, double, uint16_t)>
int circle(lua_State* L) {
  if (arg_given(L, 4)) worded(arg_int(L, 1), arg_int(L, 2), arg_num(L, 3), uint16_t(arg_int(L, 4)));
  else plain(arg_int(L, 1), arg_int(L, 2), arg_num(L, 3));
  return 0;
}
// Three corner pairs take arguments 1 to 6, which puts the colour word in seventh place.
template <void (*plain)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t),
          void (*worded)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t)>
int triangle(lua_State* L) {
  if (arg_given(L, 7)) {
    worded(arg_int(L, 1), arg_int(L, 2), arg_int(L, 3), arg_int(L, 4), arg_int(L, 5), arg_int(L, 6), uint16_t(arg_int(L, 7)));
  } else {
    plain(arg_int(L, 1), arg_int(L, 2), arg_int(L, 3), arg_int(L, 4), arg_int(L, 5), arg_int(L, 6));
  }
  return 0;
}
// Registered without api<>: the rectangle fill allocates nothing and so
// cannot throw, and it is the call a frame makes most after spr and pset.
int rectfill(lua_State* L) {
  const int32_t x0 = arg_int(L, 1), y0 = arg_int(L, 2), x1 = arg_int(L, 3), y1 = arg_int(L, 4);
  if (arg_given(L, 5)) gfx::rectfill(x0, y0, x1, y1, uint16_t(arg_int(L, 5)));
  else gfx::rectfill(x0, y0, x1, y1);
  return 0;
}
// The same name is passed twice on purpose: the type of each template parameter picks its
// overload, first the one with four integers, then the one ending in a uint16_t word. The wrappers
// below rely on this too.
int rect(lua_State* L) { return corners<gfx::rect, gfx::rect>(L); }
int line(lua_State* L) { return corners<gfx::line, gfx::line>(L); }
int circfill(lua_State* L) { return circle<gfx::circfill, gfx::circfill>(L); }
int circ(lua_State* L) { return circle<gfx::circ, gfx::circ>(L); }
int trifill(lua_State* L) { return triangle<gfx::trifill, gfx::trifill>(L); }
int tri(lua_State* L) { return triangle<gfx::tri, gfx::tri>(L); }
int pset(lua_State* L) {
  if (arg_given(L, 3)) gfx::pset(arg_int(L, 1), arg_int(L, 2), uint16_t(arg_int(L, 3)));
  else gfx::pset(arg_int(L, 1), arg_int(L, 2));
  return 0;
}
// The coordinates are signed, as in pset, and the colour goes back to the script as a plain
// number.
int pget(lua_State* L) {
  lua_pushnumber(L, gfx::pget(arg_int(L, 1), arg_int(L, 2)));
  return 1;
}

// Setter and getter in one: with an argument it sets and returns nothing, without one it returns
// the current name.
int spritesheet(lua_State* L) {
  if (arg_given(L, 1)) {
    gfx::spritesheet(arg_text(L, 1));
    return 0;
  }
  std::string name = gfx::spritesheet();
  // An empty string counts as true in Lua, so an empty name is turned into nil to let a script
  // test the result directly.
  if (name.empty()) lua_pushnil(L);
  else push_text(L, name);
  return 1;
}
// Only the first argument is tested, so the 8 by 8 default replaces both values or neither.
int sprgrid(lua_State* L) {
  if (arg_given(L, 1)) gfx::sprgrid(arg_uint(L, 1), arg_uint(L, 2));
  else gfx::sprgrid(8, 8);
  return 0;
}
int palt(lua_State* L) {
  gfx::palt(uint8_t(arg_int(L, 1)), arg_flag(L, 2));
  return 0;
}
// The first argument keeps 8 bits and the other two 16, so 0x1FF arrives as 0xFF in first place
// but whole in second or third.
int sfillp(lua_State* L) {
  if (arg_given(L, 1)) gfx::sfillp(uint8_t(arg_int(L, 1)), uint16_t(arg_int(L, 2)), uint16_t(arg_int(L, 3)));
  else gfx::sfillp();
  return 0;
}
// The fourth argument alone selects the long form. The fifth is then read without the default of 1
// that aspr gives its optional sizes, so a caller should give both.
int spr(lua_State* L) {
  if (arg_given(L, 4)) {
    gfx::spr(arg_uint(L, 1), arg_int(L, 2), arg_int(L, 3), arg_num(L, 4), arg_num(L, 5), arg_flag(L, 6),
             arg_flag(L, 7));
  } else {
    gfx::spr(arg_uint(L, 1), arg_int(L, 2), arg_int(L, 3));
  }
  return 0;
}
// Six integers make the plain form and a seventh selects the eight-integer form. In the plain form
// a[6] and a[7] stay unset, which holds only because that branch does not read them.
int sspr(lua_State* L) {
  const bool scaled = arg_given(L, 7);
  int32_t a[8];
  for (int i = 0; i < (scaled ? 8 : 6); ++i) a[i] = arg_int(L, i + 1);
  if (scaled) gfx::sspr(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
  else gfx::sspr(a[0], a[1], a[2], a[3], a[4], a[5]);
  return 0;
}
// Arguments 5 to 8 each fall back to 1 on their own, so a script can stop after any of them. The
// ninth and tenth form a pair that is passed on only when the ninth is given.
int aspr(lua_State* L) {
  uint32_t n = arg_uint(L, 1);
  int32_t x = arg_int(L, 2), y = arg_int(L, 3);
  double angle = arg_num(L, 4), w = arg_num_or(L, 5, 1), h = arg_num_or(L, 6, 1);
  double sx = arg_num_or(L, 7, 1), sy = arg_num_or(L, 8, 1);
  if (arg_given(L, 9)) gfx::aspr(n, x, y, angle, w, h, sx, sy, arg_num(L, 9), arg_num(L, 10));
  else gfx::aspr(n, x, y, angle, w, h, sx, sy);
  return 0;
}
// Follows aspr, shifted by the six leading integers: the angle is argument 7, the two scales
// default to 1, and the tenth argument brings in the last pair.
int asspr(lua_State* L) {
  int32_t a[6];
  for (int i = 0; i < 6; ++i) a[i] = arg_int(L, i + 1);
  double angle = arg_num(L, 7), sx = arg_num_or(L, 8, 1), sy = arg_num_or(L, 9, 1);
  if (arg_given(L, 10)) {
    gfx::asspr(a[0], a[1], a[2], a[3], a[4], a[5], angle, sx, sy, arg_num(L, 10), arg_num(L, 11));
  } else {
    gfx::asspr(a[0], a[1], a[2], a[3], a[4], a[5], angle, sx, sy);
  }
  return 0;
}
// Coordinates are read unsigned here and in sget, unlike those of pset, so a negative one arrives
// as a very large value.
int sset(lua_State* L) {
  gfx::sset(arg_uint(L, 1), arg_uint(L, 2), uint8_t(arg_int(L, 3)));
  return 0;
}
int sget(lua_State* L) {
  lua_pushnumber(L, gfx::sget(arg_uint(L, 1), arg_uint(L, 2)));
  return 1;
}

}  // namespace

// The closing nullptr pair marks the end of the table, so new entries go before it. A binding that
// builds strings or vectors can throw and needs the api<> wrapper.
const luaL_Reg draw_lib[] = {
    {"fillp", api<fillp>},
    {"cls", api<cls>},
    {"rectfill", rectfill},
    {"rect", api<rect>},
    {"circfill", api<circfill>},
    {"circ", api<circ>},
    {"trifill", api<trifill>},
    {"tri", api<tri>},
    {"line", api<line>},
    {"pset", api<pset>},
    {"pget", api<pget>},
    {"spritesheet", api<spritesheet>},
    {"sprgrid", api<sprgrid>},
    {"palt", api<palt>},
    {"sfillp", api<sfillp>},
    {"spr", api<spr>},
    {"sspr", api<sspr>},
    {"aspr", api<aspr>},
    {"asspr", api<asspr>},
    {"sset", api<sset>},
    {"sget", api<sget>},
    {nullptr, nullptr},
};

}  // namespace pimlo::lua
