// Script API, input family: named buttons and their definitions, input ids,
// the mouse and controllers, rumble and the quit request, over input.h; also
// the any-input and text-input hooks a script registers. `mouse` and `ctrlr`
// choose their action by the word given first and the number of arguments.
// A player is optional wherever it comes last: a missing one reads as 0.
#include "pimlo/base/quit.h"
#include "pimlo/lua/lua_lib.h"

#include "pimlo/input/input.h"

namespace pimlo::lua {

namespace {

int btn(lua_State* L) {
  lua_pushboolean(L, input::btn(arg_text(L, 1), arg_int(L, 2)));
  return 1;
}
int btnp(lua_State* L) {
  lua_pushboolean(L, input::btnp(arg_text(L, 1), arg_int(L, 2)));
  return 1;
}
int btnr(lua_State* L) {
  lua_pushboolean(L, input::btnr(arg_text(L, 1), arg_int(L, 2)));
  return 1;
}
// Unlike btn, btnp and btnr, this one returns a number, so a script must compare it: 0 is true in
// Lua.
int btnv(lua_State* L) {
  lua_pushnumber(L, input::btnv(arg_text(L, 1), arg_int(L, 2)));
  return 1;
}
// The argument count decides, so btnclr(nil) goes to the form for a named button and not to the
// one without arguments.
int btnclr(lua_State* L) {
  if (lua_gettop(L) == 0)
    input::btnclr();
  else
    input::btnclr(arg_text(L, 1), arg_int(L, 2));
  return 0;
}
// Three arguments define and return nothing; fewer read the definition back as text. A nil in
// third place still counts and takes the defining path.
int defbtn(lua_State* L) {
  if (lua_gettop(L) >= 3) {
    input::defbtn(arg_text(L, 1), arg_int(L, 2), arg_text(L, 3));
    return 0;
  }
  push_text(L, input::defbtn(arg_text(L, 1), arg_int(L, 2)));
  return 1;
}
// Defines from a script string; a number (or nothing) names the player to read.
int controls(lua_State* L) {
  // The Lua type is tested rather than convertibility, so controls("1") is taken as a definition,
  // while controls(1) reads player 1.
  if (lua_type(L, 1) == LUA_TSTRING) {
    input::controls(arg_text(L, 1), arg_int(L, 2));
    return 0;
  }
  push_text(L, input::controls(arg_int(L, 1)));
  return 1;
}
int inpnum(lua_State* L) {
  lua_pushnumber(L, input::inpnum(arg_text(L, 1)));
  return 1;
}

// One word alone queries a state and returns it; a word with further arguments sets it and returns
// nothing. Unknown words are logged and return nothing, so a mistyped query reads as nil in an
// assignment.
int mouse(lua_State* L) {
  // A trailing nil is counted, so mouse("lock", nil) is a set and not a query.
  int n = lua_gettop(L);
  std::string spec = arg_text(L, 1);
  if (spec.empty()) {
    debug::r_log("Please use a valid specification for mouse() call.");
    return 0;
  }
  if (n >= 2) {
    if (spec == "lock")
      input::mouse_lock(arg_flag(L, 2));
    else if (spec == "global")
      input::mouse_global(arg_flag(L, 2));
    else if (spec == "show")
      input::mouse_show(arg_flag(L, 2));
    else if (spec == "setpos")
      input::mouse_setpos(arg_int(L, 2), arg_int(L, 3));
    else
      debug::r_log("'" + spec + "' is not a valid specification to set.");
    return 0;
  }
  // Only these three states can be read back. setpos has no query form and ends in the log line
  // below.
  if (spec == "lock") {
    lua_pushboolean(L, input::mouse_lock());
  } else if (spec == "global") {
    lua_pushboolean(L, input::mouse_global());
  } else if (spec == "show") {
    lua_pushboolean(L, input::mouse_show());
  } else {
    debug::r_log("'" + spec + "' is not a valid specification to get.");
    return 0;
  }
  // Reached only when a branch above has pushed its value; the failing branch returns 0 itself
  // because it pushed nothing.
  return 1;
}

// Here a second argument does not always mean a change: it is the id for four queries, and only
// assign alters anything. count and list are recognised only when the word stands alone.
int ctrlr(lua_State* L) {
  int n = lua_gettop(L);
  std::string spec = arg_text(L, 1);
  if (spec.empty()) {
    debug::r_log("Please use a valid specification for ctrlr() call.");
    return 0;
  }
  if (n >= 2) {
    if (spec == "which") {
      lua_pushnumber(L, input::ctrlr_which(arg_int(L, 2)));
    } else if (spec == "name") {
      push_text(L, input::ctrlr_name(arg_int(L, 2)));
    } else if (spec == "type") {
      push_text(L, input::ctrlr_type(arg_int(L, 2)));
    } else if (spec == "hasrumble") {
      lua_pushboolean(L, input::ctrlr_hasrumble(arg_int(L, 2)));
    } else if (spec == "assign") {
      // Returns early because it pushes no result, while the queries above share the return of one
      // value below.
      input::ctrlr_assign(arg_int(L, 2), arg_int(L, 3));
      return 0;
    } else {
      debug::r_log("'" + spec + "' is not a valid specification to set.");
      return 0;
    }
    return 1;
  }
  if (spec == "count") {
    lua_pushnumber(L, input::ctrlr_count());
  } else if (spec == "list") {
    // The ids go into a table numbered from 1. With no ids the script gets an empty table, not
    // nil, so it can loop over the result without a test.
    std::vector<int32_t> list = input::ctrlr_list();
    lua_createtable(L, int(list.size()), 0);
    for (size_t i = 0; i < list.size(); ++i) {
      lua_pushnumber(L, list[i]);
      lua_rawseti(L, -2, int(i + 1));
    }
  } else if (spec == "which") {
    debug::r_log("'which' specification needs a player id, its assigned controller will be returned.");
    return 0;
  } else {
    debug::r_log("'" + spec + "' is not a valid specification to get.");
    return 0;
  }
  return 1;
}

int rumble(lua_State* L) {
  input::rumble(arg_int(L, 1), arg_num(L, 2), arg_num(L, 3), arg_num(L, 4));
  return 0;
}
int quit(lua_State*) {
  input::quit();
  return 0;
}
int quitting(lua_State* L) {
  lua_pushboolean(L, input::quitting());
  return 1;
}
// set_hook keeps the script's function under a name, and its result decides whether the input
// layer gets the forwarder or nullptr. The name must match the one _lua_getinp calls, or the
// function would not be found.
int getinp(lua_State* L) {
  input::getinp(set_hook(L, "___getinp_foo", 1) ? _lua_getinp : nullptr);
  return 0;
}
// Works as getinp does, with its own hook name, so the two hooks can be set and cleared
// independently.
int txtinp(lua_State* L) {
  input::txtinp(set_hook(L, "___txtinp_foo", 1) ? _lua_txtinp : nullptr);
  return 0;
}

}  // namespace

// Forwards an input event to the script function kept by getinp. The lambda pushes the arguments
// and returns how many there are. A negative controller is left out, so the script sees nil as its
// second parameter, while controller 0 is passed as a number.
void _lua_getinp(const std::string& id, int32_t controller) {
  call_hook("___getinp_foo", [&](lua_State* L) {
    push_text(L, id);
    if (controller < 0) return 1;
    lua_pushnumber(L, controller);
    return 2;
  });
}

// The text counterpart of _lua_getinp: it hands the script function kept by txtinp a single
// argument.
void _lua_txtinp(const std::string& text) {
  call_hook("___txtinp_foo", [&](lua_State* L) {
    push_text(L, text);
    return 1;
  });
}

// Both hook setters are listed here, but the two forwarders are not: they are handed over as
// callbacks and are not callable by name from a script.
const luaL_Reg input_lib[] = {
    {"quit", api<quit>},       {"quitting", api<quitting>}, {"controls", api<controls>}, {"defbtn", api<defbtn>},
    {"inpnum", api<inpnum>},   {"btn", api<btn>},           {"btnp", api<btnp>},         {"btnr", api<btnr>},
    {"btnv", api<btnv>},       {"btnclr", api<btnclr>},     {"getinp", api<getinp>},     {"txtinp", api<txtinp>},
    {"mouse", api<mouse>},     {"ctrlr", api<ctrlr>},       {"rumble", api<rumble>},     {nullptr, nullptr},
};

}  // namespace pimlo::lua
