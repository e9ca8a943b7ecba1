// Script API, fonts and text: thin bindings of text.h. Forms are chosen by
// the number of arguments given (an explicit nil counts), except newfnt,
// whose first argument names the loader and whose name is a string argument.
// Texts to draw or measure go through utf_conv; colour words keep the low 16
// bits of an integer.
#include "pimlo/lua/lua_lib.h"

#include <string>

#include "pimlo/tool/console.h"
#include "pimlo/gfx/text.h"

namespace pimlo::lua {

namespace {

int newfnt(lua_State* L) {
  std::string first = arg_text(L, 1);
  std::string made;
  switch (gfx::_fntsrc(first)) {
    case gfx::fntsrc_e::png:
      if (lua_type(L, 3) == LUA_TSTRING) {
        made = gfx::newfnt_png(first, utf_conv(arg_text(L, 2)), arg_text(L, 3), arg_int_or(L, 4, -1));
      } else {
        made = gfx::newfnt_png(first, utf_conv(arg_text(L, 2)), arg_int_or(L, 3, -1));
      }
      break;
    case gfx::fntsrc_e::face:
      made = gfx::newfnt_ttf(first, arg_int(L, 2), arg_text(L, 3), arg_int_or(L, 4, -1));
      break;
    case gfx::fntsrc_e::data:
      if (lua_type(L, 2) == LUA_TSTRING) {
        made = gfx::newfnt(first, arg_text(L, 2), arg_int_or(L, 3, -1));
      } else {
        made = gfx::newfnt(first, arg_int_or(L, 2, -1));
      }
      break;
  }
  push_text(L, made);
  return 1;
}

int delfnt(lua_State* L) {
  gfx::delfnt(arg_text(L, 1));
  return 0;
}

int font(lua_State* L) {
  if (arg_given(L, 1)) gfx::font(arg_text(L, 1));
  else gfx::font();
  return 0;
}

int expfnt(lua_State* L) {
  push_text(L, gfx::expfnt());
  return 1;
}

// A metric read (one argument) or set (two or more).
template <int32_t (*get)(), void (*put)(int32_t)>
int metric(lua_State* L, bool set) {
  if (set) {
    put(arg_int(L, 2));
    return 0;
  }
  lua_pushnumber(L, get());
  return 1;
}

// An unknown key gives itself back when read; name and charcount are read only.
int fntspec(lua_State* L) {
  bool set = arg_given(L, 2);
  switch (gfx::_fntspec_key(arg_text(L, 1))) {
    case gfx::fntspec_e::invalid:
      return 0;
    case gfx::fntspec_e::other:
      if (set) return 0;
      lua_pushvalue(L, 1);
      return 1;
    case gfx::fntspec_e::name:
      if (set) return 0;
      push_text(L, gfx::fnt_name());
      return 1;
    case gfx::fntspec_e::charcount:
      if (set) return 0;
      lua_pushnumber(L, gfx::fnt_charcount());
      return 1;
    case gfx::fntspec_e::dy:
      return metric<gfx::fnt_dy, gfx::fnt_dy>(L, set);
    case gfx::fntspec_e::h:
      return metric<gfx::fnt_h, gfx::fnt_h>(L, set);
    case gfx::fntspec_e::space:
      return metric<gfx::fnt_space, gfx::fnt_space>(L, set);
  }
  return 0;
}

int strwidth(lua_State* L) {
  lua_pushnumber(L, gfx::strwidth(utf_conv(arg_text(L, 1))));
  return 1;
}

// One argument goes to the console; two or more draw the value's text.
int print(lua_State* L) {
  if (!arg_given(L, 1)) return 0;
  if (!arg_given(L, 2)) {
    tool::console_print(_string_or_type(L, 1), nullptr);
    return 0;
  }
  std::u16string s = utf_conv(_string_or_type(L, 1));
  int32_t x = arg_int(L, 2), y = arg_int(L, 3);  // a missing y reads 0
  lua_pushnumber(L, arg_given(L, 4) ? gfx::print(s, x, y, uint16_t(arg_int(L, 4))) : gfx::print(s, x, y));
  return 1;
}

int bprint(lua_State* L) {
  std::u16string s = utf_conv(arg_text(L, 1));
  int32_t x = arg_int(L, 2), y = arg_int(L, 3), w = arg_int(L, 4);  // missing ones read 0
  lua_pushnumber(L, arg_given(L, 5) ? gfx::bprint(s, x, y, w, uint16_t(arg_int(L, 5))) : gfx::bprint(s, x, y, w));
  return 1;
}

}  // namespace

const luaL_Reg text_lib[] = {
    {"newfnt", api<newfnt>},
    {"delfnt", api<delfnt>},
    {"font", api<font>},
    {"expfnt", api<expfnt>},
    {"fntspec", api<fntspec>},
    {"strwidth", api<strwidth>},
    {"print", api<print>},
    {"bprint", api<bprint>},
    {nullptr, nullptr},
};

}  // namespace pimlo::lua
