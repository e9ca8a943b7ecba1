// Script API, debug family: log lines, duplicate logs, hex text, asserts,
// fatal stops and the clipboard, over debug.h.
#include "pimlo/lua/lua_lib.h"

#include "pimlo/base/debug.h"

namespace pimlo::lua {

namespace {

int log(lua_State* L) {
  debug::log(_string_or_type(L, 1));
  return 0;
}
int wlog(lua_State* L) {
  debug::w_log(_string_or_type(L, 1));
  return 0;
}
int rlog(lua_State* L) {
  debug::r_log(_string_or_type(L, 1));
  return 0;
}
int logdupe(lua_State* L) {
  debug::logdupe(arg_text_or(L, 1, "log_dupe"));
  return 0;
}
int hex(lua_State* L) {
  // Read as unsigned so that values of 2^31 and more (peek4, rnd) print
  // their own bits rather than one saturated value.
  uint32_t value = arg_uint(L, 1);
  push_text(L, debug::hex(int32_t(value), arg_flag_or(L, 2, true), arg_flag_or(L, 3, true)));
  return 1;
}
int assert(lua_State* L) {
  debug::assert(arg_flag(L, 1), arg_text(L, 2));
  return 0;
}
int abort(lua_State* L) {
  if (arg_given(L, 1)) debug::abort(arg_text(L, 1));
  debug::abort();
}
int abort_brutal(lua_State*) { debug::abort_brutal(); }
int clipboard(lua_State* L) {
  if (arg_given(L, 1)) {
    debug::clipboard(arg_text(L, 1));
    return 0;
  }
  push_text(L, debug::clipboard());
  return 1;
}

}  // namespace

const luaL_Reg debug_lib[] = {
    {"log", api<log>}, {"wlog", api<wlog>}, {"rlog", api<rlog>}, {"logdupe", api<logdupe>}, {"hex", api<hex>},
    {"assert", api<assert>}, {"abort", api<abort>}, {"abort_brutal", api<abort_brutal>}, {"clipboard", api<clipboard>},
    {nullptr, nullptr},
};

}  // namespace pimlo::lua
