// Snippets of script for the binding tests: loaded under a chunk name, run in
// the engine's protected call, results read with the log's own conversion.
// The engine headers come first: the test framework defines an assert macro.
#include "pimlo/lua/lua.h"
#include "pimlo/lua/lua_lib.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include "script_util.h"

namespace testutil {

namespace {
// Loads code as the chunk; false (a test failure, nothing left on the
// stack) when it does not compile.
bool load(lua_State* L, const std::string& code, const char* chunk) {
  int status = luaL_loadbuffer(L, code.data(), code.size(), chunk);
  EXPECT_EQ(status, 0) << code;
  if (status != 0) lua_pop(L, 1);
  return status == 0;
}
}  // namespace

std::vector<std::string> run(const std::string& code, const char* chunk, int results) {
  lua_State* L = pimlo::lua::state();
  int top = lua_gettop(L);
  if (!load(L, code, chunk)) return {"<error>"};
  if (pimlo::lua::_pcall(L, 0, results < 0 ? LUA_MULTRET : results) != 0) return {"<error>"};
  std::vector<std::string> out;
  for (int i = top + 1; i <= lua_gettop(L); ++i) out.push_back(pimlo::lua::_string_or_type(L, i));
  lua_settop(L, top);
  return out;
}

std::vector<std::string> eval(const std::string& exprs, const char* chunk) { return run("return " + exprs, chunk); }

std::string eval1(const std::string& expr, const char* chunk) {
  std::vector<std::string> v = eval(expr, chunk);
  return v.size() == 1 ? v[0] : "<" + std::to_string(v.size()) + " values>";
}

std::string first(const std::string& expr, const char* chunk) { return run("return " + expr, chunk, 1)[0]; }

int exec(const std::string& code, const char* chunk) {
  lua_State* L = pimlo::lua::state();
  if (!load(L, code, chunk)) return LUA_ERRSYNTAX;
  return pimlo::lua::_pcall(L, 0, 0);
}

}  // namespace testutil
