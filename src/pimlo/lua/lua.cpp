// Script runtime. Owns the one LuaJIT state (__l) and the program's life:
// run, stop, the frame's script step, _shutdown at reset and shut-down. Every
// piece of script code runs on a thread of its own (run_thread; __threads
// lists those running): a protected call's (_pcall), an engine-to-script
// callback's (_hook_pcall) and a library function's call back into scripts
// (_call_back). An engine error report made inside one throws
// debug::script_error_t, which unwinds the engine frames between (their RAII
// objects clean up) to the binding wrapper (api<F>, lua_lib.h), becomes a Lua
// error there (_raise) and is reported once with a traceback, read from the
// thread's frames once it has stopped (_error_handler).
// Called by core.cpp (start-up, frame step, reset, shut-down), by the logger
// and the console through the links core fills, and by the bindings of the
// lua_api_<family>.cpp files. Reaches the core through __engine.
#include "pimlo/lua/lua.h"
#include "pimlo/lua/lua_testing.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pimlo/base/debug.h"
#include "pimlo/base/guard.h"
#include "pimlo/base/quit.h"
#include "pimlo/file/file.h"
#include "pimlo/file/project.h"
#include "pimlo/audio/audio.h"
#include "pimlo/tool/console.h"
#include "pimlo/lua/lua_lib.h"

namespace pimlo::lua {

lua_State* __l = nullptr;      // the current state; replaced by every reset
bool __init = false;           // a state exists
std::string __loaded;          // main script name of the program to run
bool __running = false;        // the program's _update and _draw are called each frame
bool __in_lua = false;         // a protected call is active
int __depth = 0;               // protected calls and library callbacks now nested
int __callback_depth = 0;      // engine-to-script callbacks now running
bool __queued_run = false;     // a run asked for while a script was executing
bool __queued_reset = false;   // a reset asked for while a script was executing
bool __closing = false;        // the state is being closed (its _shutdown may be running)
int __exe_argn = 0;            // the command line, for EXE_ARGS
char** __exe_args = nullptr;
// A thread for script code, kept from the collector by a registry reference
// for as long as the engine holds it.
struct thread_t {
  lua_State* co;
  int ref;
};
std::vector<lua_State*> __threads;  // the threads of the protected calls now running, outermost first
std::vector<thread_t> __idle;       // threads of the state whose script code returned, for later calls
lua_State* __reported = nullptr;    // the thread an engine error report was last raised on (_raise)
engine_t __engine;             // the core's reset and frame step, filled by the core

namespace {

// A stop unwinds a script with this key's address as its error value, a
// light userdata, which no script can make (nor raise a text that passes
// for a stop).
char stop_key;
// The registry key of the metatable that marks a finished report passed on
// from a nested script call (_raise).
char report_key;
// Threads kept for later calls: enough for the calls a frame makes one after
// another and a few nested (require, sbs); deeper nesting makes new ones.
constexpr size_t idle_max = 8;
// Protected calls nest (pimlo_step from _update recurses), and so do library
// functions that call back into scripts (sbs with a function replacement
// calling sbs). The script engine bounds neither on the native stack, and an
// error at depth n would be decorated n times on its way out: a freeze or a
// stack overflow. Both count towards one bound.
constexpr int max_depth = 200;

// Reserved globals are read raw: a program's strict-globals metatable would
// otherwise raise outside every protected call and end the process.
void push_reserved(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
}

// Calls a reserved global function with no arguments; anything else is skipped.
void call_reserved(lua_State* L, const char* name) {
  push_reserved(L, name);
  if (lua_type(L, -1) == LUA_TFUNCTION) {
    _pcall(L, 0, 0);
  } else {
    lua_pop(L, 1);
  }
}

}  // namespace

std::string _error_text(lua_State* L, int i) {
  int t = lua_type(L, i);
  if (t == LUA_TSTRING || t == LUA_TNUMBER) {
    lua_pushvalue(L, i);  // converting a number in place would change the value
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    std::string out(s, n);
    lua_pop(L, 1);
    return out;
  }
  return std::string("(error object is a ") + lua_typename(L, t) + " value)";
}

void _report_top(lua_State* L, const std::string& prefix) {
  std::string message = prefix + _error_text(L, -1);
  lua_pop(L, 1);
  debug::r_log(message);
}

namespace {

// A fatal stop inside _shutdown shuts the engine down from within this very
// close: that nested close must neither run _shutdown a second time nor
// free the state under the script still running on it. The process ends
// right after that shut-down, so the state is left to the process's end.
void close_state() {
  if (__closing) return;
  restore_t closing(__closing, true);
  if (__running) call_reserved(__l, "_shutdown");
  __idle.clear();
  lua_close(__l);
  __l = nullptr;
  __init = false;
}

// The stop actions shared by stop and error, up to the crash log.
void halt() {
  __running = false;
  tool::console_raise();
  tool::console_print("Stopped.", nullptr);
  audio::stop_audio();
}

}  // namespace

bool error(const std::string&) {
  if (__running) {
    halt();
    debug::logdupe("crash_log");
    input::quit();
  }
  return __in_lua;
}

void exe_args_lua(int argc, char** argv) {
  __exe_argn = argc;
  __exe_args = argv;
}

void init_lua() {
  __idle.clear();  // threads of a state closed before
  __l = luaL_newstate();
  if (!__l) {
    __init = false;
    debug::r_log("Could not create new lua state.");
    return;
  }
  llibs(__l);
  if (__exe_argn > 0) {
    lua_createtable(__l, __exe_argn, 0);
    for (int i = 0; i < __exe_argn; ++i) {
      lua_pushstring(__l, __exe_args[i] ? __exe_args[i] : "");
      lua_rawseti(__l, -2, i);
    }
    lua_setfield(__l, LUA_GLOBALSINDEX, "EXE_ARGS");
  }
  __init = true;
}

void reset_lua() {
  if (__init) close_state();
  init_lua();
}

void shutdown_lua() {
  if (__init) close_state();
}

void load(const std::string& name) { __loaded = name; }

void run() {
  if (executing()) {
    __queued_run = true;
    return;
  }
  __queued_run = false;
  __running = false;
  if (__loaded.empty()) {
    debug::r_log("Can't run: nothing is loaded.");
    input::quit();
    return;
  }
  __engine.reset();
  if (!__init) return;
  debug::log("Running...");
  tool::console_print("Running...", nullptr);
  load_e loaded = _load_file(__l, __loaded);
  if (loaded != load_ok) {
    // Nothing can run and nothing would ever open a window: end after the
    // report, as an error in the main chunk does.
    if (loaded == load_failed) _report_top(__l);
    input::quit();
    return;
  }
  file::newprj(__loaded);
  __running = true;
  _pcall(__l, 0, 0);
  if (__running) call_reserved(__l, "_init");
}

void stop(bool) {
  if (!__running) return;
  halt();
  input::quit();
  // A callback ends there too, as a script call does.
  if (executing()) throw debug::script_error_t{"", debug::unwind_e::stop};
}

void resume() { __running = true; }

void step() {
  if (!__init) return;
  if (__running) {
    call_reserved(__l, "_update");
    if (__running) call_reserved(__l, "_draw");
  }
  // One small collector step per frame, so that no frame pays for a whole
  // cycle; a step that ends a cycle starts the next one at once.
  if (lua_gc(__l, LUA_GCSTEP, 16)) lua_gc(__l, LUA_GCRESTART, 0);
}

void update_lua() {
  if (__queued_reset && !executing()) {
    __queued_reset = false;
    __engine.reset();
  }
  if (__queued_run) run();
  if (__running) step();
}

void request_reset() {
  if (executing()) {
    __queued_reset = true;
  } else {
    __engine.reset();
  }
}

void engine_step() { __engine.step(); }

void do_lua(const std::string& code) {
  if (__init) do_lua(__l, code);
}

void do_lua(lua_State* L, const std::string& code) {
  // Compiled on L, the chunk runs in L's globals: a script that changed its
  // own (setfenv(0, ...)) runs its text there.
  if (!_load_source(L, code, code, "The script text")) {
    _report_top(L);
    return;
  }
  _pcall(L, 0, 0);
}

int call_lua(const std::string& name) {
  if (!__init) return 0;
  push_reserved(__l, name.c_str());
  if (lua_type(__l, -1) != LUA_TFUNCTION) {
    lua_pop(__l, 1);
    return 0;
  }
  return _pcall(__l, 0, 0);
}

void call_lua(const std::string& name, const std::vector<std::string>& args) {
  if (!__init) return;
  push_reserved(__l, name.c_str());
  if (lua_type(__l, -1) != LUA_TFUNCTION) {
    lua_pop(__l, 1);
    return;
  }
  for (const std::string& a : args) lua_pushlstring(__l, a.data(), a.size());
  _pcall(__l, int(args.size()), 0);
}

void require(lua_State* L, const std::string& name) {
  load_e loaded = _load_file(L, name);
  if (loaded == load_missing) return;
  if (loaded == load_failed) {
    _report_top(L, "require failed: ");
    return;
  }
  _pcall(L, 0, LUA_MULTRET);
}

bool _enter_nested() {
  if (__depth >= max_depth) return false;
  ++__depth;
  return true;
}

void _leave_nested() {
  if (__depth > 0) --__depth;
}

namespace {

// A thread with an empty stack: one whose script code returned earlier, or
// a new one (making one costs several times what running a small function
// on it does).
thread_t take_thread(lua_State* L) {
  if (__idle.empty()) {
    lua_State* co = lua_newthread(L);
    return {co, luaL_ref(L, LUA_REGISTRYINDEX)};
  }
  thread_t t = __idle.back();
  __idle.pop_back();
  // A thread's own globals (setfenv(0, ...) changes them) start as its
  // caller's, as a new thread's do.
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_xmove(L, t.co, 1);
  lua_replace(t.co, LUA_GLOBALSINDEX);
  return t;
}

// A thread whose script code returned is kept for a later call, up to
// idle_max; any other is let go.
void drop_thread(lua_State* L, thread_t t, bool returned) {
  if (returned && __idle.size() < idle_max) {
    lua_settop(t.co, 0);
    __idle.push_back(t);
  } else {
    luaL_unref(L, LUA_REGISTRYINDEX, t.ref);
  }
}

// How the script code of a call ended.
enum class end_e {
  returned,
  error,   // with its whole report, traceback included
  failed,  // with a message alone: no memory, too many results
  stop,
};

// Whether the error value on top of a stopped thread is a stop's, which is
// then taken off.
bool stopped(lua_State* L) {
  if (lua_touserdata(L, -1) != &stop_key) return false;
  lua_pop(L, 1);
  return true;
}

// Script code runs on a thread of its own, one per call. The script engine
// calls a message handler at the point of the error, but not always at its
// own stack overflow: with the stack at its limit it may find no room for
// the handler, or raise from compiled code where it calls none, and the
// report would lose its place and its traceback as the stack's alignment
// and the JIT's choices fall. A thread that ends in an error keeps its
// frames, whatever raised it, so its report is read after the fact
// (_error_handler), from a stack that has all the room it needs.
// Returned leaves the results on L's stack (nresults, or all of them for
// LUA_MULTRET); an error leaves its report in `report`.
end_e run_thread(lua_State* L, int nargs, int nresults, std::string& report) {
  const thread_t thread = take_thread(L);
  lua_State* co = thread.co;
  lua_xmove(L, co, nargs + 1);
  end_e end = end_e::returned;
  {
    __threads.push_back(co);
    on_exit_t leave([] {
      if (!__threads.empty()) __threads.pop_back();
    });
    int status = lua_resume(co, nargs);
    if (status == LUA_YIELD) {
      // Only a coroutine of the game's own may yield, as outside this thread.
      lua_pushliteral(co, "attempt to yield across C-call boundary");
      status = LUA_ERRRUN;
    }
    if (status == LUA_ERRRUN && stopped(co)) {
      end = end_e::stop;
    } else if (status == LUA_ERRRUN) {
      end = end_e::error;
      report = _error_handler(co);
    } else if (status != 0) {
      // Out of memory, or an error in the script engine's own error
      // handling: the message alone.
      end = end_e::failed;
      lua_xmove(co, L, 1);
      report = _error_text(L, -1);
      lua_pop(L, 1);
    }
    // Read (engine_overflow) and done with: a later thread may take this
    // one's address.
    __reported = nullptr;
  }
  if (end == end_e::returned) {
    const int n = nresults == LUA_MULTRET ? lua_gettop(co) : nresults;
    if (lua_checkstack(L, n)) {
      lua_settop(co, n);
      lua_xmove(co, L, n);
    } else {
      report = "A script returned too many results (" + std::to_string(n) + ").";
      end = end_e::failed;
    }
  }
  drop_thread(L, thread, end == end_e::returned);
  return end;
}

// What a call's end becomes inside the script call around it: its report,
// finished; a message alone, which that call reports with its traceback; or
// its stop, ending that call too.
[[noreturn]] void pass_on(end_e end, const std::string& report) {
  if (end == end_e::stop) throw debug::script_error_t{"", debug::unwind_e::stop};
  // The first report of an error stops the program, as r_log's does.
  error(report);
  throw debug::script_error_t{report, end == end_e::error ? debug::unwind_e::finished : debug::unwind_e::report};
}

}  // namespace

int _pcall(lua_State* L, int nargs, int nresults) {
  if (__depth >= max_depth) {
    lua_pop(L, nargs + 1);
    debug::r_log("C stack overflow");
    return LUA_ERRRUN;
  }
  end_e end;
  std::string report;
  {
    restore_t in_lua(__in_lua, true);
    restore_t depth(__depth, __depth + 1);
    end = run_thread(L, nargs, nresults, report);
  }
  // The flag is back before reporting: a report at top level must not
  // raise, there is no protected call left to catch it.
  if (end == end_e::returned) return 0;
  if (__in_lua) pass_on(end, report);
  if (end != end_e::stop) debug::r_log(report);
  return LUA_ERRRUN;
}

void _hook_pcall(lua_State* L, int nargs) {
  // A fatal stop inside the callback shuts down and exits from within it,
  // so this guard never puts the count back: _drop_script_calls has set it
  // to 0 for that shut-down, and nothing runs after it.
  restore_t calling(__callback_depth, __callback_depth + 1);
  std::string report;
  end_e end = run_thread(L, nargs, 0, report);
  if (end == end_e::returned) return;
  // Inside a script call (input pumped while a script's newwin runs) the
  // error or stop goes on to that call, which reports the error once.
  if (__in_lua) pass_on(end, report);
  if (end != end_e::stop) debug::r_log(report);
}

void _call_back(lua_State* L, int nargs) {
  std::string report;
  end_e end = run_thread(L, nargs, 1, report);
  if (end == end_e::returned) return;
  // Always inside a script call: the library function that calls back runs
  // in one. The error value is raised here, as the library function's own.
  _raise(L, {report, end == end_e::stop    ? debug::unwind_e::stop
                     : end == end_e::error ? debug::unwind_e::finished
                                           : debug::unwind_e::report});
}

void _raise(lua_State* L, const debug::script_error_t& error) {
  switch (error.kind) {
    case debug::unwind_e::report:
      __reported = L;
      push_text(L, error.message);
      break;
    case debug::unwind_e::stop:
      lua_pushlightuserdata(L, &stop_key);
      break;
    case debug::unwind_e::finished:
      // The report in a table whose metatable marks it (finished_report).
      lua_createtable(L, 1, 0);
      push_text(L, error.message);
      lua_rawseti(L, -2, 1);
      lua_pushlightuserdata(L, &report_key);
      lua_rawget(L, LUA_REGISTRYINDEX);
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, &report_key);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
      }
      lua_setmetatable(L, -2);
      break;
  }
  lua_error(L);
  std::abort();  // lua_error does not return
}

// --- the frames of the script calls running ---------------------------------

namespace {

// The number of frames on a thread's stack, found in a few probes: reaching
// one frame walks the stack up to it.
int stack_size(lua_State* L) {
  lua_Debug ar;
  if (!lua_getstack(L, 0, &ar)) return 0;
  int found = 0, missing = 1;
  while (lua_getstack(L, missing, &ar)) {
    found = missing;
    missing *= 2;
  }
  while (missing - found > 1) {
    int mid = found + (missing - found) / 2;
    (lua_getstack(L, mid, &ar) ? found : missing) = mid;
  }
  return found + 1;
}

}  // namespace

frames_t::frames_t(lua_State* from, int first) {
  // __threads lists the running threads outermost first: `from`, then those
  // listed before it, innermost first. A thread not listed (a state's own,
  // which runs no script code but in tests) stands alone.
  add(from, first);
  auto at = std::find(__threads.rbegin(), __threads.rend(), from);
  if (at != __threads.rend())
    for (++at; at != __threads.rend(); ++at) add(*at, 0);
}

void frames_t::add(lua_State* thread, int first) {
  int n = std::max(stack_size(thread) - first, 0);
  spans.push_back({thread, first, n});
  total += n;
}

lua_State* frames_t::get(int i, lua_Debug* ar) const {
  if (i < 0) return nullptr;
  for (const span_t& s : spans) {
    if (i < s.count) return lua_getstack(s.thread, s.first + i, ar) ? s.thread : nullptr;
    i -= s.count;
  }
  return nullptr;
}

namespace {

// A traceback lists the first frames from the one that raised and, when
// there are many more, a "..." line and the outermost ones, as the
// library's own traceback does.
constexpr int trace_first = 12;
constexpr int trace_last = 10;

// A frame of a script function, as the library's traceback writes it.
std::string trace_line(const lua_Debug& ar) {
  std::string line = std::string("\t") + ar.short_src + ":";
  if (ar.currentline > 0) line += std::to_string(ar.currentline) + ":";
  if (*ar.namewhat) return line + " in function '" + ar.name + "'";
  if (*ar.what == 'm') return line + " in main chunk";
  return line + " in function <" + ar.short_src + ":" + std::to_string(ar.linedefined) + ">";
}

// The length of the place "<chunk>:<line>: " that the message starts with,
// where `chunk` is given; else 0. The line, when `line` is given.
size_t place_length(const std::string& message, const char* chunk, int* line = nullptr) {
  size_t at = std::strlen(chunk);
  if (message.compare(0, at, chunk) != 0 || message.compare(at, 1, ":") != 0) return 0;
  size_t digits = ++at;
  while (at < message.size() && at - digits < 9 && message[at] >= '0' && message[at] <= '9') ++at;
  if (at == digits || message.compare(at, 2, ": ") != 0) return 0;
  if (line) *line = std::stoi(message.substr(digits, at - digits));
  return at + 2;
}

// Whether the error is the script engine's own stack overflow: "stack
// overflow", raised where the stack ran out. In a script function's frame
// it may carry a place (the script's error, and every engine and library
// function, raise from a C function's frame). In a C function's frame it
// has none: a call of an engine or library function found no room for its
// frame. There a bare "stack overflow" can also be a binding's error report
// (the script's rlog) or the script's error, a helper: neither is the
// engine's.
bool engine_overflow(lua_State* L, lua_State* work, const std::string& message) {
  static const std::string text = "stack overflow";
  lua_Debug ar;
  if (message.size() < text.size() || message.compare(message.size() - text.size(), text.size(), text) != 0 ||
      !lua_getstack(L, 0, &ar) || !lua_getinfo(L, "S", &ar))
    return false;
  if (*ar.what == 'C') return message == text && __reported != L && !_helper_frame(L, &ar, work);
  const size_t head = message.size() - text.size();
  size_t colon = head >= 4 ? message.rfind(':', head - 3) : std::string::npos;
  return head == 0 ||
         (colon != std::string::npos && place_length(message, message.substr(0, colon).c_str()) == head);
}

// The script engine's stack overflow gives as its place wherever its stack
// ran out: the first line of the function being entered, or none, as the
// JIT's choices fall, and that function (the game's, a helper such as
// foreach, or an engine function the game called) differs from run to run
// too. The report names instead the innermost line that a function of the
// game's is running, the call that overflowed, and its traceback starts
// there: alike every run. The level of that frame, or -1 when there is none.
int overflow_frame(lua_State* L, lua_State* work, std::string* report) {
  lua_Debug ar;
  for (int level = 0; lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "Sl", &ar);
    if (*ar.what == 'C' || ar.currentline <= 0 || _helper_frame(L, &ar, work)) continue;
    *report = std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": stack overflow";
    return level;
  }
  *report = "stack overflow";
  return -1;
}

// The script engine places its own errors (a stack overflow on entering a
// function, a library function's bad argument) in the innermost frame of a
// script function. In a helper's frame that place is the engine's, not the
// game's: it is left out, as for an error level that names a helper. A
// message raised by the script's error already has the place its level
// chose.
std::string without_helper_place(lua_State* L, lua_State* work, const std::string& message) {
  lua_Debug ar;
  for (int level = 0; lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "S", &ar);
    if (!_helper_frame(L, &ar, work)) {
      if (*ar.what == 'C') continue;  // an engine or library function
      break;                          // a game's function: the place is the game's
    }
    if (*ar.what == 'C') break;  // the script's error
    size_t at = place_length(message, ar.short_src);
    if (at > 0) return message.substr(at);
    break;
  }
  return message;
}

// The report that a nested call finished (_raise), or false.
bool finished_report(lua_State* L, std::string* report) {
  if (!lua_istable(L, -1) || !lua_getmetatable(L, -1)) return false;
  lua_pushlightuserdata(L, &report_key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  bool ours = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  if (!ours) return false;
  lua_rawgeti(L, -1, 1);
  *report = _error_text(L, -1);
  lua_pop(L, 1);
  return true;
}

}  // namespace

std::string _error_handler(lua_State* L) {
  // A thread that a stack overflow stopped has room for one more value on
  // its stack, or none: every value read from it goes at once to the stack
  // of the state's main thread, which runs no script code and so always has
  // room.
  lua_State* work = __l ? __l : L;
  lua_checkstack(work, 4);
  lua_xmove(L, work, 1);
  std::string message;
  if (finished_report(work, &message)) {
    lua_pop(work, 1);
    return message;
  }
  message = _error_text(work, -1);
  const bool text = lua_type(work, -1) == LUA_TSTRING;
  lua_pop(work, 1);
  const bool overflow = text && engine_overflow(L, work, message);
  std::string report = message;
  int first = 0;  // the frame the traceback starts at
  if (overflow)
    first = std::max(overflow_frame(L, work, &report), 0);
  else if (text)
    report = without_helper_place(L, work, message);
  // Frames of engine and library functions, and of the sandbox's helpers,
  // are left out: so no line names an address, which would differ from run
  // to run. The frames are read one by one, never through the program's
  // globals, whatever it did to them.
  std::vector<std::string> lines;
  lua_Debug ar;
  const frames_t frames(L, first);
  for (int level = 0, n = 1; lua_State* thread = frames.get(level, &ar); ++level, ++n) {
    if (n == trace_first && level + trace_last + 1 < frames.size()) {
      lines.push_back("\t...");
      level = frames.size() - 1 - trace_last;
      continue;
    }
    lua_getinfo(thread, "Snl", &ar);
    if (*ar.what == 'C' || _helper_frame(thread, &ar, work)) continue;
    // A stopped thread no longer knows the line its innermost frame ran: the
    // script engine gave it as the error's place.
    if (level == 0 && !overflow && ar.currentline <= 0) place_length(message, ar.short_src, &ar.currentline);
    lines.push_back(trace_line(ar));
  }
  // Outermost frame first.
  std::string out = report + "\n\nStack traceback: \n";
  for (size_t i = lines.size(); i-- > 0;) {
    out += lines[i];
    out += '\n';
  }
  return out;
}

load_e _load_file(lua_State* L, const std::string& name) {
  // Scripts are asked of the package as of the disk: by the exact name, then
  // with ".lua" added, so require("util") finds a packed util.lua.
  file::resource_t r = file::read_resource(name, file::script_ext, file::resmode_e::asset);
  // The resolver has said the file is missing: one report is enough.
  if (!r.found) return load_missing;
  if (r.packed) {
    // From the package, handed over with its length: package files may hold
    // zero bytes. The chunk is named by the name found, so messages read
    // [string "name"].
    return _load_source(L, r.bytes, r.shown, "'" + r.shown + "'") ? load_ok : load_failed;
  }
  // From disk, named "@path", as the library's own file loader would.
  if (r.error) {
    lua_pushstring(L, ("cannot open " + r.shown).c_str());
    return load_failed;
  }
  return _load_source(L, r.bytes, "@" + r.shown, "'" + name + "'") ? load_ok : load_failed;
}

bool _load_source(lua_State* L, const std::string& code, const std::string& chunkname, const std::string& shown) {
  // LuaJIT runs bytecode without checking it: a damaged or crafted dump can
  // crash the process. So no chunk is ever loaded as bytecode (the "t" mode
  // has the library refuse it too); the first byte tells a dump, exactly as
  // the library itself decides.
  if (!code.empty() && code[0] == LUA_SIGNATURE[0]) {
    std::string message = shown + " is precompiled bytecode: only script source can be loaded.";
    lua_pushlstring(L, message.data(), message.size());
    return false;
  }
  return luaL_loadbufferx(L, code.data(), code.size(), chunkname.c_str(), "t") == 0;
}

lua_State* state() { return __l; }
bool running() { return __running; }
bool in_lua() { return __in_lua; }
bool executing() { return __in_lua || __callback_depth > 0; }

void _drop_script_calls() {
  __in_lua = false;
  __depth = 0;
  __callback_depth = 0;
}

}  // namespace pimlo::lua
