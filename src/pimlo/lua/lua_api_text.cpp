// Script API, fonts and text: thin bindings of text.h. Forms are chosen by
// the number of arguments given (an explicit nil counts), except newfnt,
// whose first argument names the loader and whose name is a string argument.
// Texts to draw or measure are UTF-16 units (utf_conv's, or read in place
// when they can be); colour words keep the low 16 bits of an integer.
#include "pimlo/lua/lua_lib.h"

#include <string>

#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/text.h"
#include "pimlo/tool/console.h"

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

// A text argument as UTF-16 units, without a heap string in the common
// cases: a string of ASCII bytes is its own units (read in place, up to its
// first zero byte, as every text argument is), and a short one with other
// characters is converted into a buffer on the stack. Anything else (longer
// texts, numbers, other values, invalid UTF-8 with its error report) goes
// through utf_conv.
struct text_arg_t {
  const char* ascii = nullptr;      // the script's own bytes, when all are ASCII
  const char16_t* units = nullptr;  // otherwise the units
  size_t n = 0;
  char16_t buf[128];
  std::u16string heap;
};

// UTF-8 into at most `cap` units, refusing what utf_conv refuses (then the
// caller leaves the text to it, for its report).
bool utf16_into(const unsigned char* s, size_t n, char16_t* out, size_t cap, size_t* count) {
  size_t k = 0;
  for (size_t i = 0, len = 0; i < n; i += len) {
    uint32_t cp = 0;
    if (k + 2 > cap || (len = utf8_next(s, n, i, &cp)) == 0) return false;
    if (cp < 0x10000) {
      out[k++] = char16_t(cp);
    } else {
      cp -= 0x10000;
      out[k++] = char16_t(0xD800 + (cp >> 10));
      out[k++] = char16_t(0xDC00 + (cp & 0x3FF));
    }
  }
  *count = k;
  return true;
}

// `value_text`: any value reads as its value text (print), else as a text.
void read_text(lua_State* L, int i, bool value_text, text_arg_t& t) {
  if (lua_type(L, i) == LUA_TSTRING) {
    size_t len = 0;
    const char* p = lua_tolstring(L, i, &len);
    size_t k = 0;
    unsigned high = 0;
    for (; k < len && p[k]; ++k) high |= unsigned(uint8_t(p[k]));
    if (high < 0x80) {
      t.ascii = p;
      t.n = k;
      return;
    }
    if (utf16_into(reinterpret_cast<const unsigned char*>(p), k, t.buf, sizeof t.buf / sizeof t.buf[0], &t.n)) {
      t.units = t.buf;
      return;
    }
  }
  t.heap = utf_conv(value_text ? _string_or_type(L, i) : arg_text(L, i));
  t.units = t.heap.data();
  t.n = t.heap.size();
}

int strwidth(lua_State* L) {
  text_arg_t t;
  read_text(L, 1, false, t);
  lua_pushnumber(L, t.ascii ? gfx::_strwidth_n(t.ascii, t.n) : gfx::_strwidth_n(t.units, t.n));
  return 1;
}

// One argument goes to the console; two or more draw the value's text.
int print(lua_State* L) {
  if (!arg_given(L, 1)) return 0;
  if (!arg_given(L, 2)) {
    tool::console_print(_string_or_type(L, 1), nullptr);
    return 0;
  }
  text_arg_t t;
  read_text(L, 1, true, t);
  int32_t x = arg_int(L, 2), y = arg_int(L, 3);  // a missing y reads 0
  if (arg_given(L, 4)) gfx::color(uint16_t(arg_int(L, 4)));  // as print's colour-word form does
  lua_pushnumber(L, t.ascii ? gfx::_print_n(t.ascii, t.n, x, y) : gfx::_print_n(t.units, t.n, x, y));
  return 1;
}

int bprint(lua_State* L) {
  text_arg_t t;
  read_text(L, 1, false, t);
  int32_t x = arg_int(L, 2), y = arg_int(L, 3), w = arg_int(L, 4);  // missing ones read 0
  if (arg_given(L, 5)) gfx::color(uint16_t(arg_int(L, 5)));  // as bprint's colour-word form does
  lua_pushnumber(L, t.ascii ? gfx::_bprint_n(t.ascii, t.n, x, y, w) : gfx::_bprint_n(t.units, t.n, x, y, w));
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
