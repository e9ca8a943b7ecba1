// Script API, gfx family: the draw-state setters, palettes and surfaces,
// thin bindings of the graphics core (gfx.h); overloads are chosen by the
// number of arguments and, where the API says so, by the type of one.
#include "pimlo/lua/lua_lib.h"

#include <algorithm>
#include <vector>

#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/present.h"
#include "pimlo/gfx/window.h"

namespace pimlo::lua {

namespace {

// With one argument the second coordinate reads as 0: camera(5) passes (5, 0). An explicit nil
// counts as given and so does not reach the form without arguments.
int camera(lua_State* L) {
  if (arg_given(L, 1))
    gfx::camera(arg_int(L, 1), arg_int(L, 2));
  else
    gfx::camera();
  return 0;
}

// There is no separate form without arguments here: calling it with none passes (0, 0).
int tcamera(lua_State* L) {
  gfx::tcamera(arg_int(L, 1), arg_int(L, 2));
  return 0;
}

int clip(lua_State* L) {
  if (arg_given(L, 1))
    gfx::clip(arg_int(L, 1), arg_int(L, 2), arg_int(L, 3), arg_int(L, 4), arg_flag(L, 5));
  else
    gfx::clip();
  return 0;
}

// Colour indices and words are signed integers keeping their low 8 or 16
// bits, as in every drawing call: cls(2^32 + 5) and color(2^32 + 5) agree.
int color(lua_State* L) {
  // Two arguments are cut to 8 bits each, while a single one is a whole 16-bit word: color(258)
  // passes 0x0102, but 258 as one of two arguments becomes 2.
  if (arg_given(L, 2))
    gfx::color(uint8_t(arg_int(L, 1)), uint8_t(arg_int(L, 2)));
  else
    gfx::color(uint16_t(arg_int(L, 1)));  // none: 0
  return 0;
}

// Three forms: no argument, a table of index pairs, or one pair given directly. The flag follows
// the mapping, so it is argument 2 after a table and argument 3 after a pair.
int pal(lua_State* L) {
  if (!arg_given(L, 1)) {
    gfx::pal();
  } else if (arg_table(L, 1)) {
    // Pairs are gathered in lua_next order, which Lua leaves undefined. Keys 1 and 257 both become
    // index 1, and both pairs are passed on, so a table should not hold keys that meet in their
    // low 8 bits.
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
    lua_pushnil(L);
    while (lua_next(L, 1)) {
      pairs.emplace_back(uint8_t(arg_int(L, -2)), uint8_t(arg_int(L, -1)));
      // Pops the value but leaves the key, which lua_next needs to find the next entry. The key
      // must also not be converted to a string in place during the walk.
      lua_pop(L, 1);
    }
    gfx::pal(pairs, arg_flag(L, 2));
  } else {
    gfx::pal(uint8_t(arg_int(L, 1)), uint8_t(arg_int(L, 2)), arg_flag(L, 3));
  }
  return 0;
}

// The type of the argument picks the form: none reads the colours into a new table, a string or a
// table goes to the matching gfx::palette overload, and anything else, an explicit nil included,
// returns nil.
int palette(lua_State* L) {
  if (!arg_given(L, 1)) {
    std::vector<uint32_t> cols = gfx::palette();
    lua_createtable(L, int(cols.size()), 0);
    for (size_t i = 0; i < cols.size(); ++i) {
      // Drops the top byte, so a stored 0xFF102030 reads back as 0x102030.
      lua_pushnumber(L, cols[i] & 0xFFFFFF);
      lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
  }
  if (lua_type(L, 1) == LUA_TSTRING) {
    lua_pushnumber(L, gfx::palette(arg_text(L, 1)));
    return 1;
  }
  if (arg_table(L, 1)) {
    // At most 256 entries are read and later ones are ignored; an empty table passes an empty
    // vector.
    size_t n = std::min<size_t>(lua_objlen(L, 1), 256);
    std::vector<uint32_t> cols(n);
    for (size_t i = 0; i < n; ++i) {
      lua_rawgeti(L, 1, int(i + 1));
      // Unsigned: the words of rgb() and hsv() are above the signed range
      // and would otherwise all read as black.
      cols[i] = arg_uint(L, -1);
      // Keeps the stack level, so that index -1 is the entry just fetched on every pass.
      lua_pop(L, 1);
    }
    lua_pushnumber(L, gfx::palette(cols));
    return 1;
  }
  lua_pushnil(L);
  return 1;
}

int rgb(lua_State* L) {
  lua_pushnumber(L, gfx::rgb(uint8_t(arg_int(L, 1)), uint8_t(arg_int(L, 2)), uint8_t(arg_int(L, 3))));
  return 1;
}

// The three parts are bytes, not degrees or fractions: a first argument of 360 arrives as 104.
int hsv(lua_State* L) {
  lua_pushnumber(L, gfx::hsv(uint8_t(arg_int(L, 1)), uint8_t(arg_int(L, 2)), uint8_t(arg_int(L, 3))));
  return 1;
}

// A string in first place means surface data, anything else a width and height. The next argument
// may be text or an integer, told apart by its Lua type, so "5" in quotes counts as text. Once
// both are given, the text must come first. Where the integer is left out, -1 is passed.
int newsrf(lua_State* L) {
  std::string made;
  if (lua_type(L, 1) == LUA_TSTRING) {
    std::string data = arg_text(L, 1);
    if (!arg_given(L, 2))
      made = gfx::newsrf(data, -1);
    else if (!arg_given(L, 3))
      made = lua_type(L, 2) == LUA_TSTRING ? gfx::newsrf(data, arg_text(L, 2), -1) : gfx::newsrf(data, arg_int(L, 2));
    else
      made = gfx::newsrf(data, arg_text(L, 2), arg_int(L, 3));
  } else {
    uint32_t w = arg_uint(L, 1), h = arg_uint(L, 2);
    if (!arg_given(L, 3))
      made = gfx::newsrf(w, h, -1);
    else if (!arg_given(L, 4))
      made = lua_type(L, 3) == LUA_TSTRING ? gfx::newsrf(w, h, arg_text(L, 3), -1) : gfx::newsrf(w, h, arg_int(L, 3));
    else
      made = gfx::newsrf(w, h, arg_text(L, 3), arg_int(L, 4));
  }
  push_text(L, made);
  return 1;
}

int delsrf(lua_State* L) {
  gfx::delsrf(arg_text(L, 1));
  return 0;
}

int expsrf(lua_State* L) {
  push_text(L, gfx::expsrf());
  return 1;
}

// An explicit nil acts like no argument here, so the nil that srfname gives for the window can be
// passed straight back.
int target(lua_State* L) {
  if (!arg_given(L, 1) || lua_isnil(L, 1))
    gfx::target();
  else
    gfx::target(arg_text(L, 1));
  return 0;
}

int srfname(lua_State* L) {
  if (gfx::_is_target_window())
    lua_pushnil(L);
  else
    push_text(L, gfx::srfname());
  return 1;
}

// Both sizes start at 0, so the script gets defined numbers even if the call leaves them
// unwritten.
int srfsize(lua_State* L) {
  int32_t w = 0, h = 0;
  if (arg_given(L, 1))
    gfx::srfsize(arg_text(L, 1), &w, &h);
  else
    gfx::srfsize(&w, &h);
  lua_pushnumber(L, w);
  lua_pushnumber(L, h);
  return 2;
}

int srfmem(lua_State* L) {
  int32_t addr = 0, size = 0;
  std::string chunk;
  if (arg_given(L, 1))
    gfx::srfmem(arg_text(L, 1), &addr, &size, &chunk);
  else
    gfx::srfmem(&addr, &size, &chunk);
  lua_pushnumber(L, addr);
  lua_pushnumber(L, size);
  push_text(L, chunk);
  return 3;
}

// The type of the third argument decides, since a count could not: srfshot(p, 64, 32) and
// srfshot(p, 2, true) both have three. The first passes two integers with the flag in fourth
// place, the second a scale with the flag in third.
int srfshot(lua_State* L) {
  std::string path = arg_text(L, 1);
  if (lua_type(L, 3) == LUA_TNUMBER)
    gfx::srfshot(path, arg_int(L, 2), arg_int(L, 3), arg_flag(L, 4));
  else
    gfx::srfshot(path, arg_num(L, 2), arg_flag(L, 3));  // a missing scale: 0, nothing written
  return 0;
}

}  // namespace

// Scripts see the names in quotes; the list must keep its nullptr pair last.
const luaL_Reg gfx_lib[] = {
    {"camera", api<camera>}, {"tcamera", api<tcamera>}, {"clip", api<clip>},       {"color", api<color>},
    {"pal", api<pal>},       {"palette", api<palette>}, {"rgb", api<rgb>},         {"hsv", api<hsv>},
    {"newsrf", api<newsrf>}, {"delsrf", api<delsrf>},   {"expsrf", api<expsrf>},   {"target", api<target>},
    {"srfname", api<srfname>}, {"srfsize", api<srfsize>}, {"srfmem", api<srfmem>}, {"srfshot", api<srfshot>},
    {nullptr, nullptr},
};

}  // namespace pimlo::lua
