// Script API, gif family: recording frames of the draw target, replaying
// them and writing the GIF file, thin bindings of gif.h. Overloads are
// chosen by the number of arguments given (an explicit nil counts).
#include "pimlo/lua/lua_lib.h"

#include "pimlo/gfx/gif.h"

namespace pimlo::lua {

namespace {

int newgif(lua_State* L) {
  lua_pushboolean(L, gfx::newgif(arg_uint(L, 1), arg_uint(L, 2), arg_int_or(L, 3, 240), arg_num_or(L, 4, 0.03)));
  return 1;
}

int gifframe(lua_State* L) {
  gfx::gifframe(arg_int(L, 1), arg_int(L, 2));  // none: (0, 0)
  return 0;
}

int giflen(lua_State* L) {
  lua_pushnumber(L, gfx::giflen());
  return 1;
}

int gifstream(lua_State* L) {
  uint32_t i = arg_uint(L, 1);  // a negative index wraps
  if (!arg_given(L, 4))
    gfx::gifstream(i, arg_int(L, 2), arg_int(L, 3));
  else if (!arg_given(L, 6))
    gfx::gifstream(i, arg_int(L, 2), arg_int(L, 3), arg_int(L, 4), arg_int(L, 5));
  else
    gfx::gifstream(i, arg_int(L, 2), arg_int(L, 3), arg_int(L, 4), arg_int(L, 5), arg_int(L, 6), arg_int(L, 7),
                   arg_int(L, 8), arg_int(L, 9));
  return 0;
}

int endgif(lua_State* L) {
  gfx::endgif(arg_text(L, 1), arg_uint_or(L, 2, 1));  // a negative scale reads as too big
  return 0;
}

}  // namespace

const luaL_Reg gif_lib[] = {
    {"newgif", api<newgif>},       {"gifframe", api<gifframe>}, {"giflen", api<giflen>},
    {"gifstream", api<gifstream>}, {"endgif", api<endgif>},     {nullptr, nullptr},
};

}  // namespace pimlo::lua
