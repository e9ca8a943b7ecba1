// Script API, window family: making, selecting, presenting and deleting
// windows and every window property through winspec, over window.h; also
// the close hook a script registers.
#include "pimlo/lua/lua_lib.h"

#include "pimlo/gfx/present.h"
#include "pimlo/gfx/shader.h"
#include "pimlo/gfx/window.h"

namespace pimlo::lua {

namespace {

int newwin(lua_State* L) {
  std::string name = arg_text(L, 1);
  int32_t w = arg_int(L, 2), h = arg_int(L, 3);
  double scale = arg_int_or(L, 4, 2);  // an integer scale
  std::string wmode = arg_text_or(L, 5, "resize");
  std::string smode = arg_text_or(L, 6, "intscale");
  // Only a string as argument 7 selects a screen shader; a number there is
  // the screen's address.
  if (lua_type(L, 7) == LUA_TSTRING) {
    // With a shader the address moves on to argument 8. The test is on the type, so the string "5"
    // is taken as a shader and the number 5 as an address; -1 is passed when no address is given.
    lua_pushboolean(L, gfx::newwin(name, w, h, scale, wmode, smode, arg_text(L, 7), arg_int_or(L, 8, -1), false));
    return 1;
  }
  lua_pushboolean(L, gfx::newwin(name, w, h, scale, wmode, smode, arg_int_or(L, 7, -1), false));
  return 1;
}

int delwin(lua_State* L) {
  gfx::delwin(arg_text(L, 1));
  return 0;
}

int window(lua_State* L) {
  gfx::window(arg_text(L, 1));
  return 0;
}

int flip(lua_State* L) {
  // An explicit nil counts as given, so flip(nil) takes the named form with an empty name.
  if (arg_given(L, 1))
    gfx::flip(arg_text(L, 1));
  else
    gfx::flip();
  return 0;
}

// Each branch returns how many values it pushed, which is the number of results the script
// receives, so the two must change together.
int winspec_get(lua_State* L, const std::string& spec) {
  bool any = gfx::_curwin() != nullptr;
  if (spec == "wmode") {
    push_text(L, gfx::winmode());
    return 1;
  }
  if (spec == "smode") {
    double sx = 0, sy = 0;
    push_text(L, gfx::scrmode(&sx, &sy));
    lua_pushnumber(L, sx);
    lua_pushnumber(L, sy);
    return 3;
  }
  if (spec == "screen") {
    int32_t w = 0, h = 0;
    gfx::scrsize(&w, &h);
    lua_pushnumber(L, w);
    lua_pushnumber(L, h);
    return 2;
  }
  if (spec == "title") {
    push_text(L, gfx::wintitle());
    return 1;
  }
  if (spec == "overlay") {
    std::string o = gfx::winoverlay();
    // An empty string is true in a Lua condition, so nil is what lets a script test for an overlay
    // with a plain if.
    if (o.empty())
      lua_pushnil(L);
    else
      push_text(L, o);
    return 1;
  }
  if (spec == "name") {
    push_text(L, gfx::winname());
    return 1;
  }
  if (spec == "top") {
    lua_pushboolean(L, gfx::wintop());
    return 1;
  }
  if (spec == "trsp") {
    lua_pushnumber(L, gfx::wintrsp());
    return 1;
  }
  if (spec == "display" || spec == "lay") {
    int32_t v[4] = {0, 0, 0, 0};
    // With no current window neither getter is called and the script still receives four numbers,
    // all 0.
    if (any) {
      if (spec == "display")
        gfx::windisp(&v[0], &v[1], &v[2], &v[3]);
      else
        gfx::winlay(&v[0], &v[1], &v[2], &v[3]);
    }
    for (int32_t x : v) lua_pushnumber(L, x);
    return 4;
  }
  if (spec == "focus") {
    lua_pushboolean(L, gfx::winfocus());
    return 1;
  }
  debug::r_log("'" + spec + "' is not a valid specification to get.");
  // Reached only when the report returns, which it does outside script calls.
  return 0;
}

// One argument reads a property, two or more set it, and an explicit nil counts: winspec("title",
// nil) sets an empty title. The names display and name can only be read, on_close only set.
int winspec(lua_State* L) {
  std::string spec = arg_text(L, 1);
  // Also catches a missing argument or a table, since arg_text reads those as "".
  if (spec.empty()) {
    debug::r_log("Please use a valid specification for winspec() call.");
    return 0;
  }
  if (!arg_given(L, 2)) return winspec_get(L, spec);
  if (spec == "wmode") {
    gfx::winmode(arg_text(L, 2));
  } else if (spec == "smode") {
    // The two scales default to 3 together; giving argument 3 turns off both defaults.
    if (arg_given(L, 3))
      gfx::scrmode(arg_text(L, 2), arg_num(L, 3), arg_num(L, 4));
    else
      gfx::scrmode(arg_text(L, 2), 3, 3);
  } else if (spec == "screen") {
    gfx::scrsize(arg_int(L, 2), arg_int(L, 3));
  } else if (spec == "title") {
    gfx::wintitle(arg_text(L, 2));
  } else if (spec == "overlay") {
    // The cast keeps the low 8 bits, so 257 becomes 1.
    gfx::winoverlay(arg_text(L, 2), uint8_t(arg_int(L, 3)));  // a colour index
  } else if (spec == "top") {
    gfx::wintop(arg_flag(L, 2));
  } else if (spec == "trsp") {
    gfx::wintrsp(arg_int(L, 2), arg_flag(L, 3));
  } else if (spec == "lay") {
    gfx::winlay(arg_int(L, 2), arg_int(L, 3), arg_int(L, 4), arg_int(L, 5));
  } else if (spec == "focus") {
    gfx::winfocus(arg_flag(L, 2));
  } else if (spec == "on_close") {
    // The global carries the window's name, so each window keeps its own function: "main" uses
    // ___winclose_main_foo. Anything but a function clears the global and removes the callback.
    bool fn = set_hook(L, "___winclose_" + gfx::winname() + "_foo", 2);
    gfx::winonclose(fn ? _lua_winclose : nullptr);
  } else {
    debug::r_log("'" + spec + "' is not a valid specification to set.");
  }
  return 0;
}

}  // namespace

// Must build the same global name as winspec's on_close branch, or the function is never found.
// When no function is stored there, call_hook does nothing.
void _lua_winclose(const std::string& name) {
  call_hook("___winclose_" + name + "_foo", [&](lua_State* L) {
    push_text(L, name);
    return 1;
  });
}

const luaL_Reg window_lib[] = {
    {"newwin", api<newwin>}, {"delwin", api<delwin>}, {"window", api<window>}, {"flip", api<flip>}, {"winspec", api<winspec>},
    {nullptr, nullptr},
};

}  // namespace pimlo::lua
