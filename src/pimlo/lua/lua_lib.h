// The script environment: the sandbox, the argument readers and push helpers
// every binding uses, the engine-to-script hooks, and the registration tables
// of the script API, one per family, each defined in lua_api_<family>.cpp.
// Only the script runtime and the binding files include this header.
#pragma once
#include <lua.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pimlo/base/debug.h"
#include "pimlo/base/math.h"
#include "pimlo/lua/lua.h"

namespace pimlo::lua {

// The whole environment: standard libraries, sandbox, helpers, API globals.
void llibs(lua_State* L);
void _set_utilities(lua_State* L);
int _is_table(lua_State* L);
// Whether the frame `ar` (from lua_getstack) runs one of the sandbox's
// helpers: known by the function itself, never by its chunk's name, which a
// game's chunk may share. Leaves the stack as found. The frame's function
// is moved at once to `work`'s stack, where the rest is done, when given: a
// thread that a stack overflow stopped has room for that one value only.
bool _helper_frame(lua_State* L, lua_Debug* ar, lua_State* work = nullptr);

// Argument readers: the only way a binding reads its arguments, one reader
// per kind. Arguments are read by position and never refused. The value
// readers also take negative indices, for the keys and values of a table
// being walked.
//
// Whether an argument is given is decided by the number passed, so an
// explicit nil is given and reads by the rule of its kind.
//
// The readers of numbers, flags and types are inline: the bindings of the
// calls a frame makes thousands of times (pset, spr, peek...) read their
// arguments with one call of the script engine each and nothing around it.
inline bool arg_given(lua_State* L, int i) { return i <= lua_gettop(L); }
// text: a string up to its first zero byte, a number as tostring writes it,
// anything else "".
std::string arg_text(lua_State* L, int i);
// bytes: a string whole, zero bytes included; anything else as text. For
// file contents, which must not lose what follows a zero byte.
std::string arg_bytes(lua_State* L, int i);
// number: a number, or a string that converts to one; anything else 0.
// lua_tonumber converts a numeric string without changing it in place, which
// keeps a table walk's keys intact.
inline double arg_num(lua_State* L, int i) { return lua_tonumber(L, i); }
// signed integer: truncated toward zero; outside the signed 32-bit range (or
// NaN) -2147483648.
inline int32_t arg_int(lua_State* L, int i) { return math::to_int(arg_num(L, i)); }
// unsigned integer (addresses, sizes, lengths, counts, memory values):
// truncated to 64 bits, low 32 bits kept, so -1 reads as 4294967295.
inline uint32_t arg_uint(lua_State* L, int i) { return math::to_uint(arg_num(L, i)); }
// flag: false for nil, false and a missing argument; true for anything else.
inline bool arg_flag(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
// function and table: tested by type.
inline bool arg_function(lua_State* L, int i) { return lua_type(L, i) == LUA_TFUNCTION; }
inline bool arg_table(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
//
// A narrower engine parameter takes the low bits of the integer its row
// names, the cast written at the call: colour indices, colour words and
// patterns are signed integers (uint8_t(arg_int(L, i)), uint16_t(...)),
// memory bytes and words unsigned ones (uint8_t(arg_uint(L, i))).
//
// Optional arguments: `missing` when fewer than i arguments were passed. An
// optional argument whose default is its kind's neutral value (0, false, "")
// needs no _or form: a missing argument already reads as that.
inline std::string arg_text_or(lua_State* L, int i, const std::string& missing) {
  return arg_given(L, i) ? arg_text(L, i) : missing;
}
inline double arg_num_or(lua_State* L, int i, double missing) { return arg_given(L, i) ? arg_num(L, i) : missing; }
inline int32_t arg_int_or(lua_State* L, int i, int32_t missing) { return arg_given(L, i) ? arg_int(L, i) : missing; }
inline uint32_t arg_uint_or(lua_State* L, int i, uint32_t missing) {
  return arg_given(L, i) ? arg_uint(L, i) : missing;
}
inline bool arg_flag_or(lua_State* L, int i, bool missing) { return arg_given(L, i) ? arg_flag(L, i) : missing; }
// The log text of any value: "[nil]", "true", "[table]"...
std::string _string_or_type(lua_State* L, int i);
inline std::string _safestring(lua_State* L, int i) { return arg_text(L, i); }
// Text to draw or measure, from UTF-8 to UTF-16 units (a code point above
// U+FFFF gives a surrogate pair). Text that is not valid UTF-8 is an error
// report, which ends a script call; outside one the result is empty.
std::u16string utf_conv(const std::string& text);
// The one UTF-8 reader: the length of the sequence at s[i] (i < n) and its
// code point, or 0 for a sequence cut short by the end of the text, an
// overlong form, a surrogate or anything past U+10FFFF.
inline size_t utf8_next(const unsigned char* s, size_t n, size_t i, uint32_t* cp) {
  const unsigned char b = s[i];
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  const size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (len == 0 || len > n - i) return 0;
  uint32_t c = len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
  for (size_t k = 1; k < len; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return 0;
    c = c << 6 | (s[i + k] & 0x3F);
  }
  if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *cp = c;
  return len;
}

void push_text(lua_State* L, const std::string& text);
// Every API function is registered as api<binding>: the boundary where
// engine errors become script errors.
// - An error report made while the script call runs (r_log throws
//   debug::script_error_t, as do a stop and a nested call's finished report)
//   unwinds the engine frames to here and goes on as a Lua error (_raise);
//   the protected call reports it once, with its traceback.
// - Any other C++ exception escaping the binding (a library's, or a failed
//   allocation) becomes one error report with its own text, instead of the
//   script engine's bare "C++ exception" or, outside a protected call, the
//   end of the process.
// The Lua error is raised once every handler has ended: the script engine
// unwinds this frame itself (an empty script error costs a call that throws
// nothing a few stores).
// The cold half of api<F>, once a handler has ended: reports a library's
// failure (which throws debug::script_error_t while a script call runs), or
// raises a script error; it returns only when the report returned.
void _api_failure(lua_State* L, debug::script_error_t& failure, bool library);

template <lua_CFunction F>
int api(lua_State* L) {
  debug::script_error_t failure;
  bool library = false;
  try {
    return F(L);
  } catch (debug::script_error_t& e) {
    failure = std::move(e);
  } catch (const std::exception& e) {
    failure.message = e.what();
    library = true;
  }
  _api_failure(L, failure, library);
  return 0;
}

// Raises a script error on L as the script engine's error value: an error
// report as its text, a finished report and a stop as values no script can
// make, which the protected call tells from the script's own errors.
[[noreturn]] void _raise(lua_State* L, const debug::script_error_t& error);

// The frames of the script calls now running, innermost first, walked as
// one stack as a script sees it: those of thread `from` from level `first`
// on, then those of the thread whose script called the engine function that
// made that protected call (require, execute, a library function calling
// back), and so on out. Error reports, error levels and the script's
// traceback all count frames over this walk.
class frames_t {
 public:
  frames_t(lua_State* from, int first);
  int size() const { return total; }
  // Frame i (0 the innermost): its thread, with `ar` filled for lua_getinfo
  // on that thread; null past the outermost frame.
  lua_State* get(int i, lua_Debug* ar) const;

 private:
  struct span_t {
    lua_State* thread;
    int first, count;
  };
  void add(lua_State* thread, int first);
  std::vector<span_t> spans;
  int total = 0;
};

// The registration tables, each ended by a {nullptr, nullptr} row and
// defined in lua_api_<family>.cpp. A later API family declares its table
// here and lists it in __families in lua_lib.cpp, the one list: registration,
// the registration test and the manual's pages all follow api_families().
extern const luaL_Reg math_lib[];
extern const luaL_Reg time_lib[];
extern const luaL_Reg debug_lib[];
extern const luaL_Reg system_lib[];  // program control, system queries and require
extern const luaL_Reg files_lib[];   // files and folders
extern const luaL_Reg memory_lib[];  // memory chunks and byte access
extern const luaL_Reg bank_lib[];    // banks
extern const luaL_Reg gfx_lib[];     // draw-state setters, palettes and surfaces
extern const luaL_Reg window_lib[];  // windows
extern const luaL_Reg shader_lib[];  // screen shaders and their uniforms
extern const luaL_Reg gif_lib[];     // GIF recording
extern const luaL_Reg draw_lib[];    // drawing primitives and sprites
extern const luaL_Reg audio_lib[];   // sounds, channels and music
extern const luaL_Reg text_lib[];    // fonts and text
extern const luaL_Reg input_lib[];   // buttons, mouse, controllers, input callbacks, quit
extern const luaL_Reg steam_lib[];   // steam, steamws and discord
extern const luaL_Reg manual_lib[];  // help, man, changelog and mantxt
extern const luaL_Reg export_lib[];  // project export

// Every family's registration table, in registration order: the whole
// script API, for whatever must follow it (the manual's pages).
std::vector<const luaL_Reg*> api_families();

// Engine-to-script callbacks. A registering binding keeps the script's
// function under a reserved global (set_hook: argument i when it is a
// function, else nil; true for a function), in the state's own globals,
// where the wrapper looks it up, whatever globals the registering call runs
// in. The wrapper that the subsystem calls runs call_hook: the function
// under that global, with the arguments `push` leaves on the stack (it
// returns their count), through _hook_pcall (lua.h): on a thread of its own,
// counting as script execution meanwhile; a failure is reported with its
// traceback like any script error (inside a script call it goes on to that
// call instead, as debug::script_error_t), and a stop ends the callback. A
// global that holds no function calls nothing.
// Reserved globals are read and written raw.
bool set_hook(lua_State* L, const std::string& global, int i);
void call_hook(const std::string& global, const std::function<int(lua_State*)>& push);

// Close reaction of a window whose script registered one: calls the function
// kept under "___winclose_<name>_foo" with the window's name.
void _lua_winclose(const std::string& name);
// Input hooks of scripts that registered one: the any-input callback under
// "___getinp_foo" (the input id, then the controller number when it is 0 or
// more) and the text-input callback under "___txtinp_foo" (the text).
void _lua_getinp(const std::string& id, int32_t controller);
void _lua_txtinp(const std::string& text);

// Steam's hooks: the overlay opening (true) or closing, a Workshop item
// installed, and the completion of Workshop request number `request`
// (lua_api_steam.cpp), called with the item id as decimal text.
void _lua_steamoverlay(bool active);
void _lua_steamws_install();
void _lua_steamws_new(uint64_t request, uint64_t id);

}  // namespace pimlo::lua
