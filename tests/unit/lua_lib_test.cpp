// Script environment and the core script API: the sandbox and the registered
// families, the list helpers, the argument readers and the math, time, debug
// and system bindings, each run in a real state with our environment.
// The engine headers come first: the test framework defines an assert macro.
#include "pimlo/base/debug.h"
#include "pimlo/base/math.h"
#include "pimlo/input/input.h"
#include "pimlo/lua/lua.h"
#include "pimlo/lua/lua_lib.h"
#include "pimlo/lua/lua_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "script_util.h"
#include "testutil.h"

namespace {

using namespace pimlo;
using testutil::eval;
using testutil::eval1;
using testutil::exec;

class ScriptApi : public ::testing::Test {
 protected:
  void SetUp() override {
    lua::init_lua();
    L = lua::state();
  }
  void TearDown() override {
    lua::__running = false;
    lua::shutdown_lua();
    input::reset_input();
  }
  testutil::capture_t cap;
  lua_State* L = nullptr;
};

// The sandbox's own names are there, no standard name it drops is left, and
// every row of every family table is a global holding that row's function.
TEST_F(ScriptApi, SandboxAndEveryFamilyRegistered) {
  const char* kept[] = {"_G", "ipairs", "pairs", "type", "unpack", "error", "getfenv", "setfenv", "getmetatable",
                        "setmetatable", "rawset", "rawget", "traceback", "deli", "chr", "sub", "tostr", "tonum",
                        "find", "match", "sbs", "format", "bnot", "band", "bor", "bxor", "shl", "shr", "lshr",
                        "rotl", "rotr", "add", "del", "all", "foreach", "ord", "IN_EXPORT"};
  for (const char* name : kept) {
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    EXPECT_FALSE(lua_isnil(L, -1)) << name;
    lua_pop(L, 1);
  }
  const char* forbidden[] = {"pcall", "xpcall", "select", "next", "tostring", "tonumber", "loadstring", "loadfile",
                             "dofile", "collectgarbage", "rawequal", "newproxy", "gcinfo", "module", "_VERSION",
                             "string", "table", "math", "os", "io", "debug", "bit", "jit", "coroutine", "package",
                             "is_table"};
  for (const char* name : forbidden) {
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    EXPECT_TRUE(lua_isnil(L, -1)) << name;
    lua_pop(L, 1);
  }
  for (const luaL_Reg* family : lua::api_families()) {
    for (const luaL_Reg* r = family; r->name; ++r) {
      lua_getfield(L, LUA_GLOBALSINDEX, r->name);
      EXPECT_EQ(lua_tocfunction(L, -1), r->func) << r->name;
      lua_pop(L, 1);
    }
  }
  // Renamed functions are the right ones; aliases are one value.
  EXPECT_EQ(eval("shr(-16, 2), lshr(-16, 28), shl(1, 4), rotl(1, 33), rotr(2, 1)"),
            (std::vector<std::string>{"-4", "15", "16", "2", "1"}));
  EXPECT_EQ(eval("t == time, dt == delta, t == dt"), (std::vector<std::string>{"true", "true", "false"}));
  EXPECT_EQ(eval("('abc'):upper(), tostr(12), tonum('0x10'), sbs('aba', 'a', 'c'), chr(65), IN_EXPORT"),
            (std::vector<std::string>{"ABC", "12", "16", "cbc", "A", "true"}));
  EXPECT_EQ(eval("type(traceback), deli({5, 6}, 1), sub('hello', 2, 3)"),
            (std::vector<std::string>{"function", "5", "el"}));
}

TEST_F(ScriptApi, ListHelpers) {
  struct case_t {
    const char* code;  // sets r
    const char* want;
  } cases[] = {
      {"l = {1} add(l, 'x') r = l[2]", "x"},
      {"l = {1} add(l, 'x', 1) r = l[1] .. l[2]", "x1"},
      {"l = {1} add(l, 'x', false) r = l[2]", "x"},
      {"l = {'x', 1, 'x'} del(l, 'x') r = #l .. l[1] .. l[2]", "21x"},
      {"l = {1, 2} del(l, 3) r = #l", "2"},
      // removing the element just seen does not skip the next one
      {"l = {1, 2, 3} r = '' for v in all(l) do r = r .. v if v == 2 then del(l, v) end end", "123"},
      {"l = {2, 2, 3} r = '' for v in all(l) do r = r .. v del(l, v) end r = r .. #l", "231"},
      {"l = {1, 0/0, 3} r = 0 for v in all(l) do r = r + 1 if r > 10 then break end end", "3"},
      {"l = {0/0, 0/0} r = 0 for v in all(l) do r = r + 1 if r > 10 then break end end", "2"},
      {"r = '' foreach({4, 5}, function(v) r = r .. v end)", "45"},
      // foreach walks a list as all does
      {"l = {1, 2, 3} r = '' foreach(l, function(v) r = r .. v if v == 2 then del(l, v) end end)", "123"},
      {"l = {2, 2, 3} r = '' foreach(l, function(v) r = r .. v del(l, v) end) r = r .. #l", "231"},
      {"r = 0 foreach({1, 0/0, 3}, function() r = r + 1 if r > 10 then error('endless') end end)", "3"},
      {"r = '' for v in all({nil, 5}) do r = r .. v end foreach({nil, 6}, function(v) r = r .. v end)", "56"},
      {"r = 0 foreach({4, 5}, setmetatable({}, {__call = function(_, v) r = r + v end}))", "9"},
      {"r = 'none' foreach({}, nil)", "none"},
      // a function or table replacement reaches gsub through a stand-in
      // that must do with it what gsub does
      {"r = sbs('hello world', '(o)', {o = '0'})", "hell0 w0rld"},
      {"r = sbs('abc', '()b', {[2] = 'X'})", "aXc"},
      {"r = sbs('abc', '%w', {a = false, b = 'B'})", "aBc"},
      {"r = sbs('a=b', '(%w)=(%w)', function(x, y) return y .. '=' .. x end)", "b=a"},
      {"r = ('abc'):gsub('%w', function(c) if c ~= 'b' then return c:upper() end end, 2)", "Abc"},
      {"r = ord('A') .. ord('AB', 2)", "6566"},
  };
  for (const case_t& c : cases) {
    exec(c.code);
    EXPECT_EQ(eval1("r"), c.want) << c.code;
  }
  EXPECT_EQ(eval("ord('')").size(), 0u);
  exec("all(5)");
  ASSERT_FALSE(cap.lines.empty());
  EXPECT_NE(cap.lines.back().find(": Wrong value type, all() expects a table.\n\nStack traceback: \n"),
            std::string::npos);
  // Redefining globals does not change the helpers.
  exec("deli = nil all = nil l = {1, 2} del(l, 1) r = 0 foreach(l, function(v) r = v end)");
  EXPECT_EQ(eval1("r"), "2");
}

// Endless recursion through foreach is reported alike every time: at the
// game's line that called foreach, with a traceback. Each run is a fresh
// state, so the JIT's choices (which move the point where the script
// engine's own stack overflow falls) differ from run to run.
TEST_F(ScriptApi, RecursionThroughForeachIsReportedAlike) {
  const std::string at = "ERR [string \"main.lua\"]:";
  std::string locals;
  for (int i = 0; i < 60; ++i) locals += "local a" + std::to_string(i) + " = " + std::to_string(i) + " ";
  struct case_t {
    std::string code;
    std::string start;  // of the report
  } cases[] = {
      {"local function r()\n  foreach({1}, r)\nend\nr()\n",
       at + "2: stack overflow\n\nStack traceback: \n\t[string \"main.lua\"]:4: in main chunk\n"},
      // heavier frames on every level, through a function of the game's own
      {"local function r(v)\n  local a, b, c, d, e, f, g, h = v, v, v, v, v, v, v, v\n"
       "  foreach({a, b}, function(w) r(w + c + d + e + f + g + h) end)\nend\nr(1)\n",
       at + "3: stack overflow\n\nStack traceback: \n\t[string \"main.lua\"]:5: in main chunk\n"},
      // frames too large for the bound to come first: the script engine's
      // own overflow, which falls inside foreach or on entering the game's
      // function as the JIT's choices go, and is reported at the game's
      // line all the same
      {"local function r()\n  " + locals + "\n  foreach({1}, r)\nend\nr()\n",
       at + "3: stack overflow\n\nStack traceback: \n\t[string \"main.lua\"]:5: in main chunk\n"},
  };
  for (const case_t& c : cases) {
    std::string first;
    for (int run = 0; run < 20; ++run) {
      lua::shutdown_lua();
      lua::init_lua();
      cap.lines.clear();
      EXPECT_NE(exec(c.code, "main.lua"), 0);
      ASSERT_EQ(cap.errs().size(), 1u) << c.code;
      const std::string report = cap.errs()[0];
      EXPECT_EQ(report.rfind(c.start, 0), 0u) << report.substr(0, 300);
      if (run == 0) first = report;
      EXPECT_EQ(report, first) << "run " << run;
    }
  }
  // Below the bound recursion runs as deep as it did, also after an error
  // left foreach's count of nested calls high.
  lua::shutdown_lua();
  lua::init_lua();
  exec("function down(n) if n > 0 then foreach({n - 1}, down) end end\n"
       "function nest(n) if n > 0 then foreach({n - 1}, nest) else error('deep') end end\n");
  EXPECT_NE(exec("nest(600)"), 0);
  exec("down(900) r = 'ran'");
  EXPECT_EQ(eval1("r"), "ran");
}

// Every reader over the edge values, and the optional forms: a value that is
// passed, nil included, reads by its kind whatever the default.
// The script's traceback is the library's text: on one thread, where the
// library can walk every frame, the two agree, message, levels, helpers'
// frames and the "..." of a long stack included.
TEST_F(ScriptApi, TracebackIsTheLibrarys) {
  lua_register(L, "lib_traceback", [](lua_State* S) {
    luaL_traceback(S, S, lua_tostring(S, 1), luaL_optint(S, 2, 1));
    return 1;
  });
  exec("same = {}\n"
       "local function check(m, l) add(same, traceback(m, l) == lib_traceback(m, l)) end\n"
       "local function deep(n, m, l) if n == 0 then check(m, l) else deep(n - 1, m, l) end return 0 end\n"
       "for _, n in ipairs({0, 19, 20, 21, 40}) do deep(n, 'at ' .. n) end\n"
       "deep(25, 'level', 3) deep(30, 'level', 14) deep(12, 'level', 13) deep(3, 'x', 99) deep(3, 'x', -1)\n"
       "foreach({1}, function() deep(2, 'in foreach') end)\n"
       "for v in all({1}) do deep(1, 'in all', 2) end\n"
       "local differ = 0\nfor i = 1, #same do if not same[i] then differ = differ + 1 end end\n"
       "log(#same .. ' compared, ' .. differ .. ' differ')",
       "main.lua");
  EXPECT_TRUE(cap.has("  . 12 compared, 0 differ"));
  // A message that is no text comes back as it is.
  EXPECT_EQ(eval("traceback({}) == nil, traceback(nil), traceback(12, 5)"),
            (std::vector<std::string>{"false", "[nil]", "12\nstack traceback:"}));
}

TEST_F(ScriptApi, ArgumentReaders) {
  struct case_t {
    const char* value;
    const char* text;
    double num;
    int32_t i;
    uint32_t u;
    bool flag;
  } cases[] = {
      {"3", "3", 3, 3, 3, true},
      {"0.5", "0.5", 0.5, 0, 0, true},
      {"1e20", "1e+20", 1e20, INT32_MIN, 0, true},
      {"-7.9", "-7.9", -7.9, -7, 4294967289u, true},
      {"-1", "-1", -1, -1, 4294967295u, true},
      {"0/0", "nan", NAN, INT32_MIN, 0, true},
      {"1/0", "inf", INFINITY, INT32_MIN, 0, true},
      {"-1/0", "-inf", -INFINITY, INT32_MIN, 0, true},
      {"2^31", "2147483648", 2147483648.0, INT32_MIN, 2147483648u, true},
      {"-2^31", "-2147483648", -2147483648.0, INT32_MIN, 2147483648u, true},
      {"2^32 + 5", "4294967301", 4294967301.0, INT32_MIN, 5, true},
      {"4294967296", "4294967296", 4294967296.0, INT32_MIN, 0, true},
      {"4294967295", "4294967295", 4294967295.0, INT32_MIN, 4294967295u, true},
      {"2147483647", "2147483647", 2147483647.0, 2147483647, 2147483647u, true},
      {"2147483647.5", "2147483647.5", 2147483647.5, 2147483647, 2147483647u, true},
      {"-2147483648.5", "-2147483648.5", -2147483648.5, INT32_MIN, 2147483648u, true},
      {"-0.5", "-0.5", -0.5, 0, 0, true},
      {"2^62 + 2^40", "4.611687117939e+18", 4611687117939015680.0, INT32_MIN, 0, true},
      {"2^63", "9.2233720368548e+18", 9223372036854775808.0, INT32_MIN, 0, true},
      {"-2^63", "-9.2233720368548e+18", -9223372036854775808.0, INT32_MIN, 0, true},
      {"-2147483649", "-2147483649", -2147483649.0, INT32_MIN, 2147483647u, true},
      {"1/3", "0.33333333333333", 1.0 / 3, 0, 0, true},
      {"'12'", "12", 12, 12, 12, true},
      {"' 0x10 '", " 0x10 ", 16, 16, 16, true},
      {"'4294967301'", "4294967301", 4294967301.0, INT32_MIN, 5, true},
      {"'inf'", "inf", INFINITY, INT32_MIN, 0, true},
      {"'abc'", "abc", 0, 0, 0, true},
      {"'a\\0b'", "a", 0, 0, 0, true},
      {"''", "", 0, 0, 0, true},
      {"0", "0", 0, 0, 0, true},
      {"nil", "", 0, 0, 0, false},
      {"false", "", 0, 0, 0, false},
      {"true", "", 0, 0, 0, true},
      {"{}", "", 0, 0, 0, true},
  };
  auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  for (const case_t& c : cases) {
    std::string code = std::string("return ") + c.value;
    ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << c.value;
    int i = lua_gettop(L);
    ASSERT_EQ(i, 1) << c.value;
    int type_before = lua_type(L, i);
    EXPECT_EQ(lua::arg_text(L, i), c.text) << c.value;
    EXPECT_EQ(lua_type(L, i), type_before) << "converted in place: " << c.value;
    EXPECT_TRUE(same(lua::arg_num(L, i), c.num)) << c.value;
    EXPECT_EQ(lua::arg_int(L, i), c.i) << c.value;
    EXPECT_EQ(lua::arg_uint(L, i), c.u) << c.value;
    EXPECT_EQ(lua::arg_flag(L, i), c.flag) << c.value;
    // The same value through a negative index, as a table walk reads it.
    EXPECT_EQ(lua::arg_uint(L, -1), c.u) << c.value;
    EXPECT_TRUE(lua::arg_given(L, i)) << c.value;
    EXPECT_EQ(lua::arg_text_or(L, i, "default"), c.text) << c.value;
    EXPECT_TRUE(same(lua::arg_num_or(L, i, 99), c.num)) << c.value;
    EXPECT_EQ(lua::arg_int_or(L, i, 99), c.i) << c.value;
    EXPECT_EQ(lua::arg_uint_or(L, i, 99), c.u) << c.value;
    EXPECT_EQ(lua::arg_flag_or(L, i, !c.flag), c.flag) << c.value;
    lua_settop(L, 0);
  }
  EXPECT_EQ(math::to_int(NAN), INT32_MIN);
  EXPECT_EQ(math::to_uint(NAN), 0u);
  EXPECT_EQ(math::to_uint(INFINITY), 0u);
  EXPECT_EQ(math::to_uint(1e300), 0u);
  // Missing arguments: the neutral value of each kind, or the default.
  EXPECT_FALSE(lua::arg_given(L, 1));
  EXPECT_EQ(lua::arg_text(L, 1), "");
  EXPECT_EQ(lua::arg_num(L, 1), 0);
  EXPECT_EQ(lua::arg_int(L, 1), 0);
  EXPECT_EQ(lua::arg_uint(L, 1), 0u);
  EXPECT_FALSE(lua::arg_flag(L, 1));
  EXPECT_EQ(lua::_string_or_type(L, 1), "[nil]");
  EXPECT_EQ(lua::arg_text_or(L, 1, "default"), "default");
  EXPECT_EQ(lua::arg_num_or(L, 1, 1.5), 1.5);
  EXPECT_EQ(lua::arg_int_or(L, 1, -1), -1);
  EXPECT_EQ(lua::arg_uint_or(L, 1, 7), 7u);
  EXPECT_TRUE(lua::arg_flag_or(L, 1, true));
  // Bytes keep what follows a zero byte; anything else reads as text.
  ASSERT_EQ(luaL_dostring(L, "return 'a\\0b', 12"), 0);
  EXPECT_EQ(lua::arg_bytes(L, 1), std::string("a\0b", 3));
  EXPECT_EQ(lua::arg_bytes(L, 2), "12");
  lua_settop(L, 0);
}

TEST_F(ScriptApi, LogTextsAndHex) {
  exec("log(nil) log({}) log(1, 2) log(true) log(0.5) log(1e20) log('a\\0b') wlog(undefined) log()");
  std::vector<std::string> want = {"  . [nil]", "  . [table]", "  . 1",       "  . true",  "  . 0.5",
                                   "  . 1e+20", "  . a",       " !! [nil]",   "  . [nil]"};
  EXPECT_EQ(cap.lines, want);
  struct case_t {
    const char* call;
    const char* want;
  } cases[] = {
      {"hex(255)", "0xFF"},           {"hex(255, false)", "0xFF"},      {"hex(15, true, false)", "0F"},
      {"hex(-1)", "0xFFFFFFFF"},      {"hex(4294967295)", "0xFFFFFFFF"}, {"hex(2147483648)", "0x80000000"},
      {"hex(5, nil)", "0x5"},         {"hex(5)", "0x05"},                {"hex('12')", "0x0C"},
      {"hex(4294967296 + 10)", "0x0A"},
  };
  for (const case_t& c : cases) EXPECT_EQ(eval1(c.call), c.want) << c.call;
}

TEST_F(ScriptApi, MathBindings) {
  struct case_t {
    const char* call;
    const char* want;
  } cases[] = {
      {"dist(3, 4)", "5"},
      {"dist(0, 0, 3, 4)", "5"},
      {"dist(0, 0, 3)", "0"},
      {"sqrdist(1, 1, 4, 5)", "25"},
      {"sqrdist(3, 4)", "25"},
      {"mid(1, 2, 3)", "2"}, {"mid(1, 3, 2)", "2"}, {"mid(2, 1, 3)", "2"},
      {"mid(2, 3, 1)", "2"}, {"mid(3, 1, 2)", "2"}, {"mid(3, 2, 1)", "2"},
      {"flr('2.7')", "2"},
      {"lerp(0, 10, 0.25)", "2.5"},
      {"rnd({})", "[nil]"},
      {"rnd({'a'})", "a"},
      {"rnd(nil)", "0"},
      {"math", "[nil]"},
  };
  for (const case_t& c : cases) {
    EXPECT_EQ(eval1(c.call), c.want) << c.call;
  }
  EXPECT_EQ(eval("min(1, 2), min(2, 1), max(1, 2), max(2, 1)"), (std::vector<std::string>{"1", "1", "2", "2"}));
  EXPECT_EQ(eval("flr(-1.5), ceil(-1.5), round(-1.5), round(2.5)"),
            (std::vector<std::string>{"-2", "-1", "-2", "3"}));
  EXPECT_EQ(eval("abs(-3), sgn(-0), sgn(0)"), (std::vector<std::string>{"3", "-1", "1"}));
  EXPECT_EQ(eval("sqr(3), cub(-2), pow(2, 10), sqrt(16)"), (std::vector<std::string>{"9", "-8", "1024", "4"}));
  EXPECT_EQ(eval1("abs(warp(0.9, 0.1) - 0.2) < 1e-12"), "true");
  // The raw draw is an unsigned 32-bit integer; a number bound is kept.
  EXPECT_EQ(eval1("(function() for i = 1, 200 do local r = rnd() if r < 0 or r > 4294967295 or r ~= flr(r) then "
                  "return false end end return true end)()"),
            "true");
  EXPECT_EQ(eval1("(function() for i = 1, 200 do local r = rnd(1) if r < 0 or r > 1 then return false end end "
                  "return true end)()"),
            "true");
  EXPECT_EQ(eval1("(function() for i = 1, 200 do local r = irnd(-3.5) if r < -4 or r > 0 or r ~= flr(r) then "
                  "return false end end return true end)()"),
            "true");
}

TEST_F(ScriptApi, SeedsAreDistinctAndRepeatable) {
  // Seeds of 2^31 and more keep their low 32 bits instead of collapsing.
  EXPECT_EQ(eval1("(function() srand(7) local a, b = rnd(), rnd() srand(7) return a == rnd() and b == rnd() end)()"),
            "true");
  EXPECT_EQ(eval1("(function() srand(3000000000) local a = rnd() srand(4000000000) return a ~= rnd() end)()"),
            "true");
  EXPECT_EQ(eval1("(function() srand(-1) local a = rnd() srand(4294967295) return a == rnd() end)()"), "true");
  EXPECT_EQ(eval1("(function() srand(nil) local a = rnd() srand(0) return a == rnd() end)()"), "true");
}

TEST_F(ScriptApi, TimeAndSystemShapes) {
  EXPECT_EQ(eval("ltime()").size(), 7u);
  EXPECT_EQ(eval("gtime()").size(), 7u);
  EXPECT_EQ(eval1("(function() local s, mi, h, d, mo = ltime() return mo >= 1 and mo <= 12 end)()"), "true");
  EXPECT_EQ(eval("sysbat()").size(), 3u);
  EXPECT_EQ(eval("syslang()").size(), 2u);
  EXPECT_EQ(eval("fpslimit(-5)").size(), 0u);
  exec("fpslimit() fpslimit(30) fpslimit(0)");
  EXPECT_TRUE(cap.lines.empty());
}

}  // namespace
