// Script API, bank family: banks of 1-, 2- or 4-byte cells in engine
// memory, thin bindings of bank.h. Forms are chosen by the number of
// arguments (an explicit nil counts as given), except where a row chooses by
// type: bset and bget by a string first argument, newbnk by a string second.
#include "pimlo/lua/lua_lib.h"

#include "pimlo/memory/bank.h"

namespace pimlo::lua {

namespace {

int newbnk(lua_State* L) {
  std::string name = arg_text(L, 1);
  bool made;
  if (!arg_given(L, 3)) {
    made = bank::newbnk(name, arg_text(L, 2), -1);
  } else if (!arg_given(L, 4) && lua_type(L, 2) == LUA_TSTRING) {
    made = bank::newbnk(name, arg_text(L, 2), arg_int(L, 3));
  } else {
    made = bank::newbnk(name, arg_uint(L, 2), arg_uint(L, 3), arg_uint_or(L, 4, 1), arg_int_or(L, 5, -1));
  }
  lua_pushboolean(L, made);
  return 1;
}
int delbnk(lua_State* L) {
  if (arg_given(L, 1)) {
    bank::delbnk(arg_text(L, 1));
  } else {
    bank::delbnk();
  }
  return 0;
}
int expbnk(lua_State* L) {
  push_text(L, arg_given(L, 1) ? bank::expbnk(arg_text(L, 1)) : bank::expbnk());
  return 1;
}
int bank(lua_State* L) {
  if (arg_given(L, 1)) {
    bank::bank(arg_text(L, 1));
    return 0;
  }
  push_text(L, bank::bank());
  return 1;
}
int bnksize(lua_State* L) {
  uint32_t w = 0, h = 0, depth = 0;
  bank::bnksize(&w, &h, &depth);
  lua_pushnumber(L, w);
  lua_pushnumber(L, h);
  lua_pushnumber(L, depth);
  return 3;
}
// The named forms take a script string only: a number is a coordinate.
int bset(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING) {
    bank::bset(arg_text(L, 1), arg_uint(L, 2), arg_uint(L, 3), arg_uint(L, 4), arg_int_or(L, 5, -1));
  } else {
    bank::bset(arg_uint(L, 1), arg_uint(L, 2), arg_uint(L, 3), arg_int_or(L, 4, -1));
  }
  return 0;
}
int bget(lua_State* L) {
  uint32_t v;
  if (lua_type(L, 1) == LUA_TSTRING) {
    v = bank::bget(arg_text(L, 1), arg_uint(L, 2), arg_uint(L, 3), arg_int_or(L, 4, -1));
  } else {
    v = bank::bget(arg_uint(L, 1), arg_uint(L, 2), arg_int_or(L, 3, -1));
  }
  // Only a whole 4-byte cell reaches 2^31: it reads signed, so 0xFFFFFFFF is
  // -1; bytes and 2-byte cells stay as they are.
  lua_pushnumber(L, int32_t(v));
  return 1;
}

}  // namespace

const luaL_Reg bank_lib[] = {
    {"newbnk", api<newbnk>}, {"delbnk", api<delbnk>}, {"expbnk", api<expbnk>}, {"bank", api<bank>},
    {"bnksize", api<bnksize>}, {"bset", api<bset>}, {"bget", api<bget>},
    {nullptr, nullptr},
};

}  // namespace pimlo::lua
