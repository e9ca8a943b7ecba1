// The cost of one script API call: a Lua loop calling flr through the binding
// layer against the same loop calling a bare C function that does the same
// work without it. Both run in one state with our environment; the ratio is
// printed at the end.
// The engine headers come first: the benchmark library defines an assert macro.
#include "pimlo/lua.h"
#include "pimlo/lua_lib.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace {

// Registered without the binding layer: no argument readers, no engine call.
int bare_flr(lua_State* L) {
  lua_pushnumber(L, std::floor(lua_tonumber(L, 1)));
  return 1;
}

constexpr int calls = 100000;
double __api_ns = 0, __bare_ns = 0;  // time per loop of each, as reported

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

// Collects each benchmark's time per iteration to print the ratio.
class ratio_reporter_t : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      double per = r.GetAdjustedRealTime();
      if (r.benchmark_name().find("BM_api_flr") != std::string::npos) __api_ns = per;
      if (r.benchmark_name().find("BM_bare_flr") != std::string::npos) __bare_ns = per;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter_t reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (__bare_ns > 0 && __api_ns > 0)
    std::printf("script API call / bare C call: %.3f (target: at most 1.5)\n", __api_ns / __bare_ns);
  pimlo::lua::shutdown_lua();
  benchmark::Shutdown();
  return 0;
}
