// Script API, memory family: memory chunks and byte access by address in
// the current chunk, thin bindings of memory.h. Forms are chosen by the
// number of arguments (an explicit nil counts as given), except memsbs, which
// takes its map form for a table third argument. Memory values are unsigned
// integers keeping their low bits: -1 pokes 0xFF, 300 pokes 44.
#include "pimlo/lua/lua_lib.h"

#include "pimlo/memory/memory.h"

namespace pimlo::lua {

namespace {

int newchk(lua_State* L) {
  lua_pushboolean(L, memory::newchk(arg_uint(L, 1), arg_text(L, 2)));
  return 1;
}
int delchk(lua_State* L) {
  memory::delchk(arg_text(L, 1));
  return 0;
}
int modchk(lua_State* L) {
  lua_pushboolean(L, memory::modchk(arg_uint(L, 1)));
  return 1;
}
int chunk(lua_State* L) {
  memory::chunk(arg_text(L, 1));
  return 0;
}
int chkinfo(lua_State* L) {
  int32_t size = 0, used = 0, free = 0;
  push_text(L, memory::chkinfo(&size, &used, &free));
  lua_pushnumber(L, size);
  lua_pushnumber(L, used);
  lua_pushnumber(L, free);
  return 4;
}
int wipe(lua_State* L) {
  memory::wipe(uint8_t(arg_uint(L, 1)));  // missing: 0
  return 0;
}
int write(lua_State* L) {
  memory::write(arg_uint(L, 1), arg_text(L, 2), arg_flag(L, 3));
  return 0;
}
int read(lua_State* L) {
  push_text(L, memory::read(arg_uint(L, 1), arg_uint(L, 2), arg_flag(L, 3)));
  return 1;
}
int transfer(lua_State* L) {
  memory::transfer(arg_uint(L, 1), arg_text(L, 2), arg_uint(L, 3), arg_uint(L, 4));
  return 0;
}
int memcpy(lua_State* L) {
  memory::memcpy(arg_uint(L, 1), arg_uint(L, 2), arg_uint(L, 3));
  return 0;
}
int memset(lua_State* L) {
  memory::memset(arg_uint(L, 1), arg_uint(L, 2), uint8_t(arg_uint(L, 3)));
  return 0;
}
int memsbs(lua_State* L) {
  uint32_t addr = arg_uint(L, 1), len = arg_uint(L, 2);
  if (!arg_table(L, 3)) {
    memory::memsbs(addr, len, uint8_t(arg_uint(L, 3)), uint8_t(arg_uint(L, 4)));
    return 0;
  }
  // Pairs in the table's order; the first key giving a byte wins, so at most
  // 256 pairs reach the engine whatever the map's size.
  uint8_t from[256], to[256];
  bool seen[256] = {};
  uint32_t n = 0;
  lua_pushnil(L);
  while (lua_next(L, 3)) {
    uint8_t f = uint8_t(arg_uint(L, -2));
    if (!seen[f]) {
      seen[f] = true;
      from[n] = f;
      to[n] = uint8_t(arg_uint(L, -1));
      ++n;
    }
    lua_pop(L, 1);
  }
  memory::memsbs(addr, len, from, to, n);
  return 0;
}
int peek(lua_State* L) {
  lua_pushnumber(L, memory::peek(arg_uint(L, 1)));
  return 1;
}
int peek2(lua_State* L) {
  lua_pushnumber(L, memory::peek2(arg_uint(L, 1)));
  return 1;
}
int peek4(lua_State* L) {
  lua_pushnumber(L, memory::peek4(arg_uint(L, 1)));
  return 1;
}
int poke(lua_State* L) {
  memory::poke(arg_uint(L, 1), uint8_t(arg_uint(L, 2)));
  return 0;
}
int poke2(lua_State* L) {
  memory::poke2(arg_uint(L, 1), uint16_t(arg_uint(L, 2)));
  return 0;
}
int poke4(lua_State* L) {
  memory::poke4(arg_uint(L, 1), arg_uint(L, 2));
  return 0;
}

}  // namespace

const luaL_Reg memory_lib[] = {
    {"newchk", api<newchk>}, {"delchk", api<delchk>}, {"modchk", api<modchk>}, {"chunk", api<chunk>},
    {"chkinfo", api<chkinfo>}, {"wipe", api<wipe>}, {"write", api<write>}, {"read", api<read>},
    {"transfer", api<transfer>}, {"memcpy", api<memcpy>}, {"memset", api<memset>}, {"memsbs", api<memsbs>},
    {"peek", api<peek>}, {"peek2", api<peek2>}, {"peek4", api<peek4>}, {"poke", api<poke>},
    {"poke2", api<poke2>}, {"poke4", api<poke4>},
    {nullptr, nullptr},
};

}  // namespace pimlo::lua
