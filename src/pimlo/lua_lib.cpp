// The script environment: standard libraries trimmed by the sandbox, the list
// helpers, the argument readers and the script API bindings. A binding reads
// its arguments, calls one engine function and pushes the results; each API
// family is one luaL_Reg table, and llibs registers every table in one loop.
// Called by lua.cpp for every fresh state.
#include "pimlo/lua_lib.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pimlo/bank.h"
#include "pimlo/core.h"
#include "pimlo/debug.h"
#include "pimlo/drawing.h"
#include "pimlo/file.h"
#include "pimlo/gfx.h"
#include "pimlo/lua.h"
#include "pimlo/math.h"
#include "pimlo/memory.h"
#include "pimlo/sprite.h"
#include "pimlo/time.h"

namespace pimlo::lua {

namespace {

// Trims the global table down to the kept functions (most under short names)
// and defines the list helpers. Every helper uses private references, so a
// program that redefines a global cannot change how the helpers behave.
constexpr const char sandbox[] = R"(local is_table, byte, insert, remove = is_table, string.byte, table.insert, table.remove
local ipairs, pairs, error = ipairs, pairs, error
local keep = {
  _G = _G, ipairs = ipairs, pairs = pairs, type = type, unpack = unpack, error = error,
  getfenv = getfenv, setfenv = setfenv, getmetatable = getmetatable, setmetatable = setmetatable,
  rawset = rawset, rawget = rawget, traceback = debug.traceback, deli = table.remove,
  chr = string.char, sub = string.sub, tostr = tostring, tonum = tonumber, find = string.find,
  match = string.match, sbs = string.gsub, format = string.format,
  bnot = bit.bnot, band = bit.band, bor = bit.bor, bxor = bit.bxor,
  shl = bit.lshift, shr = bit.arshift, lshr = bit.rshift, rotl = bit.rol, rotr = bit.ror,
  add = table.insert,
}
local g = _G
for k in pairs(g) do g[k] = nil end
for k, v in pairs(keep) do g[k] = v end
function add(l, v, p)
  if p then insert(l, p, v) else insert(l, v) end
end
function del(l, v)
  for i, x in ipairs(l) do
    if x == v then remove(l, i) return end
  end
end
-- Removing the element just returned must not skip the one moving into its
-- place, so the position only advances past the element returned last.
-- NaN is never equal to itself: compared as is, it would never be passed.
local function all(l)
  if not is_table(l) then error("Wrong value type, all() expects a table.", 2) end
  local i, last = 1, nil
  return function()
    local v = l[i]
    if v == last or (v ~= v and last ~= last) then
      i = i + 1
      v = l[i]
    end
    last = v
    return v
  end
end
g.all = all
function foreach(l, f)
  for v in all(l) do f(v) end
end
function ord(s, p)
  return byte(s, p)
end
)";

// string.gsub with a function or table replacement calls back into the
// script, which may call gsub again: the C stack grows with every level and
// the script engine never stops it. This stand-in (the original is its
// upvalue) counts each call as one level of nesting, so the recursion ends
// with one "C stack overflow" report like nested protected calls do.
int bounded_gsub(lua_State* L) {
  // Takes one nesting level before any work. When _enter_nested refuses, the call logs the
  // overflow and returns no values to the script, and the original gsub is not run at that depth.
  if (!_enter_nested()) {
    debug::r_log("C stack overflow");
    return 0;
  }
  // The guard is declared after the refusal above, so a refused call never gives back a level it
  // did not take. Its destructor runs after the return value is computed, which keeps the level
  // held for the whole nested call.
  struct leave_t {
    ~leave_t() { _leave_nested(); }
  } leave;
  // The argument count must be taken before the original function is pushed, or the function
  // itself would be counted as an argument.
  int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  // Moves the original gsub below its arguments, the layout lua_call expects: s, pattern,
  // replacement, gsub becomes gsub, s, pattern, replacement.
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  // lua_call removed the function and its arguments, so what is left on the stack is exactly the
  // results, and the stack height is their count.
  return lua_gettop(L);
}

// A chunk of the environment's own text, run like any script text.
void run_text(lua_State* L, const char* text, const char* name) {
  // The length leaves out the terminating zero. A failed load pushes a message instead of a chunk,
  // so the branch below has one value to remove and nothing to run.
  if (luaL_loadbuffer(L, text, std::char_traits<char>::length(text), name) != 0) {
    // The message is copied before the pop, because the pointer from lua_tostring belongs to a Lua
    // string that may be collected once it leaves the stack.
    std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    debug::r_log(message);
    return;
  }
  // The loaded chunk is on top of the stack here; it is called with no arguments and its results
  // are dropped.
  _pcall(L, 0, 0);
}

// --- math -----------------------------------------------------------------

int cos(lua_State* L) {
  // The math:: qualifier matters throughout this section: the bindings carry the same names as the
  // engine functions, so a plain cos here would name the binding itself.
  lua_pushnumber(L, math::cos(arg_num(L, 1)));
  return 1;
}
int sin(lua_State* L) {
  lua_pushnumber(L, math::sin(arg_num(L, 1)));
  return 1;
}
int atan2(lua_State* L) {
  lua_pushnumber(L, math::atan2(arg_num(L, 1), arg_num(L, 2)));
  return 1;
}
int twv(lua_State* L) {
  lua_pushnumber(L, math::twv(arg_num(L, 1)));
  return 1;
}
int warp(lua_State* L) {
  // The third argument defaults to 1.0 only when it is left out. An explicit nil counts as given
  // and reads 0.
  lua_pushnumber(L, math::warp(arg_num(L, 1), arg_num(L, 2), arg_given(L, 3) ? arg_num(L, 3) : 1.0));
  return 1;
}
int dist(lua_State* L) {
  // Four or more arguments pick the two-point form. With three, the two-argument form is used and
  // the third is ignored.
  if (lua_gettop(L) >= 4) {
    lua_pushnumber(L, math::dist(arg_num(L, 1), arg_num(L, 2), arg_num(L, 3), arg_num(L, 4)));
  } else {
    lua_pushnumber(L, math::dist(arg_num(L, 1), arg_num(L, 2)));
  }
  return 1;
}
int sqrdist(lua_State* L) {
  if (lua_gettop(L) >= 4) {
    lua_pushnumber(L, math::sqrdist(arg_num(L, 1), arg_num(L, 2), arg_num(L, 3), arg_num(L, 4)));
  } else {
    lua_pushnumber(L, math::sqrdist(arg_num(L, 1), arg_num(L, 2)));
  }
  return 1;
}
int lerp(lua_State* L) {
  lua_pushnumber(L, math::lerp(arg_num(L, 1), arg_num(L, 2), arg_num(L, 3)));
  return 1;
}
int sqr(lua_State* L) {
  lua_pushnumber(L, math::sqr(arg_num(L, 1)));
  return 1;
}
int cub(lua_State* L) {
  lua_pushnumber(L, math::cub(arg_num(L, 1)));
  return 1;
}
int pow(lua_State* L) {
  lua_pushnumber(L, math::pow(arg_num(L, 1), arg_num(L, 2)));
  return 1;
}
int sqrt(lua_State* L) {
  lua_pushnumber(L, math::sqrt(arg_num(L, 1)));
  return 1;
}
int flr(lua_State* L) {
  lua_pushnumber(L, math::flr(arg_num(L, 1)));
  return 1;
}
int round(lua_State* L) {
  lua_pushnumber(L, math::round(arg_num(L, 1)));
  return 1;
}
int ceil(lua_State* L) {
  lua_pushnumber(L, math::ceil(arg_num(L, 1)));
  return 1;
}
int abs(lua_State* L) {
  lua_pushnumber(L, math::abs(arg_num(L, 1)));
  return 1;
}
int sgn(lua_State* L) {
  lua_pushnumber(L, math::sgn(arg_num(L, 1)));
  return 1;
}
int min(lua_State* L) {
  double a = arg_num(L, 1), b = arg_num(L, 2);
  // The comparison decides what NaN does: it is false when either side is NaN, so b is returned.
  // max behaves the same way.
  lua_pushnumber(L, a < b ? a : b);
  return 1;
}
int max(lua_State* L) {
  double a = arg_num(L, 1), b = arg_num(L, 2);
  lua_pushnumber(L, a > b ? a : b);
  return 1;
}
// Returns the middle of three numbers without sorting them, by first comparing c with b. For 5, 1,
// 3: c >= b and a > b, so the lower of 3 and 5 gives 3. For 4, 5, 1: c < b and c < a, so the lower
// of 5 and 4 gives 4. For 1, 5, 3: c < b but not below a, so c itself, 3, is the answer.
int mid(lua_State* L) {
  double a = arg_num(L, 1), b = arg_num(L, 2), c = arg_num(L, 3);
  auto lo = [](double p, double q) { return p < q ? p : q; };
  double r;
  if (c >= b) {
    r = a > b ? lo(c, a) : b;
  } else {
    r = c < a ? lo(b, a) : c;
  }
  lua_pushnumber(L, r);
  return 1;
}
int srand(lua_State* L) {
  // The seed keeps its low 32 bits, so large seeds stay distinct.
  if (arg_given(L, 1)) {
    // An explicit nil takes this path as well and seeds with 0; only a call without arguments
    // reaches the overload that takes no seed.
    math::srand(arg_uint(L, 1));
  } else {
    math::srand();
  }
  return 0;
}
int rnd(lua_State* L) {
  // Three forms share the name: no argument, a table to pick an element from, or a number passed
  // on as the argument. The table test has to come before the numeric form, since a table read as
  // a number would give 0.
  if (lua_gettop(L) == 0) {
    lua_pushnumber(L, math::rnd());
  } else if (arg_table(L, 1)) {
    size_t n = lua_objlen(L, 1);
    // An empty table has nothing to pick, and a length above 32 bits would be cut by the cast
    // below, so both give nil.
    if (n == 0 || n > UINT32_MAX) {
      lua_pushnil(L);
    } else {
      // The engine's index counts from 0 and Lua arrays from 1, hence the added 1: with three
      // elements, indices 0 to 2 become 1 to 3. The raw read ignores metamethods, as does the
      // length taken above.
      lua_rawgeti(L, 1, int(math::irnd(uint32_t(n))) + 1);
    }
  } else {
    lua_pushnumber(L, math::rnd(arg_num(L, 1)));
  }
  return 1;
}
int irnd(lua_State* L) {
  lua_pushnumber(L, math::irnd(arg_num(L, 1)));
  return 1;
}

// --- time -----------------------------------------------------------------

int fpslimit(lua_State* L) {
  // A missing limit and a negative one both reach the engine as 0. Without the clamp, -1 would
  // turn into 4294967295 in the unsigned cast. NaN and out-of-range numbers read as INT32_MIN and
  // so end up as 0 too.
  int32_t fps = arg_given(L, 1) ? arg_int(L, 1) : 0;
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
// Shared by ltime and gtime, which differ only in the getter they pass. The getter fills seven
// slots, and these are pushed in the same order, so the script receives seven results in the
// getter's parameter order.
int push_calendar(lua_State* L, void (*get)(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*)) {
  int32_t v[7] = {0, 0, 0, 0, 0, 0, 0};
  get(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
  for (int32_t x : v) lua_pushnumber(L, x);
  return 7;
}
int ltime(lua_State* L) { return push_calendar(L, time::ltime); }
int gtime(lua_State* L) { return push_calendar(L, time::gtime); }

// --- debug ----------------------------------------------------------------

int log(lua_State* L) {
  // Reads through _string_or_type rather than arg_text, so a table logs as [table] and a missing
  // value as [nil] instead of an empty line.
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
  // The fallback name applies only when no argument is given; an explicit nil is passed on as an
  // empty string.
  debug::logdupe(arg_given(L, 1) ? arg_text(L, 1) : "log_dupe");
  return 0;
}
int hex(lua_State* L) {
  // Read as unsigned so that values of 2^31 and more (peek4, rnd) print
  // their own bits rather than one saturated value.
  uint32_t value = arg_uint(L, 1);
  // Both flags default to true when left out, but an explicit nil counts as given and turns them
  // off.
  bool bytes = arg_given(L, 2) ? arg_flag(L, 2) : true;
  bool prefix = arg_given(L, 3) ? arg_flag(L, 3) : true;
  push_text(L, debug::hex(int32_t(value), bytes, prefix));
  return 1;
}
int assert(lua_State* L) {
  debug::assert(arg_flag(L, 1), arg_given(L, 2) ? arg_text(L, 2) : "");
  return 0;
}
int abort(lua_State* L) {
  if (arg_given(L, 1)) debug::abort(arg_text(L, 1));
  debug::abort();
}
int abort_brutal(lua_State*) { debug::abort_brutal(); }
// One name serves both directions: with an argument it sets the clipboard and returns nothing,
// without one it returns the current text.
int clipboard(lua_State* L) {
  if (arg_given(L, 1)) {
    debug::clipboard(arg_text(L, 1));
    return 0;
  }
  push_text(L, debug::clipboard());
  return 1;
}

// --- system ---------------------------------------------------------------

int pimlo_step(lua_State*) {
  // The qualifier reaches the engine function; the bare name would find this binding.
  pimlo::pimlo_step();
  return 0;
}
int reset(lua_State*) {
  lua::request_reset();
  return 0;
}
// The script receives percent, battery flag and seconds in that order. The engine call runs before
// the first push because it fills the other two values, and seconds stays -1 unless that call
// changes it.
int sysbat(lua_State* L) {
  bool on_battery = false;
  int32_t seconds = -1;
  int32_t percent = pimlo::sysbat(&on_battery, &seconds);
  lua_pushnumber(L, percent);
  lua_pushboolean(L, on_battery);
  lua_pushnumber(L, seconds);
  return 3;
}
// Two results are pushed in both cases, with nil standing in for an absent part, so the country
// keeps its second place even when the language is unknown.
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
  lua::do_lua(arg_text(L, 1));
  return 0;  // the code's results are dropped with the rest of the frame
}

// --- modules --------------------------------------------------------------

int require(lua_State* L) {
  int top = lua_gettop(L);
  lua::require(L, arg_text(L, 1));
  // The number of results is what lua::require left above the original arguments: a stack that
  // grew from 1 to 3 returns two values.
  return lua_gettop(L) - top;
}

}  // namespace

// The row of null pointers ends the table. llibs walks each table until it meets a null name, so
// the row must stay last here and in the tables that follow.
const luaL_Reg modules_lib[] = {
    {"require", api<require>},
    {nullptr, nullptr},
};

const luaL_Reg math_lib[] = {
    {"cos", api<cos>},     {"sin", api<sin>},     {"atan2", api<atan2>}, {"twv", api<twv>},   {"warp", api<warp>},
    {"dist", api<dist>},   {"sqrdist", api<sqrdist>}, {"lerp", api<lerp>}, {"sqr", api<sqr>}, {"cub", api<cub>},
    {"pow", api<pow>},     {"sqrt", api<sqrt>},   {"flr", api<flr>},     {"round", api<round>}, {"ceil", api<ceil>},
    {"abs", api<abs>},     {"sgn", api<sgn>},     {"min", api<min>},     {"max", api<max>},   {"mid", api<mid>},
    {"srand", api<srand>}, {"rnd", api<rnd>},     {"irnd", api<irnd>},   {nullptr, nullptr},
};

// time and t, like delta and dt, name the same api instantiation. Their function pointers are
// therefore equal, which is how llibs recognises them as aliases.
const luaL_Reg time_lib[] = {
    {"fpslimit", api<fpslimit>}, {"t", api<t>}, {"time", api<t>}, {"dt", api<dt>}, {"delta", api<dt>}, {"sleep", api<sleep>},
    {"freeze", api<freeze>}, {"fps", api<fps>}, {"aft", api<aft>}, {"ltime", api<ltime>}, {"gtime", api<gtime>},
    {nullptr, nullptr},
};

const luaL_Reg debug_lib[] = {
    {"log", api<log>}, {"wlog", api<wlog>}, {"rlog", api<rlog>}, {"logdupe", api<logdupe>}, {"hex", api<hex>},
    {"assert", api<assert>}, {"abort", api<abort>}, {"abort_brutal", api<abort_brutal>}, {"clipboard", api<clipboard>},
    {nullptr, nullptr},
};

const luaL_Reg system_lib[] = {
    {"pimlo_step", api<pimlo_step>}, {"reset", api<reset>}, {"sysbat", api<sysbat>}, {"syslang", api<syslang>},
    {"url", api<url>}, {"load", api<load>}, {"run", api<run>}, {"stop", api<stop>}, {"step", api<step>},
    {"resume", api<resume>}, {"execute", api<execute>}, {nullptr, nullptr},
};

// ==== Palettes, surfaces and windows ========================================
// Thin bindings of the graphics core (gfx.h); overloads are chosen by the
// number of arguments and, where the API says so, by the type of one.
namespace {

int camera(lua_State* L) {
  // The test is on the argument count, not on the value, so camera(nil) selects the two-argument
  // form with 0, 0.
  if (lua_gettop(L) == 0)
    gfx::camera();
  else
    gfx::camera(arg_int(L, 1), arg_int(L, 2));
  return 0;
}

int tcamera(lua_State* L) {
  gfx::tcamera(arg_int(L, 1), arg_int(L, 2));
  return 0;
}

int clip(lua_State* L) {
  int n = lua_gettop(L);
  if (n == 0)
    gfx::clip();
  else
    gfx::clip(arg_int(L, 1), arg_int(L, 2), arg_int(L, 3), arg_int(L, 4), n >= 5 && arg_flag(L, 5));
  return 0;
}

// The argument count picks the meaning: none selects word 0, one is a 16-bit colour word, and two
// or more are two separate 8-bit indices. Values keep their low bits, so color(300, 2) passes 44
// and 2.
int color(lua_State* L) {
  int n = lua_gettop(L);
  if (n == 0)
    gfx::color(uint16_t(0));
  else if (n == 1)
    gfx::color(uint16_t(arg_uint(L, 1)));
  else
    gfx::color(uint8_t(arg_uint(L, 1)), uint8_t(arg_uint(L, 2)));
  return 0;
}

int pal(lua_State* L) {
  int n = lua_gettop(L);
  if (n == 0) {
    gfx::pal();
  } else if (arg_table(L, 1)) {
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
    // A nil key starts the walk. Each step leaves the key at -2 and the value at -1.
    lua_pushnil(L);
    while (lua_next(L, 1)) {
      // Key and value are both cut to a byte. Keys 1 and 257 both become 1, so the list may hold
      // the same source index twice, in the table's walking order. lua_tonumber leaves a string
      // key unconverted on the stack, which lua_next depends on.
      pairs.emplace_back(uint8_t(to_uint(lua_tonumber(L, -2))), uint8_t(to_uint(lua_tonumber(L, -1))));
      // Removes the value only; the key must stay on the stack, because lua_next continues from
      // it.
      lua_pop(L, 1);
    }
    gfx::pal(pairs, n >= 2 && arg_flag(L, 2));
  } else {
    gfx::pal(uint8_t(arg_uint(L, 1)), uint8_t(arg_uint(L, 2)), n >= 3 && arg_flag(L, 3));
  }
  return 0;
}

// Without arguments this returns the current colours as a table; a string or a table sets the
// palette and returns the engine's number. Any other argument, a plain number included, yields
// nil.
int palette(lua_State* L) {
  if (lua_gettop(L) == 0) {
    std::vector<uint32_t> cols = gfx::palette();
    lua_createtable(L, int(cols.size()), 0);
    for (size_t i = 0; i < cols.size(); ++i) {
      // The top byte is masked off, so the script sees a 24-bit colour: 0xFF1D2B53 is returned as
      // 0x1D2B53, or 1911635.
      lua_pushnumber(L, cols[i] & 0xFFFFFF);
      lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
  }
  if (lua_type(L, 1) == LUA_TSTRING) {
    lua_pushnumber(L, gfx::palette(arg_text(L, 1)));
    return 1;
  }
  if (arg_table(L, 1)) {
    // Entries past 256 are ignored. The cap also bounds the vector, whatever length the script's
    // table reports.
    size_t n = std::min<size_t>(lua_objlen(L, 1), 256);
    std::vector<uint32_t> cols(n);
    for (size_t i = 0; i < n; ++i) {
      lua_rawgeti(L, 1, int(i + 1));
      // Unsigned: the words of rgb() and hsv() are above the signed range
      // and would otherwise all read as black.
      cols[i] = to_uint(lua_tonumber(L, -1));
      lua_pop(L, 1);
    }
    lua_pushnumber(L, gfx::palette(cols));
    return 1;
  }
  lua_pushnil(L);
  return 1;
}

int rgb(lua_State* L) {
  // Each component keeps its low 8 bits and is not clamped: 256 becomes 0 and -1 becomes 255.
  lua_pushnumber(L, gfx::rgb(uint8_t(arg_uint(L, 1)), uint8_t(arg_uint(L, 2)), uint8_t(arg_uint(L, 3))));
  return 1;
}

int hsv(lua_State* L) {
  lua_pushnumber(L, gfx::hsv(uint8_t(arg_uint(L, 1)), uint8_t(arg_uint(L, 2)), uint8_t(arg_uint(L, 3))));
  return 1;
}

// The first argument's type separates making a surface from data from making one by width and
// height. After that, an optional text and an optional integer may follow; when just one of them
// is given, its type tells which it is. The integer falls back to -1. The string tests look at the
// real type, so the number 5 is not taken as text here although arg_text could convert it.
int newsrf(lua_State* L) {
  int n = lua_gettop(L);
  std::string made;
  if (lua_type(L, 1) == LUA_TSTRING) {
    std::string data = arg_text(L, 1);
    if (n <= 1)
      made = gfx::newsrf(data, -1);
    else if (n == 2)
      made = lua_type(L, 2) == LUA_TSTRING ? gfx::newsrf(data, arg_text(L, 2), -1) : gfx::newsrf(data, arg_int(L, 2));
    else
      made = gfx::newsrf(data, arg_text(L, 2), arg_int(L, 3));
  } else {
    uint32_t w = arg_uint(L, 1), h = arg_uint(L, 2);
    if (n <= 2)
      made = gfx::newsrf(w, h, -1);
    else if (n == 3)
      made = lua_type(L, 3) == LUA_TSTRING ? gfx::newsrf(w, h, arg_text(L, 3), -1) : gfx::newsrf(w, h, arg_int(L, 3));
    else
      made = gfx::newsrf(w, h, arg_text(L, 3), arg_int(L, 4));
  }
  push_text(L, made);
  return 1;
}

int delsrf(lua_State* L) {
  gfx::delsrf(arg_text(L, 1));
  return 0;
}

int expsrf(lua_State* L) {
  push_text(L, gfx::expsrf());
  return 1;
}

int target(lua_State* L) {
  // Unlike most bindings here, an explicit nil is treated like no argument. This pairs with
  // srfname, whose nil for a window target can be passed straight back to target.
  if (lua_gettop(L) == 0 || lua_isnil(L, 1))
    gfx::target();
  else
    gfx::target(arg_text(L, 1));
  return 0;
}

int srfname(lua_State* L) {
  // A window target is reported as nil, which tells it apart from a named surface.
  if (gfx::_is_target_window())
    lua_pushnil(L);
  else
    push_text(L, gfx::srfname());
  return 1;
}

int srfsize(lua_State* L) {
  // Both start at 0, so the script still gets two defined numbers if the engine call leaves them
  // untouched.
  int32_t w = 0, h = 0;
  if (lua_gettop(L) == 0)
    gfx::srfsize(&w, &h);
  else
    gfx::srfsize(arg_text(L, 1), &w, &h);
  lua_pushnumber(L, w);
  lua_pushnumber(L, h);
  return 2;
}

int srfmem(lua_State* L) {
  int32_t addr = 0, size = 0;
  std::string chunk;
  if (lua_gettop(L) == 0)
    gfx::srfmem(&addr, &size, &chunk);
  else
    gfx::srfmem(arg_text(L, 1), &addr, &size, &chunk);
  lua_pushnumber(L, addr);
  lua_pushnumber(L, size);
  push_text(L, chunk);
  return 3;
}

int srfshot(lua_State* L) {
  int n = lua_gettop(L);
  std::string path = arg_text(L, 1);
  // The third argument's type separates the two forms: a number means two integers and then a
  // flag, anything else means one number and then a flag. The test wants a real number, so the
  // string "2" selects the second form and is read as a flag.
  if (n >= 3 && lua_type(L, 3) == LUA_TNUMBER)
    gfx::srfshot(path, arg_int(L, 2), arg_int(L, 3), n >= 4 && arg_flag(L, 4));
  else
    gfx::srfshot(path, arg_num(L, 2), n >= 3 && arg_flag(L, 3));
  return 0;
}

int newwin(lua_State* L) {
  int n = lua_gettop(L);
  std::string name = arg_text(L, 1);
  int32_t w = arg_int(L, 2), h = arg_int(L, 3);
  // The value passes through arg_int before it becomes a double, so 2.7 gives a scale of 2. The
  // default of 2.0 applies only when fewer than four arguments are given.
  double scale = n >= 4 ? double(arg_int(L, 4)) : 2.0;  // an integer scale
  std::string wmode = n >= 5 ? arg_text(L, 5) : "resize";
  std::string smode = n >= 6 ? arg_text(L, 6) : "intscale";
  int32_t addr = -1;
  if (n >= 7) {
    // A string here selects a screen shader; until screen shaders exist the
    // window is made on the SDL path, as when a shader fails.
    if (lua_type(L, 7) == LUA_TSTRING)
      addr = n >= 8 ? arg_int(L, 8) : -1;
    else
      addr = arg_int(L, 7);
  }
  lua_pushboolean(L, gfx::newwin(name, w, h, scale, wmode, smode, addr, false));
  return 1;
}

int delwin(lua_State* L) {
  gfx::delwin(arg_text(L, 1));
  return 0;
}

int window(lua_State* L) {
  gfx::window(arg_text(L, 1));
  return 0;
}

int flip(lua_State* L) {
  if (lua_gettop(L) == 0)
    gfx::flip();
  else
    gfx::flip(arg_text(L, 1));
  return 0;
}

// The reading half of winspec. Each branch pushes its values and returns how many there are, from
// one up to four; an unknown name is logged and returns nothing. The name and display
// specifications can be read but not set, while on_close can be set but not read.
int winspec_get(lua_State* L, const std::string& spec) {
  // Records whether there is a current window; only the display and lay branch below uses it.
  bool any = gfx::_curwin() != nullptr;
  if (spec == "wmode") {
    push_text(L, gfx::winmode());
    return 1;
  }
  if (spec == "smode") {
    double sx = 0, sy = 0;
    push_text(L, gfx::scrmode(&sx, &sy));
    lua_pushnumber(L, sx);
    lua_pushnumber(L, sy);
    return 3;
  }
  if (spec == "screen") {
    int32_t w = 0, h = 0;
    gfx::scrsize(&w, &h);
    lua_pushnumber(L, w);
    lua_pushnumber(L, h);
    return 2;
  }
  if (spec == "title") {
    push_text(L, gfx::wintitle());
    return 1;
  }
  if (spec == "overlay") {
    // An empty overlay name is turned into nil, so a script can test for it directly; an empty
    // string would count as true in Lua.
    std::string o = gfx::winoverlay();
    if (o.empty())
      lua_pushnil(L);
    else
      push_text(L, o);
    return 1;
  }
  if (spec == "name") {
    push_text(L, gfx::winname());
    return 1;
  }
  if (spec == "top") {
    lua_pushboolean(L, gfx::wintop());
    return 1;
  }
  if (spec == "trsp") {
    lua_pushnumber(L, gfx::wintrsp());
    return 1;
  }
  if (spec == "display" || spec == "lay") {
    int32_t v[4] = {0, 0, 0, 0};
    // Without a current window neither getter is called, and the script receives four zeros.
    if (any) {
      if (spec == "display")
        gfx::windisp(&v[0], &v[1], &v[2], &v[3]);
      else
        gfx::winlay(&v[0], &v[1], &v[2], &v[3]);
    }
    for (int32_t x : v) lua_pushnumber(L, x);
    return 4;
  }
  if (spec == "focus") {
    lua_pushboolean(L, gfx::winfocus());
    return 1;
  }
  debug::r_log("'" + spec + "' is not a valid specification to get.");
  return 0;
}

int winspec(lua_State* L) {
  int n = lua_gettop(L);
  std::string spec = n >= 1 ? arg_text(L, 1) : "";
  // Catches a missing argument as well as nil, a boolean or a table, since arg_text turns these
  // into an empty string.
  if (spec.empty()) {
    debug::r_log("Please use a valid specification for winspec() call.");
    return 0;
  }
  // A single argument means read and any second one means write, even nil: winspec("title", nil)
  // goes on to the setter with an empty title.
  if (n == 1) return winspec_get(L, spec);
  if (spec == "wmode") {
    gfx::winmode(arg_text(L, 2));
  } else if (spec == "smode") {
    // With the mode alone, both scale values are 3. Further arguments are passed as given.
    if (n == 2)
      gfx::scrmode(arg_text(L, 2), 3, 3);
    else
      gfx::scrmode(arg_text(L, 2), arg_num(L, 3), arg_num(L, 4));
  } else if (spec == "screen") {
    gfx::scrsize(arg_int(L, 2), arg_int(L, 3));
  } else if (spec == "title") {
    gfx::wintitle(arg_text(L, 2));
  } else if (spec == "overlay") {
    gfx::winoverlay(arg_text(L, 2), uint8_t(arg_uint(L, 3)));
  } else if (spec == "top") {
    gfx::wintop(arg_flag(L, 2));
  } else if (spec == "trsp") {
    gfx::wintrsp(arg_int(L, 2), arg_flag(L, 3));
  } else if (spec == "lay") {
    gfx::winlay(arg_int(L, 2), arg_int(L, 3), arg_int(L, 4), arg_int(L, 5));
  } else if (spec == "focus") {
    gfx::winfocus(arg_flag(L, 2));
  } else if (spec == "on_close") {
    // The hook lives in a global whose name contains the window's name: for a window called main
    // it is ___winclose_main_foo. _lua_winclose rebuilds the same string to find it, so the two
    // spellings must change together.
    bool fn = set_hook(L, "___winclose_" + gfx::winname() + "_foo", 2);
    // Passing something other than a function clears the stored global and unregisters the
    // callback as well, so both sides stay in step.
    gfx::winonclose(fn ? _lua_winclose : nullptr);
  } else {
    debug::r_log("'" + spec + "' is not a valid specification to set.");
  }
  return 0;
}

}  // namespace

// Called with the name of the closing window. It looks up the global that winspec stored for that
// name and passes the name to the script function as its one argument.
void _lua_winclose(const std::string& name) {
  call_hook("___winclose_" + name + "_foo", [&](lua_State* L) {
    push_text(L, name);
    return 1;
  });
}

// Stores argument i as a global if it is a function and stores nil otherwise, which removes an
// earlier hook. Returns whether a function was stored, so the caller can register or drop its
// native callback. The index must be positive: the key is pushed before the value is copied, and a
// negative index would then point one slot off.
bool set_hook(lua_State* L, const std::string& global, int i) {
  bool fn = arg_function(L, i);
  lua_pushlstring(L, global.data(), global.size());
  if (fn)
    lua_pushvalue(L, i);
  else
    lua_pushnil(L);
  // The raw write goes past any metatable the script has put on its global table; call_hook reads
  // raw for the same reason. It also pops the key and the value, so the stack is back at its
  // earlier height.
  lua_rawset(L, LUA_GLOBALSINDEX);
  return fn;
}

// Finds a hook by its global name, lets push add the arguments and runs it protected. The callback
// given as push must return exactly the number of values it pushed, since that count tells
// lua_pcall where the function lies on the stack.
void call_hook(const std::string& global, const std::function<int(lua_State*)>& push) {
  lua_State* L = state();
  // Without a script state there is no hook to call, so an engine event arriving then is ignored.
  if (!L) return;
  callback_scope_t scope;
  lua_pushlstring(L, global.data(), global.size());
  lua_rawget(L, LUA_GLOBALSINDEX);
  // The script can reach this global and may have overwritten or removed it, so its type is
  // checked at each call. Whatever was read is popped to keep the stack level.
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    lua_pop(L, 1);
    return;
  }
  int nargs = push(L);
  // No results are kept, so success leaves nothing to pop. On failure the error value is left on
  // top for the lines below.
  if (lua_pcall(L, nargs, 0, 0) == 0) return;
  // Inside a script call (input pumped while a script's newwin runs) the
  // error or stop goes on to that call, which reports it once.
  if (in_lua()) lua_error(L);
  // Reached only when no script call is in progress, because lua_error does not return. There is
  // then no caller to pass the error to, so it is reported here.
  _report_top(L);
}

const luaL_Reg gfx_lib[] = {
    {"camera", api<camera>}, {"tcamera", api<tcamera>}, {"clip", api<clip>},       {"color", api<color>},
    {"pal", api<pal>},       {"palette", api<palette>}, {"rgb", api<rgb>},         {"hsv", api<hsv>},
    {"newsrf", api<newsrf>}, {"delsrf", api<delsrf>},   {"expsrf", api<expsrf>},   {"target", api<target>},
    {"srfname", api<srfname>}, {"srfsize", api<srfsize>}, {"srfmem", api<srfmem>}, {"srfshot", api<srfshot>},
    {nullptr, nullptr},
};

const luaL_Reg window_lib[] = {
    {"newwin", api<newwin>}, {"delwin", api<delwin>}, {"window", api<window>}, {"flip", api<flip>}, {"winspec", api<winspec>},
    {nullptr, nullptr},
};
// ==== end of palettes, surfaces and windows ==================================

// ==== Drawing primitives and sprites ========================================
// Thin bindings of drawing.h and sprite.h. Overloads are chosen by the number
// of arguments given (an explicit nil counts); colour indices keep the low 8
// bits of an integer, colour words and patterns the low 16.

namespace {

// Goes through arg_int, so the low bits are kept only for numbers within the signed 32-bit range:
// 300 gives 44 and -1 gives 255, but 4294967301 first becomes INT32_MIN and gives 0. arg_byte goes
// through arg_uint instead and gives 5 for that number.
uint8_t arg_u8(lua_State* L, int i) { return uint8_t(arg_int(L, i)); }
uint16_t arg_u16(lua_State* L, int i) { return uint16_t(arg_int(L, i)); }

int fillp(lua_State* L) {
  int n = lua_gettop(L);
  // A call without arguments resets to pattern 0 with the flag off. The flag is also off when only
  // a pattern is given.
  if (n == 0) gfx::fillp(0, false);
  else gfx::fillp(arg_u16(L, 1), n >= 2 && arg_flag(L, 2));
  return 0;
}
int cls(lua_State* L) {
  gfx::cls(lua_gettop(L) >= 1 ? arg_u8(L, 1) : 0);
  return 0;
}
// The four-corner primitives: x0, y0, x1, y1, then a colour word.
template <void (*plain)(int32_t, int32_t, int32_t, int32_t),
          void (*worded)(int32_t, int32_t, int32_t, int32_t, uint16_t)>
int corners(lua_State* L) {
  // The argument count chooses between two engine overloads. Without a colour word the plain one
  // is called, rather than passing a default such as 0, which would itself be a valid word.
  if (lua_gettop(L) >= 5) worded(arg_int(L, 1), arg_int(L, 2), arg_int(L, 3), arg_int(L, 4), arg_u16(L, 5));
  else plain(arg_int(L, 1), arg_int(L, 2), arg_int(L, 3), arg_int(L, 4));
  return 0;
}
// The same scheme as corners with the third value read as a double, so a fractional size is not
// cut to an integer.
template <void (*plain)(int32_t, int32_t, double), void (*worded)(int32_t, int32_t, double, uint16_t)>
int circle(lua_State* L) {
  if (lua_gettop(L) >= 4) worded(arg_int(L, 1), arg_int(L, 2), arg_num(L, 3), arg_u16(L, 4));
  else plain(arg_int(L, 1), arg_int(L, 2), arg_num(L, 3));
  return 0;
}
template <void (*plain)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t),
          void (*worded)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t)>
int triangle(lua_State* L) {
  if (lua_gettop(L) >= 7) {
    worded(arg_int(L, 1), arg_int(L, 2), arg_int(L, 3), arg_int(L, 4), arg_int(L, 5), arg_int(L, 6), arg_u16(L, 7));
  } else {
    plain(arg_int(L, 1), arg_int(L, 2), arg_int(L, 3), arg_int(L, 4), arg_int(L, 5), arg_int(L, 6));
  }
  return 0;
}
int pset(lua_State* L) {
  if (lua_gettop(L) >= 3) gfx::pset(arg_int(L, 1), arg_int(L, 2), arg_u16(L, 3));
  else gfx::pset(arg_int(L, 1), arg_int(L, 2));
  return 0;
}
int pget(lua_State* L) {
  lua_pushnumber(L, gfx::pget(arg_int(L, 1), arg_int(L, 2)));
  return 1;
}

// With an argument it selects the sheet and returns nothing. Without one it returns the name, or
// nil when that name is empty.
int spritesheet(lua_State* L) {
  if (lua_gettop(L) >= 1) {
    gfx::spritesheet(arg_text(L, 1));
    return 0;
  }
  std::string name = gfx::spritesheet();
  if (name.empty()) lua_pushnil(L);
  else push_text(L, name);
  return 1;
}
int sprgrid(lua_State* L) {
  // No arguments restore an 8 by 8 grid. Given sizes are read unsigned, so a negative one arrives
  // as a very large number.
  if (lua_gettop(L) == 0) gfx::sprgrid(8, 8);
  else gfx::sprgrid(arg_uint(L, 1), arg_uint(L, 2));
  return 0;
}
int palt(lua_State* L) {
  gfx::palt(arg_u8(L, 1), lua_gettop(L) >= 2 && arg_flag(L, 2));
  return 0;
}
int sfillp(lua_State* L) {
  if (lua_gettop(L) == 0) gfx::sfillp();
  else gfx::sfillp(arg_u8(L, 1), arg_u16(L, 2), arg_u16(L, 3));
  return 0;
}
// Up to three arguments use the short engine form. From four on the long form is used, and there a
// missing fifth argument reads 0. The two final flags are considered from six arguments up; a
// missing seventh is simply false.
int spr(lua_State* L) {
  int n = lua_gettop(L);
  if (n <= 3) {
    gfx::spr(arg_uint(L, 1), arg_int(L, 2), arg_int(L, 3));
  } else {
    gfx::spr(arg_uint(L, 1), arg_int(L, 2), arg_int(L, 3), arg_num(L, 4), arg_num(L, 5), n >= 6 && arg_flag(L, 6),
             n >= 6 && arg_flag(L, 7));
  }
  return 0;
}
int sspr(lua_State* L) {
  // All eight are read up front; reading past the last argument is allowed and gives 0. The final
  // pair is passed on only when more than six were given.
  int32_t a[8];
  for (int i = 0; i < 8; ++i) a[i] = arg_int(L, i + 1);
  if (lua_gettop(L) <= 6) gfx::sspr(a[0], a[1], a[2], a[3], a[4], a[5]);
  else gfx::sspr(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
  return 0;
}
// Trailing numbers after `first`: given ones as read, missing ones their
// default (an explicit nil is given and reads 0).
double arg_or(lua_State* L, int i, double missing) { return lua_gettop(L) >= i ? arg_num(L, i) : missing; }
// Draws with the optional sizes and scales at 1 when they are left out, so aspr(1, 10, 20, 0.25)
// passes 1 for all four. A ninth argument switches to the form with two more numbers, where a
// missing tenth reads 0.
int aspr(lua_State* L) {
  uint32_t n = arg_uint(L, 1);
  int32_t x = arg_int(L, 2), y = arg_int(L, 3);
  double angle = arg_num(L, 4), w = arg_or(L, 5, 1), h = arg_or(L, 6, 1);
  double sx = arg_or(L, 7, 1), sy = arg_or(L, 8, 1);
  if (lua_gettop(L) >= 9) gfx::aspr(n, x, y, angle, w, h, sx, sy, arg_num(L, 9), arg_num(L, 10));
  else gfx::aspr(n, x, y, angle, w, h, sx, sy);
  return 0;
}
int asspr(lua_State* L) {
  int32_t a[6];
  for (int i = 0; i < 6; ++i) a[i] = arg_int(L, i + 1);
  // The angle has no default of its own and reads 0 when missing, while the two scales fall back
  // to 1, since 0 would not mean unscaled.
  double angle = arg_num(L, 7), sx = arg_or(L, 8, 1), sy = arg_or(L, 9, 1);
  if (lua_gettop(L) >= 10) {
    gfx::asspr(a[0], a[1], a[2], a[3], a[4], a[5], angle, sx, sy, arg_num(L, 10), arg_num(L, 11));
  } else {
    gfx::asspr(a[0], a[1], a[2], a[3], a[4], a[5], angle, sx, sy);
  }
  return 0;
}
int sset(lua_State* L) {
  // The coordinates are read unsigned: -1 becomes 4294967295 rather than a small negative
  // position. The colour keeps its low byte.
  gfx::sset(arg_uint(L, 1), arg_uint(L, 2), arg_u8(L, 3));
  return 0;
}
int sget(lua_State* L) {
  lua_pushnumber(L, gfx::sget(arg_uint(L, 1), arg_uint(L, 2)));
  return 1;
}

}  // namespace

// Naming one gfx function twice in a row is intended: the two template parameters have different
// signatures, and each picks the matching overload, the first without and the second with a colour
// word.
const luaL_Reg draw_lib[] = {
    {"fillp", api<fillp>},
    {"cls", api<cls>},
    {"rectfill", api<corners<gfx::rectfill, gfx::rectfill>>},
    {"rect", api<corners<gfx::rect, gfx::rect>>},
    {"circfill", api<circle<gfx::circfill, gfx::circfill>>},
    {"circ", api<circle<gfx::circ, gfx::circ>>},
    {"trifill", api<triangle<gfx::trifill, gfx::trifill>>},
    {"tri", api<triangle<gfx::tri, gfx::tri>>},
    {"line", api<corners<gfx::line, gfx::line>>},
    {"pset", api<pset>},
    {"pget", api<pget>},
    {"spritesheet", api<spritesheet>},
    {"sprgrid", api<sprgrid>},
    {"palt", api<palt>},
    {"sfillp", api<sfillp>},
    {"spr", api<spr>},
    {"sspr", api<sspr>},
    {"aspr", api<aspr>},
    {"asspr", api<asspr>},
    {"sset", api<sset>},
    {"sget", api<sget>},
    {nullptr, nullptr},
};
// ==== end of drawing primitives and sprites =================================


namespace {
// Every API family, registered in one loop. Later families add a row here.
const luaL_Reg* const __families[] = {modules_lib, math_lib, time_lib, debug_lib, system_lib,
                                       files_lib, memory_lib, gfx_lib, window_lib, draw_lib};
}  // namespace

// Builds the global environment of a fresh state. The utilities must come first, because the
// sandbox text clears the global table and would remove any binding registered earlier. The order
// also lets names such as load, assert and require refer to the bindings once the standard
// functions are gone.
void llibs(lua_State* L) {
  _set_utilities(L);
  // Two names of one function (t and time, dt and delta) hold the same
  // function value, as the program can see with ==.
  std::vector<const luaL_Reg*> done;
  // Walks the families in order and keeps the rows already registered. The linear search is cheap
  // for tables of this size and finds the earliest row with the same function pointer.
  for (const luaL_Reg* family : __families) {
    for (const luaL_Reg* r = family; r->name; ++r) {
      const luaL_Reg* first = nullptr;
      for (const luaL_Reg* d : done) {
        if (d->func == r->func) {
          first = d;
          break;
        }
      }
      if (first) {
        // The earlier name is already a global at this point, so its value can be fetched and
        // stored again under the new name. A second lua_pushcfunction would create a separate
        // function value that does not compare equal.
        lua_getfield(L, LUA_GLOBALSINDEX, first->name);
      } else {
        lua_pushcfunction(L, r->func);
      }
      lua_setfield(L, LUA_GLOBALSINDEX, r->name);
      done.push_back(r);
    }
  }
}

// The order in here matters. The sandbox text copies what it needs into locals and into its keep
// table, then empties the globals, so the gsub replacement, the saved traceback and is_table all
// have to be in place before it runs, and IN_EXPORT has to be set after it.
void _set_utilities(lua_State* L) {
  // Opens the full standard set, string, table, debug and bit included, because the sandbox picks
  // the functions it keeps from those tables.
  luaL_openlibs(L);
  // Replaced in the string table itself, so sbs and the method form of
  // strings both get the bounded one.
  lua_getfield(L, LUA_GLOBALSINDEX, "string");
  lua_getfield(L, -1, "gsub");
  // Takes the original gsub off the stack as the closure's single upvalue, where bounded_gsub
  // finds it. The string table is then just below the new function, as the next line needs.
  lua_pushcclosure(L, bounded_gsub, 1);
  lua_setfield(L, -2, "gsub");
  lua_pop(L, 1);
  // The message handler's own traceback function, out of the program's reach.
  lua_getfield(L, LUA_GLOBALSINDEX, "debug");
  lua_getfield(L, -1, "traceback");
  // Stored in the registry, which scripts cannot index, so redefining the global traceback does
  // not affect this copy.
  lua_setfield(L, LUA_REGISTRYINDEX, traceback_key);
  lua_pop(L, 1);
  lua_pushcfunction(L, _is_table);
  // This global is short-lived: the first line of the sandbox text takes it into a local, and the
  // clearing loop then removes it, since it is not in the keep table.
  lua_setfield(L, LUA_GLOBALSINDEX, "is_table");
  run_text(L, sandbox, "sandbox");
  run_text(L, "IN_EXPORT = true", "IN_EXPORT = true");
}

// Also answers false when called without an argument, because the type of an empty position is
// LUA_TNONE and not a table.
int _is_table(lua_State* L) {
  lua_pushboolean(L, lua_type(L, 1) == LUA_TTABLE);
  return 1;
}

// --- argument readers -------------------------------------------------------

bool arg_given(lua_State* L, int i) { return i <= lua_gettop(L); }

// Reads strings and numbers as text. A missing argument, nil, a boolean or a table all give an
// empty string, so callers cannot tell these from an empty string that was really passed; those
// that need to know ask arg_given or lua_type first.
std::string arg_text(lua_State* L, int i) {
  int t = lua_type(L, i);
  if (t == LUA_TSTRING) return lua_tostring(L, i);  // up to the first zero byte
  if (t == LUA_TNUMBER) {
    // Converted on a copy: converting in place would turn the argument itself
    // into a string for every later reader.
    lua_pushvalue(L, i);
    std::string out = lua_tostring(L, -1);
    lua_pop(L, 1);
    return out;
  }
  return "";
}

// Numeric strings are converted, so "12" reads as 12. Anything that is not a number, a missing
// argument included, reads as 0, and the bindings rely on this for arguments left out.
double arg_num(lua_State* L, int i) { return lua_tonumber(L, i); }

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. The range check comes after the cut, which
// lets 2147483647.5 through as 2147483647, while 3000000000 gives INT32_MIN. The check is needed
// because converting an out-of-range double to an integer is undefined in C++.
int32_t to_int(double d) {
  double v = std::trunc(d);
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) return INT32_MIN;  // NaN fails too
  return int32_t(v);
}

// Keeps the low 32 bits of the whole part instead of saturating: -1 gives 4294967295, 4294967301
// gives 5 and 1e20 gives 0. Use it where bits matter, as for colours, addresses and seeds, and
// to_int where the sign and size matter.
uint32_t to_uint(double d) {
  double v = std::trunc(d);
  // Outside the 64-bit range (and NaN) there are no low bits to keep.
  if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
  // The signed 64-bit step is what makes negative numbers work. Casting a negative double straight
  // to an unsigned type is undefined, whereas integer to unsigned conversion wraps in a defined
  // way.
  return uint32_t(uint64_t(int64_t(v)));
}

int32_t arg_int(lua_State* L, int i) { return to_int(arg_num(L, i)); }
uint32_t arg_uint(lua_State* L, int i) { return to_uint(arg_num(L, i)); }
// Lua truth applies: only nil, false and a missing argument are false, so 0 and an empty string
// both count as true.
bool arg_flag(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
bool arg_function(lua_State* L, int i) { return lua_type(L, i) == LUA_TFUNCTION; }
bool arg_table(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }

// Makes a printable form of any argument without calling into the script: no __tostring metamethod
// is run, and a table simply gives [table].
std::string _string_or_type(lua_State* L, int i) {
  int t = lua_type(L, i);
  switch (t) {
    // An absent argument and an explicit nil are different types to the C API but print the same
    // here.
    case LUA_TNONE:
    case LUA_TNIL:
      return "[nil]";
    case LUA_TBOOLEAN:
      return lua_toboolean(L, i) ? "true" : "false";
    case LUA_TNUMBER:
    case LUA_TSTRING:
      return arg_text(L, i);
    default:
      return std::string("[") + lua_typename(L, t) + "]";
  }
}

// Passes the length explicitly, so text with zero bytes reaches the script uncut, which strings
// read from files depend on.
void push_text(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }

}  // namespace pimlo::lua

// ===== Files, memory chunks, byte access and banks =========================
// Thin bindings over file.h, memory.h and bank.h. Forms are chosen by the
// number of arguments (an explicit nil counts as given), except where a row
// chooses by type: bset/bget by a string first argument, newbnk by a string
// second argument, memsbs by a table third argument.

namespace pimlo::lua {

namespace {

// File contents travel whole: a game's save data may hold zero bytes, and
// cutting them at the first one would lose data behind a successful write.
// Numbers are written as their text, like any other text argument.
std::string arg_bytes(lua_State* L, int i) {
  if (lua_type(L, i) == LUA_TSTRING) {
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    // Built from pointer and length; without the length the copy would end at the first zero byte.
    return std::string(s, n);
  }
  return arg_text(L, i);
}

// A read that gave nothing (missing, unreadable or empty) is nil.
int push_content(lua_State* L, const std::string& content) {
  if (content.empty()) {
    lua_pushnil(L);
  } else {
    push_text(L, content);
  }
  return 1;
}

// --- files ----------------------------------------------------------------

int _file(lua_State* L) {
  // Two arguments write and return nothing, one argument reads. An explicit nil as the second
  // still selects the write form, with empty content.
  if (lua_gettop(L) >= 2) {
    file::file(arg_text(L, 1), arg_bytes(L, 2));
    return 0;
  }
  return push_content(L, file::prjfile(arg_text(L, 1)));
}
int _encfile(lua_State* L) {
  if (lua_gettop(L) >= 2) {
    file::encfile(arg_text(L, 1), arg_bytes(L, 2));
    return 0;
  }
  return push_content(L, file::encprjfile(arg_text(L, 1)));
}
int _cd(lua_State* L) {
  // Returns text in both forms, so a script that changes the folder also gets the engine's answer
  // from the same call.
  push_text(L, lua_gettop(L) == 0 ? file::cd() : file::cd(arg_text(L, 1)));
  return 1;
}
int _ls(lua_State* L) {
  int n = lua_gettop(L);
  std::vector<std::string> names = n == 0 ? file::ls() : file::ls(arg_text(L, 1), n >= 2 && arg_flag(L, 2));
  // Reserves the array part in one go; the cap keeps the count within the int that the Lua call
  // takes. The loop then fills positions from 1, as Lua lists expect, in the order the engine
  // returned.
  lua_createtable(L, int(std::min<size_t>(names.size(), INT32_MAX)), 0);
  for (size_t i = 0; i < names.size(); ++i) {
    push_text(L, names[i]);
    lua_rawseti(L, -2, int(i + 1));
  }
  return 1;
}
int _mkdir(lua_State* L) {
  file::mkdir(arg_text(L, 1), false);
  return 0;
}
int _rm(lua_State* L) {
  file::rm(arg_text(L, 1));
  return 0;
}
int _isfile(lua_State* L) {
  lua_pushboolean(L, file::isfile(arg_text(L, 1)));
  return 1;
}
int _isfolder(lua_State* L) {
  lua_pushboolean(L, file::isfolder(arg_text(L, 1)));
  return 1;
}
int _namefind(lua_State* L) {
  // The defaults are no extension and three digits. They hold only for arguments left out: a nil
  // given for the digits reads 0.
  std::string extension = arg_given(L, 2) ? arg_text(L, 2) : "";
  int32_t digits = arg_given(L, 3) ? arg_int(L, 3) : 3;
  push_text(L, file::namefind(arg_text(L, 1), extension, digits));
  return 1;
}
int _folder(lua_State*) {
  file::folder();
  return 0;
}
int _desktop_path(lua_State* L) {
  push_text(L, file::desktop_path());
  return 1;
}
int _pref_path(lua_State* L) {
  push_text(L, file::pref_path());
  return 1;
}

// --- memory ---------------------------------------------------------------

// Values keep their low bits: -1 pokes 0xFF, 300 pokes 44.
uint8_t arg_byte(lua_State* L, int i) { return uint8_t(arg_uint(L, i)); }

int _newchk(lua_State* L) {
  lua_pushboolean(L, memory::newchk(arg_uint(L, 1), arg_text(L, 2)));
  return 1;
}
int _delchk(lua_State* L) {
  memory::delchk(arg_text(L, 1));
  return 0;
}
int _modchk(lua_State* L) {
  lua_pushboolean(L, memory::modchk(arg_uint(L, 1)));
  return 1;
}
int _chunk(lua_State* L) {
  memory::chunk(arg_text(L, 1));
  return 0;
}
// Returns four values: the text from the engine, then size, used and free. The text is pushed
// first, by the same call that fills the three numbers, so they are set before they are pushed.
int _chkinfo(lua_State* L) {
  int32_t size = 0, used = 0, free = 0;
  push_text(L, memory::chkinfo(&size, &used, &free));
  lua_pushnumber(L, size);
  lua_pushnumber(L, used);
  lua_pushnumber(L, free);
  return 4;
}
int _wipe(lua_State* L) {
  // A missing fill value means 0; a given one keeps its low byte.
  memory::wipe(arg_given(L, 1) ? arg_byte(L, 1) : 0);
  return 0;
}
int _write(lua_State* L) {
  // The text comes from arg_text, so it ends at the first zero byte, unlike the file bindings,
  // which use arg_bytes. A missing third argument reads as false.
  memory::write(arg_uint(L, 1), arg_text(L, 2), arg_flag(L, 3));
  return 0;
}
int _read(lua_State* L) {
  push_text(L, memory::read(arg_uint(L, 1), arg_uint(L, 2), arg_flag(L, 3)));
  return 1;
}
int _transfer(lua_State* L) {
  memory::transfer(arg_uint(L, 1), arg_text(L, 2), arg_uint(L, 3), arg_uint(L, 4));
  return 0;
}
int _memcpy(lua_State* L) {
  memory::memcpy(arg_uint(L, 1), arg_uint(L, 2), arg_uint(L, 3));
  return 0;
}
int _memset(lua_State* L) {
  memory::memset(arg_uint(L, 1), arg_uint(L, 2), arg_byte(L, 3));
  return 0;
}
// Substitutes bytes in a range. With two numbers it passes a single pair; with a table, each key
// is a byte to replace and its value the replacement. The table is flattened into two parallel
// arrays before the engine is called.
int _memsbs(lua_State* L) {
  uint32_t addr = arg_uint(L, 1), len = arg_uint(L, 2);
  if (!arg_table(L, 3)) {
    memory::memsbs(addr, len, arg_byte(L, 3), arg_byte(L, 4));
    return 0;
  }
  // Pairs in the table's order; the first key giving a byte wins, so at most
  // 256 pairs reach the engine whatever the map's size.
  uint8_t from[256], to[256];
  bool seen[256] = {};
  uint32_t n = 0;
  lua_pushnil(L);
  while (lua_next(L, 3)) {
    // lua_tonumber reads a string key without converting it in place, which
    // would break the walk.
    uint8_t f = uint8_t(to_uint(lua_tonumber(L, -2)));
    // Distinct keys can fall on the same byte: with keys 1 and 257 both read as 1, only the one
    // visited first is kept. Since n grows only for a byte not seen before, it cannot pass 256,
    // which is the size of both arrays.
    if (!seen[f]) {
      seen[f] = true;
      from[n] = f;
      to[n] = uint8_t(to_uint(lua_tonumber(L, -1)));
      ++n;
    }
    lua_pop(L, 1);
  }
  // The count goes along because only the first n entries of the arrays have been set. An empty
  // table arrives here with n at 0.
  memory::memsbs(addr, len, from, to, n);
  return 0;
}
int _peek(lua_State* L) {
  lua_pushnumber(L, memory::peek(arg_uint(L, 1)));
  return 1;
}
int _peek2(lua_State* L) {
  lua_pushnumber(L, memory::peek2(arg_uint(L, 1)));
  return 1;
}
int _peek4(lua_State* L) {
  lua_pushnumber(L, memory::peek4(arg_uint(L, 1)));
  return 1;
}
int _poke(lua_State* L) {
  memory::poke(arg_uint(L, 1), arg_byte(L, 2));
  return 0;
}
int _poke2(lua_State* L) {
  // Keeps the low 16 bits, so 65537 is passed as 1 and -1 as 65535.
  memory::poke2(arg_uint(L, 1), uint16_t(arg_uint(L, 2)));
  return 0;
}
int _poke4(lua_State* L) {
  memory::poke4(arg_uint(L, 1), arg_uint(L, 2));
  return 0;
}

// --- banks ----------------------------------------------------------------

int _newbnk(lua_State* L) {
  int n = lua_gettop(L);
  std::string name = arg_text(L, 1);
  bool made;
  if (n <= 2) {
    made = bank::newbnk(name, arg_text(L, 2), -1);
  } else if (n == 3 && lua_type(L, 2) == LUA_TSTRING) {
    made = bank::newbnk(name, arg_text(L, 2), arg_int(L, 3));
  } else {
    uint32_t depth = n >= 4 ? arg_uint(L, 4) : 1;
    made = bank::newbnk(name, arg_uint(L, 2), arg_uint(L, 3), depth, n >= 5 ? arg_int(L, 5) : -1);
  }
  lua_pushboolean(L, made);
  return 1;
}
int _delbnk(lua_State* L) {
  if (lua_gettop(L) == 0) {
    bank::delbnk();
  } else {
    bank::delbnk(arg_text(L, 1));
  }
  return 0;
}
int _expbnk(lua_State* L) {
  push_text(L, lua_gettop(L) == 0 ? bank::expbnk() : bank::expbnk(arg_text(L, 1)));
  return 1;
}
int _bank(lua_State* L) {
  // Without arguments it returns the current name; with one it selects a bank and returns nothing.
  if (lua_gettop(L) == 0) {
    push_text(L, bank::bank());
    return 1;
  }
  bank::bank(arg_text(L, 1));
  return 0;
}
int _bnksize(lua_State* L) {
  uint32_t w = 0, h = 0, depth = 0;
  bank::bnksize(&w, &h, &depth);
  lua_pushnumber(L, w);
  lua_pushnumber(L, h);
  lua_pushnumber(L, depth);
  return 3;
}
// The named forms take a script string only: a number is a coordinate.
int _bset(lua_State* L) {
  // A leading string shifts the remaining arguments by one place, so the optional index is the
  // fifth here and the fourth in the unnamed form. It is -1 when left out, while an explicit nil
  // reads as index 0.
  if (lua_type(L, 1) == LUA_TSTRING) {
    int32_t index = arg_given(L, 5) ? arg_int(L, 5) : -1;
    bank::bset(arg_text(L, 1), arg_uint(L, 2), arg_uint(L, 3), arg_uint(L, 4), index);
  } else {
    int32_t index = arg_given(L, 4) ? arg_int(L, 4) : -1;
    bank::bset(arg_uint(L, 1), arg_uint(L, 2), arg_uint(L, 3), index);
  }
  return 0;
}
// Mirrors _bset with one argument fewer: the optional index is fourth after a name and third
// without one.
int _bget(lua_State* L) {
  uint32_t v;
  if (lua_type(L, 1) == LUA_TSTRING) {
    int32_t index = arg_given(L, 4) ? arg_int(L, 4) : -1;
    v = bank::bget(arg_text(L, 1), arg_uint(L, 2), arg_uint(L, 3), index);
  } else {
    int32_t index = arg_given(L, 3) ? arg_int(L, 3) : -1;
    v = bank::bget(arg_uint(L, 1), arg_uint(L, 2), index);
  }
  // Only a whole 4-byte cell reaches 2^31: it reads signed, so 0xFFFFFFFF is
  // -1; bytes and 2-byte cells stay as they are.
  lua_pushnumber(L, int32_t(v));
  return 1;
}

}  // namespace

// Scripts see these functions without the leading underscore that the C++ names carry. Both this
// table and memory_lib are listed in __families, which is what makes llibs register them.
const luaL_Reg files_lib[] = {
    {"file", api<_file>}, {"encfile", api<_encfile>}, {"cd", api<_cd>}, {"ls", api<_ls>}, {"mkdir", api<_mkdir>},
    {"rm", api<_rm>}, {"isfile", api<_isfile>}, {"isfolder", api<_isfolder>}, {"namefind", api<_namefind>},
    {"folder", api<_folder>}, {"desktop_path", api<_desktop_path>}, {"pref_path", api<_pref_path>},
    {nullptr, nullptr},
};

const luaL_Reg memory_lib[] = {
    // chunks and bytes
    {"newchk", api<_newchk>}, {"delchk", api<_delchk>}, {"modchk", api<_modchk>}, {"chunk", api<_chunk>},
    {"chkinfo", api<_chkinfo>}, {"wipe", api<_wipe>}, {"write", api<_write>}, {"read", api<_read>},
    {"transfer", api<_transfer>}, {"memcpy", api<_memcpy>}, {"memset", api<_memset>}, {"memsbs", api<_memsbs>},
    {"peek", api<_peek>}, {"peek2", api<_peek2>}, {"peek4", api<_peek4>}, {"poke", api<_poke>},
    {"poke2", api<_poke2>}, {"poke4", api<_poke4>},
    // banks
    {"newbnk", api<_newbnk>}, {"delbnk", api<_delbnk>}, {"expbnk", api<_expbnk>}, {"bank", api<_bank>},
    {"bnksize", api<_bnksize>}, {"bset", api<_bset>}, {"bget", api<_bget>},
    {nullptr, nullptr},
};

}  // namespace pimlo::lua
