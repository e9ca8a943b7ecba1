// Script API, time family: frame pacing, the engine clock and calendar
// time, over time.h.
#include "pimlo/lua/lua_lib.h"

#include "pimlo/base/time.h"

namespace pimlo::lua {

namespace {

int fpslimit(lua_State* L) {
  int32_t fps = arg_int(L, 1);  // missing: 0
  // A negative limit becomes 0; cast as it is, -5 would wrap to 4294967291.
  time::fpslimit(fps < 0 ? 0u : uint32_t(fps));
  return 0;
}
int t(lua_State* L) {
  lua_pushnumber(L, time::t());
  return 1;
}
int dt(lua_State* L) {
  lua_pushnumber(L, time::dt());
  return 1;
}
int sleep(lua_State* L) {
  time::sleep(arg_num(L, 1));
  return 0;
}
int freeze(lua_State* L) {
  time::freeze(arg_num(L, 1));
  return 0;
}
int fps(lua_State* L) {
  lua_pushnumber(L, time::fps());
  return 1;
}
int aft(lua_State* L) {
  lua_pushnumber(L, time::aft());
  return 1;
}
// Results follow the order of the getter's seven pointers, and a field the getter leaves unset
// reads 0. The count returned must match the array's length, or the script would lose values.
int push_calendar(lua_State* L, void (*get)(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*)) {
  int32_t v[7] = {0, 0, 0, 0, 0, 0, 0};
  get(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
  for (int32_t x : v) lua_pushnumber(L, x);
  return 7;
}
int ltime(lua_State* L) { return push_calendar(L, time::ltime); }
int gtime(lua_State* L) { return push_calendar(L, time::gtime); }

}  // namespace

// Names that share a wrapper, t with time and dt with delta, compare equal in a script, because
// llibs reuses the value registered first for the same function pointer. The null row ends its
// walk.
const luaL_Reg time_lib[] = {
    {"fpslimit", api<fpslimit>}, {"t", api<t>}, {"time", api<t>}, {"dt", api<dt>}, {"delta", api<dt>}, {"sleep", api<sleep>},
    {"freeze", api<freeze>}, {"fps", api<fps>}, {"aft", api<aft>}, {"ltime", api<ltime>}, {"gtime", api<gtime>},
    {nullptr, nullptr},
};

}  // namespace pimlo::lua
