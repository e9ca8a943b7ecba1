// The cost of one script API call: a Lua loop calling flr through the binding
// layer against the same loop calling a bare C function that does the same
// work without it; and the cost of the sandbox's foreach against a plain
// loop; and the cost of running script code on a thread of its own; and the
// sandbox's format against the library's. All run in one state with our
// environment; the ratios are printed at the end.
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
    lua_State* L = pimlo::lua::state();
    lua_register(L, "bare_flr", bare_flr);
    // The library's string.format, which the sandbox's format stands before.
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, -1, "string");
    lua_getfield(L, -1, "format");
    lua_setfield(L, LUA_GLOBALSINDEX, "bare_format");
    lua_pop(L, 2);
    made = true;
  }
  return pimlo::lua::state();
}

// Times the function that `code` returns: `calls` items a run.
void time_chunk(benchmark::State& st, lua_State* L, const char* code) {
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

void loop(benchmark::State& st, const char* fn) {
  lua_State* L = state();
  char code[256];
  std::snprintf(code, sizeof code,
                "local f = %s return function() local s = 0 for i = 1, %d do s = s + f(i * 0.5) end return s end",
                fn, calls);
  time_chunk(st, L, code);
}

void BM_api_flr(benchmark::State& st) { loop(st, "flr"); }
void BM_bare_flr(benchmark::State& st) { loop(st, "bare_flr"); }
BENCHMARK(BM_bare_flr)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_api_flr)->Unit(benchmark::kMicrosecond);

// The sandbox's foreach in a hot loop, over a short list (what each call
// costs around its elements) and a long one (what each element costs),
// against the same walk written as a plain loop.
void walk(benchmark::State& st, const char* body, int length) {
  lua_State* L = state();
  char code[512];
  std::snprintf(code, sizeof code,
                "local l = {} for i = 1, %d do l[i] = i end local s = 0 local function f(v) s = s + v end "
                "return function() for i = 1, %d do %s end return s end",
                length, calls / length, body);
  time_chunk(st, L, code);
}

constexpr const char* plain_walk = "for j = 1, #l do f(l[j]) end";
void BM_foreach_short(benchmark::State& st) { walk(st, "foreach(l, f)", 3); }
void BM_loop_short(benchmark::State& st) { walk(st, plain_walk, 3); }
void BM_foreach_long(benchmark::State& st) { walk(st, "foreach(l, f)", 1000); }
void BM_loop_long(benchmark::State& st) { walk(st, plain_walk, 1000); }
void BM_all_short(benchmark::State& st) { walk(st, "for v in all(l) do f(v) end", 3); }
void BM_all_long(benchmark::State& st) { walk(st, "for v in all(l) do f(v) end", 1000); }
BENCHMARK(BM_loop_short)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_foreach_short)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_loop_long)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_foreach_long)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_all_short)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_all_long)->Unit(benchmark::kMicrosecond);

// Script code runs on a thread of its own per protected call (the frame's
// _update and _draw, every callback) and per call back from a library
// function (sbs with a function): the engine's protected call of a small
// function against a bare lua_pcall of it, and sbs calling a function on
// each of 100 matches against a loop calling it 100 times.
constexpr const char* small_fn = "function small(c) local s = 0 for i = 1, 20 do s = s + i end return c end";

void BM_bare_pcall(benchmark::State& st) {
  lua_State* L = state();
  luaL_dostring(L, small_fn);
  for (auto _ : st) {
    lua_getfield(L, LUA_GLOBALSINDEX, "small");
    lua_pcall(L, 0, 0, 0);
  }
}
void BM_script_call(benchmark::State& st) {
  lua_State* L = state();
  luaL_dostring(L, small_fn);
  for (auto _ : st) pimlo::lua::call_lua("small");
}
BENCHMARK(BM_bare_pcall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_script_call)->Unit(benchmark::kMicrosecond);

void replacements(benchmark::State& st, const char* body) {
  lua_State* L = state();
  luaL_dostring(L, small_fn);
  char code[256];
  std::snprintf(code, sizeof code,
                "local s = ('a'):rep(100) return function() for i = 1, %d do %s end return 0 end",
                calls / 100, body);
  time_chunk(st, L, code);
}
void BM_sbs_function(benchmark::State& st) { replacements(st, "sbs(s, 'a', small)"); }
void BM_loop_function(benchmark::State& st) { replacements(st, "for j = 1, 100 do small('a') end"); }
BENCHMARK(BM_loop_function)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sbs_function)->Unit(benchmark::kMicrosecond);

// The sandbox's format looks at its values before the library's formats
// them (a table with __tostring goes behind a stand-in): the cost of that
// look on values that need none.
void formats(benchmark::State& st, const char* fn) {
  lua_State* L = state();
  char code[256];
  std::snprintf(code, sizeof code,
                "local f = %s return function() local n = 0 for i = 1, %d do n = n + #f('%%d %%s', i, 'x') end "
                "return n end",
                fn, calls);
  time_chunk(st, L, code);
}
void BM_format(benchmark::State& st) { formats(st, "format"); }
void BM_bare_format(benchmark::State& st) { formats(st, "bare_format"); }
BENCHMARK(BM_bare_format)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_format)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  bench::times_t t = bench::run_all(argc, argv);
  bench::print_ratio(t, "script API call / bare C call", "BM_api_flr", "BM_bare_flr", "at most 1.5");
  bench::print_ratio(t, "foreach over 3 elements / plain loop", "BM_foreach_short", "BM_loop_short",
                    "none; for information");
  bench::print_ratio(t, "foreach over 1000 elements / plain loop", "BM_foreach_long", "BM_loop_long", "at most 4");
  bench::print_ratio(t, "all over 3 elements / plain loop", "BM_all_short", "BM_loop_short", "none; for information");
  bench::print_ratio(t, "all over 1000 elements / plain loop", "BM_all_long", "BM_loop_long", "at most 4");
  bench::print_ratio(t, "protected script call / bare lua_pcall", "BM_script_call", "BM_bare_pcall",
                     "none; for information");
  bench::print_ratio(t, "sbs calling a function per match / plain loop", "BM_sbs_function", "BM_loop_function",
                     "none; for information");
  bench::print_ratio(t, "format / the library's string.format", "BM_format", "BM_bare_format",
                     "none; for information");
  pimlo::lua::shutdown_lua();
  benchmark::Shutdown();
  return 0;
}
