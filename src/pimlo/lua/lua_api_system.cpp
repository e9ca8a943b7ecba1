// Script API, system family: program control (run, stop, step, reset,
// execute, require) and the system queries, over system.h and lua.h.
#include "pimlo/lua/lua_lib.h"

#include "pimlo/base/system.h"
#include "pimlo/lua/lua.h"

namespace pimlo::lua {

namespace {

// Reaches engine_step, while the script's step further down reaches lua::step: two separate calls
// under similar names.
int pimlo_step(lua_State*) {
  lua::engine_step();
  return 0;
}
int reset(lua_State*) {
  lua::request_reset();
  return 0;
}
// Gives three results in a fixed order: percent, the battery flag, seconds. A query that leaves
// its outputs alone gives false and -1 for the last two.
int sysbat(lua_State* L) {
  bool on_battery = false;
  int32_t seconds = -1;
  int32_t percent = pimlo::sysbat(&on_battery, &seconds);
  lua_pushnumber(L, percent);
  lua_pushboolean(L, on_battery);
  lua_pushnumber(L, seconds);
  return 3;
}
// Both results are pushed, nil for an absent one, so the country stays second even when there is
// no language.
int syslang(lua_State* L) {
  std::string language, country;
  bool has_language = false, has_country = false;
  pimlo::syslang(&language, &has_language, &country, &has_country);
  if (has_language) {
    push_text(L, language);
  } else {
    lua_pushnil(L);
  }
  if (has_country) {
    push_text(L, country);
  } else {
    lua_pushnil(L);
  }
  return 2;
}
int url(lua_State* L) {
  pimlo::url(arg_text(L, 1));
  return 0;
}
int load(lua_State* L) {
  // The qualifier is needed: a bare load here would name this binding, not the one declared in
  // lua.h. The same goes for run, stop, step and resume.
  lua::load(arg_text(L, 1));
  return 0;
}
int run(lua_State*) {
  lua::run();
  return 0;
}
int stop(lua_State*) {
  lua::stop(false);
  return 0;
}
int step(lua_State*) {
  lua::step();
  return 0;
}
int resume(lua_State*) {
  lua::resume();
  return 0;
}
int execute(lua_State* L) {
  lua::do_lua(L, arg_text(L, 1));
  return 0;
}

// --- modules --------------------------------------------------------------

int require(lua_State* L) {
  // Read before the call, so that only values the module leaves count as results: one argument and
  // two values left give 3 - 1 = 2.
  int top = lua_gettop(L);
  lua::require(L, arg_text(L, 1));
  return lua_gettop(L) - top;
}

}  // namespace

const luaL_Reg system_lib[] = {
    {"pimlo_step", api<pimlo_step>}, {"reset", api<reset>}, {"sysbat", api<sysbat>}, {"syslang", api<syslang>},
    {"url", api<url>}, {"load", api<load>}, {"run", api<run>}, {"stop", api<stop>}, {"step", api<step>},
    {"resume", api<resume>}, {"execute", api<execute>},
    // modules
    {"require", api<require>},
    {nullptr, nullptr},
};

}  // namespace pimlo::lua
