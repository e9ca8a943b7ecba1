// The script environment: standard libraries trimmed by the sandbox, the list
// helpers, the argument readers, the push helpers, the engine-to-script hooks
// and the registration loop. The bindings live in lua_api_<family>.cpp, one
// luaL_Reg table per family; llibs registers every table in one loop.
// Called by lua.cpp for every fresh state.
#include "pimlo/lua/lua_lib.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "pimlo/base/debug.h"
#include "pimlo/base/guard.h"
#include "pimlo/base/math.h"
#include "pimlo/lua/lua.h"

namespace pimlo::lua {

namespace {

// The helpers' chunk name: their frames read as the engine's own functions'
// ("[C]") in a game's own tracebacks. A game can give a chunk this name too
// (a packed file named "=[C]"), so the helpers are known by identity instead:
// every helper function, the script's error among them, is a key of the
// helper set, kept in the registry under helper_key. The iterators that all
// makes, new at every call, hold the set itself as an upvalue instead, which
// costs nothing per call: no function a game can make holds it.
constexpr const char helper_chunk[] = "=[C]";
char helper_key;

// Trims the global table down to the kept functions (most under short names)
// and defines the list helpers. Every helper uses private references, so a
// program that redefines a global cannot change how the helpers behave.
// The chunk gets five arguments: the engine's bound on replacements, the
// frame counter, the script's error, the helper set (below) and the
// script's traceback.
//
// The helpers are the engine's code, not the game's: an error they raise
// names the helper and the game's line that called it, as a library
// function's error does ("bad argument #1 to 'add' ..."), and tracebacks
// leave their frames out with those of the engine's other functions. So no
// error may come from inside the chunk with a position of its own: arguments
// are checked before a library function is called, and gsub and format are
// tail-called; the helpers raise with the script's error, whose level gives
// no position when it names a helper's frame (script_error), and the error
// report (_error_handler, lua.cpp) drops a position the script engine gave in a helper's frame (a bad
// argument to a library function whose caller's frame is a helper's), or
// names the game's line instead (its own stack overflow).
// Types are tested with type, which the JIT compiles, so add and del stay as
// fast as the library calls they make.
constexpr const char sandbox[] = R"lua(local is_table, bounded, frames, error, helpers, traceback = is_table, ...
local byte, insert, remove, gsub, find = string.byte, table.insert, table.remove, string.gsub, string.find
local ipairs, pairs, type, tonumber = ipairs, pairs, type, tonumber
local format, getmetatable, rawget = string.format, debug.getmetatable, rawget
local select, tostring, setmetatable, unpack = select, tostring, setmetatable, unpack
-- A replacement that calls back into the script counts as one level of
-- nesting per call. A table with a metatable may too (its __index): it is
-- looked up by a helper of the sandbox's (the set is its upvalue), so that
-- the lookup runs as script code and an error in __index keeps its frame.
-- gsub is tail-called: its own errors (pattern, argument, replacement
-- value) are then raised at the game's line, under the name the game
-- called it by.
local function sbs(s, p, r, n)
  local t = type(r)
  if t == "table" and getmetatable(r) ~= nil then
    local map = r
    r = function(c)
      if false then return helpers end  -- never run: makes the set an upvalue
      return map[c]
    end
    t = "function"
  end
  if t == "function" then r = bounded(r) end
  return gsub(s, p, r, n)
end
string.gsub = sbs
-- format calls a table's __tostring from inside the library, and an error
-- there would unwind that function's frame with the library's before it
-- could be reported. Such a table goes to format behind a stand-in whose
-- __tostring runs the table's as script code, through bounded, as sbs's
-- replacements run: its frames stay for the report. Only the values of "%s"
-- conversions are stood in for ("%p" gives the value's own address), and
-- format is tail-called as gsub is.
local function has_tostring(v)
  local m = getmetatable(v)
  return m ~= nil and rawget(m, "__tostring") ~= nil
end
local function standin(v)
  local function text()
    if false then return helpers end  -- never run: makes the set an upvalue
    return tostring(v)  -- a tail call of v's __tostring: script code calls it
  end
  return setmetatable({}, {__tostring = bounded(text)})
end
local function standins(f, n, ...)
  local args = {...}
  local k, i = 0, 1
  while true do
    local p = find(f, "%", i, true)
    if p == nil then break end
    if byte(f, p + 1) == 37 then  -- "%%"
      i = p + 2
    else
      local q = find(f, "[^-+ #0-9.]", p + 1)  -- past flags, width and precision
      if q == nil then break end
      k = k + 1
      local v = args[k]
      if byte(f, q) == 115 and type(v) == "table" and has_tostring(v) then args[k] = standin(v) end
      i = q + 1
    end
  end
  return unpack(args, 1, n)
end
local function fmt(f, ...)
  if type(f) == "string" then
    local n = select("#", ...)
    for i = 1, n do
      local v = select(i, ...)
      if type(v) == "table" and has_tostring(v) then return format(f, standins(f, n, ...)) end
    end
  end
  return format(f, ...)
end
local keep = {
  _G = _G, ipairs = ipairs, pairs = pairs, type = type, unpack = unpack, error = error,
  getfenv = getfenv, setfenv = setfenv, getmetatable = getmetatable, setmetatable = setmetatable,
  rawset = rawset, rawget = rawget, traceback = traceback, deli = table.remove,
  chr = string.char, sub = string.sub, tostr = tostring, tonum = tonumber, find = string.find,
  match = string.match, sbs = sbs, format = fmt,
  bnot = bit.bnot, band = bit.band, bor = bit.bor, bxor = bit.bxor,
  shl = bit.lshift, shr = bit.arshift, lshr = bit.rshift, rotl = bit.rol, rotr = bit.ror,
  add = table.insert,
}
local g = _G
for k in pairs(g) do g[k] = nil end
for k, v in pairs(keep) do g[k] = v end
-- Raised at the line that called the helper calling this.
local function bad(n, name, want, v)
  error(format("bad argument #%d to '%s' (%s expected, got %s)", n, name, want, type(v)), 3)
end
function add(l, v, p)
  if type(l) ~= "table" then bad(1, "add", "table", l) end
  if p then
    if tonumber(p) == nil then bad(3, "add", "number", p) end
    insert(l, p, v)
  else
    insert(l, v)
  end
end
function del(l, v)
  if type(l) ~= "table" then bad(1, "del", "table", l) end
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
  local function step()
    if false then return helpers end  -- never run: makes the set an upvalue (below)
    local v = l[i]
    if v == last or (v ~= v and last ~= last) then
      i = i + 1
      v = l[i]
    end
    last = v
    return v
  end
  return step
end
g.all = all
-- What a call accepts: a function, or a value whose metatable has a __call
-- function (looked up raw, as the call itself does).
local function callable(f)
  if type(f) == "function" then return true end
  local m = getmetatable(f)
  return m ~= nil and type(rawget(m, "__call")) == "function"
end
-- Recursion through foreach ends at a bound of nested calls, in a "stack
-- overflow" error at the game's line that called it, or with no position
-- when foreach was tail-called (the frame below it is then another
-- foreach's). The script engine's own overflow, at some 65,000 stack slots,
-- falls wherever the last call or compiled code's stack check lands. The
-- bound leaves some 60 slots a level for the game's frames; larger frames
-- still reach that overflow first, which the report places at the game's
-- innermost line (lua.cpp, _error_handler).
-- The count runs high only after another error unwound through foreach; at
-- the bound the calls on the stack are counted before anything is raised.
local depth, deepest = 0, 1000
local function foreach(l, f)
  if type(l) ~= "table" then error("Wrong value type, foreach() expects a table.", 2) end
  local ok = callable(f)
  if depth >= deepest then
    depth = frames(foreach) - 1
    if depth >= deepest then
      depth = 0  -- no script catches an error: every call now running ends
      error("stack overflow", 2)
    end
  end
  depth = depth + 1
  -- The walk of all's iterator, written out: making an iterator at every
  -- call would cost more than the rest of the call. The first step has
  -- returned nothing yet (last is nil).
  local i, last, v = 1, nil, l[1]
  if v == nil then
    i = 2
    v = l[2]
  end
  while v ~= nil do
    last = v
    if not ok then bad(2, "foreach", "function", f) end
    f(v)
    v = l[i]
    if v == last or (v ~= v and last ~= last) then
      i = i + 1
      v = l[i]
    end
  end
  depth = depth - 1
end
g.foreach = foreach
function ord(s, p)
  return byte(s, p)
end
for _, f in ipairs({error, sbs, fmt, bad, add, del, all, callable, foreach, ord}) do helpers[f] = true end
)lua";

// string.gsub with a function or table replacement calls back into the
// script, which may call gsub again: the C stack grows with every level and
// the script engine never stops it. The sandbox hands gsub this stand-in
// instead (the replacement is its upvalue), which counts each call as one
// level of nesting, so the recursion ends with one "C stack overflow" report
// like nested protected calls do. The replacement is a function (sbs makes
// one of a table with a metatable), given every capture as gsub would, and
// runs through _call_back, so that an error in it is reported with its own
// frames.
int counted_replacement(lua_State* L) {
  if (!_enter_nested()) {
    debug::r_log("C stack overflow");
    return 0;
  }
  on_exit_t leave(_leave_nested);
  int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  _call_back(L, n);
  return 1;
}

// The sandbox's `bounded`: the counting stand-in of replacement 1.
int bounded(lua_State* L) {
  lua_settop(L, 1);
  lua_pushcclosure(L, api<counted_replacement>, 1);
  return 1;
}

// The sandbox's `frames`: how many frames on the stack run function 1, its
// caller's included.
int frames(lua_State* L) {
  int n = 0;
  lua_Debug ar;
  for (int level = 1; lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "f", &ar);
    if (lua_rawequal(L, -1, 1)) ++n;
    lua_pop(L, 1);
  }
  lua_pushinteger(L, n);
  return 1;
}

// The sandbox's `script_error`, the script's error(message [, level]): the
// library's, except that a level naming a frame of the helpers (foreach's,
// for error(m, 2) in foreach's function) gives no position, as a library
// function's frame does. The level is read whole: one past the stack (2^32
// + 2 among them) gives no position, where a cast to int would wrap it
// round to a small level.
int script_error(lua_State* L) {
  lua_Number n = luaL_optnumber(L, 2, 1);
  int level = n >= 1 && n <= INT_MAX ? int(n) : 0;
  lua_settop(L, 1);
  if (lua_isstring(L, 1) && level > 0) {
    // Levels count on through require and the calls back into scripts to
    // the code that called them, as the script sees one stack.
    lua_Debug ar;
    lua_State* at = frames_t(L, 0).get(level, &ar);
    if (at && lua_getinfo(at, "Sl", &ar) && ar.currentline > 0 && !_helper_frame(at, &ar, L)) {
      lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
    } else {
      lua_pushliteral(L, "");
    }
    lua_insert(L, 1);
    lua_concat(L, 2);
  }
  return lua_error(L);
}

// The sandbox's `traceback`, the script's traceback([message [, level]]):
// the library's text, over the frames of every script call running
// (frames_t), so that it goes on through require, a call back into scripts
// and an input hook to the code that called them, as one stack would. A
// library function that no caller names reads "[C]" where the library's
// own would give its internal number. With a thread first, that thread's
// stack alone, as the library gives it.
int traceback(lua_State* L) {
  const int arg = lua_type(L, 1) == LUA_TTHREAD ? 1 : 0;
  const char* message = lua_tostring(L, arg + 1);
  if (!message && lua_gettop(L) > arg) {
    lua_settop(L, arg + 1);  // a message that is no text comes back as it is
    return 1;
  }
  lua_State* of = arg ? lua_tothread(L, 1) : L;
  const int level = luaL_optint(L, arg + 2, of == L ? 1 : 0);
  if (of != L) {
    luaL_traceback(L, of, message, level);
    return 1;
  }
  std::string out = message ? std::string(message) + "\n" : "";
  out += "stack traceback:";
  lua_checkstack(L, 2);
  const frames_t frames(L, 0);
  // Levels are counted wide: the walk steps past the level it is given,
  // which may be the largest int.
  auto has = [&frames](int64_t at) { return at >= 0 && at < frames.size(); };
  lua_Debug ar;
  // The library's walk, levels counted from the innermost frame: the frames
  // up to level 11 and, past the 22nd, a "..." and the outermost ten.
  bool first_part = true;
  for (int64_t at = level; has(at++);) {
    if (at > 12 && first_part) {
      if (!has(at + 10)) {
        --at;
      } else {
        out += "\n\t...";
        while (has(at + 10)) ++at;
      }
      first_part = false;
      continue;
    }
    lua_State* thread = frames.get(int(at - 1), &ar);
    lua_getinfo(thread, "Snl", &ar);
    out += std::string("\n\t") + ar.short_src + ":";
    if (ar.currentline > 0) out += std::to_string(ar.currentline) + ":";
    if (*ar.namewhat) {
      out += std::string(" in function '") + ar.name + "'";
    } else if (*ar.what == 'm') {
      out += " in main chunk";
    } else if (*ar.what == 'C') {
      lua_checkstack(thread, 1);
      lua_getinfo(thread, "f", &ar);
      lua_xmove(thread, L, 1);
      lua_pushfstring(L, " at %p", lua_topointer(L, -1));
      out += lua_tostring(L, -1);
      lua_pop(L, 2);
    } else {
      out += std::string(" in function <") + ar.short_src + ":" + std::to_string(ar.linedefined) + ">";
    }
  }
  push_text(L, out);
  return 1;
}

// Pushes a new helper set, the helper functions as its keys, also kept in
// the registry.
void push_helper_set(lua_State* L) {
  lua_newtable(L);
  lua_pushlightuserdata(L, &helper_key);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// A chunk of the environment's own text, run like any script text, given
// the `nargs` values on top of the stack as its arguments.
void run_text(lua_State* L, const char* text, const char* name, int nargs = 0) {
  if (luaL_loadbuffer(L, text, std::char_traits<char>::length(text), name) != 0) {
    lua_insert(L, -(nargs + 1));  // the message below the arguments, which go
    lua_pop(L, nargs);
    _report_top(L);
    return;
  }
  lua_insert(L, -(nargs + 1));
  _pcall(L, nargs, 0);
}

// Every API family, registered in one loop. Later families add a row here,
// one family a line.
const luaL_Reg* const __families[] = {
    math_lib,
    time_lib,
    debug_lib,
    system_lib,
    files_lib,
    memory_lib,
    bank_lib,
    gfx_lib,
    window_lib,
    shader_lib,
    gif_lib,
    draw_lib,
    audio_lib,
    text_lib,
    input_lib,
    steam_lib,
    manual_lib,
    export_lib,
};

}  // namespace

std::vector<const luaL_Reg*> api_families() { return {std::begin(__families), std::end(__families)}; }

void llibs(lua_State* L) {
  _set_utilities(L);
  // Two names of one function (t and time, dt and delta) hold the same
  // function value, as the program can see with ==.
  std::vector<const luaL_Reg*> done;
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
        lua_getfield(L, LUA_GLOBALSINDEX, first->name);
      } else {
        lua_pushcfunction(L, r->func);
      }
      lua_setfield(L, LUA_GLOBALSINDEX, r->name);
      done.push_back(r);
    }
  }
}

void _set_utilities(lua_State* L) {
  luaL_openlibs(L);
  lua_pushcfunction(L, _is_table);
  lua_setfield(L, LUA_GLOBALSINDEX, "is_table");
  for (lua_CFunction f : {bounded, frames, script_error}) lua_pushcfunction(L, f);
  push_helper_set(L);
  lua_pushcfunction(L, traceback);
  run_text(L, sandbox, helper_chunk, 5);
  run_text(L, "IN_EXPORT = true", "IN_EXPORT = true");
}

int _is_table(lua_State* L) {
  lua_pushboolean(L, lua_type(L, 1) == LUA_TTABLE);
  return 1;
}

bool _helper_frame(lua_State* L, lua_Debug* ar, lua_State* work) {
  lua_getinfo(L, "f", ar);
  if (work && work != L) {
    lua_xmove(L, work, 1);
    L = work;
  }
  lua_pushlightuserdata(L, &helper_key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  bool helper = false;
  if (lua_type(L, -1) == LUA_TTABLE) {
    lua_pushvalue(L, -2);
    lua_rawget(L, -2);
    helper = lua_toboolean(L, -1);
    lua_pop(L, 1);
    // An iterator of all: the set among its upvalues.
    for (int n = 1; !helper && !lua_iscfunction(L, -2) && lua_getupvalue(L, -2, n); ++n) {
      helper = lua_rawequal(L, -1, -2);
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 2);
  return helper;
}

// --- argument readers -------------------------------------------------------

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

std::string arg_bytes(lua_State* L, int i) {
  if (lua_type(L, i) == LUA_TSTRING) {
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    return std::string(s, n);
  }
  return arg_text(L, i);
}

std::string _string_or_type(lua_State* L, int i) {
  int t = lua_type(L, i);
  switch (t) {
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

void push_text(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }

std::u16string utf_conv(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0, len = 0; i < text.size(); i += len) {
    uint32_t cp = 0;
    if ((len = utf8_next(s, text.size(), i, &cp)) == 0) {
      debug::r_log("Text is not valid UTF-8 (byte " + std::to_string(i + 1) + ").");
      return u"";
    }
    if (cp < 0x10000) {
      out.push_back(char16_t(cp));
    } else {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    }
  }
  return out;
}

void _api_failure(lua_State* L, debug::script_error_t& failure, bool library) {
  if (library) {
    try {
      debug::r_log(failure.message);
      return;
    } catch (debug::script_error_t& e) {
      failure = std::move(e);
    }
  }
  _raise(L, failure);
}

// --- engine-to-script callbacks --------------------------------------------

bool set_hook(lua_State* L, const std::string& global, int i) {
  bool fn = arg_function(L, i);
  // The state's globals, where call_hook looks: L's own may be others
  // (setfenv(0, ...) changes a thread's for the rest of its call).
  lua_State* main = state();
  lua_pushvalue(main, LUA_GLOBALSINDEX);
  lua_xmove(main, L, 1);
  lua_pushlstring(L, global.data(), global.size());
  if (fn)
    lua_pushvalue(L, i);
  else
    lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return fn;
}

void call_hook(const std::string& global, const std::function<int(lua_State*)>& push) {
  lua_State* L = state();
  if (!L) return;
  lua_pushlstring(L, global.data(), global.size());
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    lua_pop(L, 1);
    return;
  }
  _hook_pcall(L, push(L));
}

}  // namespace pimlo::lua
