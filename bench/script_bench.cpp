// The cost of one script API call: a Lua loop calling flr through the binding
// layer against the same loop calling a bare C function that does the same
// work without it. Both run in one state with our environment; the ratio is
// printed at the end.
// The engine headers come first: the benchmark library defines an assert macro.
#include "pimlo/lua/lua.h"
#include "pimlo/lua/lua_lib.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "bench_util.h"

namespace {

// Registered without the binding layer: no argument readers, no engine call.
int bare_flr(lua_State* L) {
  lua_pushnumber(L, std::floor(lua_tonumber(L, 1)));
  return 1;
}

constexpr int calls = 100000;

lua_State* state() {
  static bool made = false;
  if (!made) {
    pimlo::lua::init_lua();
    lua_register(pimlo::lua::state(), "bare_flr", bare_flr);
    made = true;
  }
  return pimlo::lua::state();
}

void loop(benchmark::State& st, const char* fn) {
  lua_State* L = state();
  char code[256];
  std::snprintf(code, sizeof code,
                "local f = %s return function() local s = 0 for i = 1, %d do s = s + f(i * 0.5) end return s end",
                fn, calls);
  luaL_loadstring(L, code);
  lua_call(L, 0, 1);  // gives the loop function
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_call(L, 0, 1);
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  st.SetItemsProcessed(st.iterations() * calls);
}

void BM_api_flr(benchmark::State& st) { loop(st, "flr"); }
void BM_bare_flr(benchmark::State& st) { loop(st, "bare_flr"); }
BENCHMARK(BM_bare_flr)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_api_flr)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  bench::times_t t = bench::run_all(argc, argv);
  bench::print_ratio(t, "script API call / bare C call", "BM_api_flr", "BM_bare_flr", "at most 1.5");
  pimlo::lua::shutdown_lua();
  benchmark::Shutdown();
  return 0;
}
