// The whole script API under hostile arguments, inside a running engine.
//
// Starts the engine as the runtime does (a package beside a program path in
// a fresh folder, headless drivers), then calls every global of the script
// state that holds a function, whatever family it belongs to, with each of a
// table of argument lists: none, one, the same value eight times, hostile
// values after ordinary leading ones, and twenty. Each call is a protected
// call as a frame's _update is, so a script error (an error report) ends that
// call and the sweep goes on. Built with the sanitizers, any crash or report
// ends the process with a failure, and so does memory left unreleased at
// the end (the leak checker stays on); a call that does not return within a
// minute fails the sweep too, naming the call. The engine clock is virtual:
// the start-up splash that every first window plays, sleeps and paced frames
// take no wall time.
//
// The few functions that end the process by design are not called (listed
// below with the reason). Allocations above 256 MiB fail, as on a machine
// with little memory: a call may then fail, but must not crash.
#include <SDL.h>
#include <lua.hpp>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "pimlo/base/debug.h"
#include "pimlo/base/time.h"
#include "pimlo/file/file.h"
#include "pimlo/file/project.h"
#include "pimlo/memory/memory.h"
#include "pimlo/lua/lua.h"
#include "pimlo/core/core.h"
#include "pimlo/base/debug_testing.h"
#include "../test_seams.h"
#include "../unit/testutil.h"

namespace pimlo::memory {
extern std::unordered_map<std::string, std::unique_ptr<chunk_t>> __chunks;
}

// A failed malloc gives null rather than ending the process.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=256"; }

// Every new above the same bound throws, as a real allocation failure would.
namespace {
constexpr size_t max_allocation = size_t(256) << 20;
void* allocate(size_t n) {
  void* p = n <= max_allocation ? std::malloc(n ? n : 1) : nullptr;
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace
void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return n <= max_allocation ? std::malloc(n ? n : 1) : nullptr; }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return n <= max_allocation ? std::malloc(n ? n : 1) : nullptr; }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

using namespace pimlo;

// Not called, with the reason.
const std::map<std::string, std::string> __skipped = {
    {"abort", "shuts the engine down and ends the process, by design"},
    {"abort_brutal", "ends the process at once, by design"},
    {"assert", "a false condition ends the process, by design"},
};

char __current[256];  // the call under way, for the watchdog

void on_alarm(int) {
  const char head[] = "api sweep: no return within a minute from ";
  ssize_t r = ::write(2, head, sizeof head - 1);
  r = ::write(2, __current, std::strlen(__current));
  r = ::write(2, "\n", 1);
  (void)r;
  ::_exit(2);
}

size_t __boxes = 0;
void count_box(const std::string&, const std::string&) { ++__boxes; }

// The hostile values, pushed by index.
enum value_e {
  v_nil, v_true, v_false, v_zero, v_minus_one, v_half, v_nan, v_inf, v_minus_inf, v_2p31, v_minus_2p31,
  v_int_max, v_below_int_min, v_2p32, v_2p53, v_minus_2p53, v_huge, v_empty, v_a, v_twelve, v_text_minus_one,
  v_dotdot, v_folder, v_fifo, v_format, v_zero_byte, v_bad_utf8, v_megabyte, v_table, v_list, v_trap_table,
  v_raising_function, v_empty_function, v_userdata, v_light_userdata, v_thread, value_count
};

// Every path among the values lies inside the sweep's own folder: the calls
// remove and overwrite whatever the values name, with the rights of whoever
// runs the tests (root, on a CI machine). So a FIFO there stands for the
// devices, and that folder for the absolute paths; relative names land in
// the preference folder, which is inside it too.
std::string __root;  // the sweep's folder, ending with '/'

const char* const __megabyte_key = "api sweep megabyte";
const char* const __trap_key = "api sweep trap table";

void push_value(lua_State* L, int v) {
  switch (v) {
    case v_nil: lua_pushnil(L); break;
    case v_true: lua_pushboolean(L, 1); break;
    case v_false: lua_pushboolean(L, 0); break;
    case v_zero: lua_pushnumber(L, 0); break;
    case v_minus_one: lua_pushnumber(L, -1); break;
    case v_half: lua_pushnumber(L, 0.5); break;
    case v_nan: lua_pushnumber(L, std::nan("")); break;
    case v_inf: lua_pushnumber(L, HUGE_VAL); break;
    case v_minus_inf: lua_pushnumber(L, -HUGE_VAL); break;
    case v_2p31: lua_pushnumber(L, 2147483648.0); break;
    case v_minus_2p31: lua_pushnumber(L, -2147483648.0); break;
    case v_int_max: lua_pushnumber(L, 2147483647.0); break;
    case v_below_int_min: lua_pushnumber(L, -2147483649.0); break;
    case v_2p32: lua_pushnumber(L, 4294967296.0); break;
    case v_2p53: lua_pushnumber(L, 9007199254740992.0); break;
    case v_minus_2p53: lua_pushnumber(L, -9007199254740992.0); break;
    case v_huge: lua_pushnumber(L, 1e300); break;
    case v_empty: lua_pushstring(L, ""); break;
    case v_a: lua_pushstring(L, "a"); break;
    case v_twelve: lua_pushstring(L, "12"); break;
    case v_text_minus_one: lua_pushstring(L, "-1"); break;
    case v_dotdot: lua_pushstring(L, ".."); break;
    case v_folder: lua_pushstring(L, __root.c_str()); break;
    case v_fifo: lua_pushstring(L, (__root + "fifo").c_str()); break;
    case v_format: lua_pushstring(L, "%s%n%d%%"); break;
    case v_zero_byte: lua_pushlstring(L, "a\0b", 3); break;
    case v_bad_utf8: lua_pushstring(L, "\xff\xfe\xc0\x80"); break;
    case v_megabyte: lua_getfield(L, LUA_REGISTRYINDEX, __megabyte_key); break;
    case v_table: lua_newtable(L); break;
    case v_list:
      lua_createtable(L, 4, 0);
      for (int i = 1; i <= 4; ++i) {
        lua_pushnumber(L, i * 7);
        lua_rawseti(L, -2, i);
      }
      break;
    case v_trap_table: lua_getfield(L, LUA_REGISTRYINDEX, __trap_key); break;
    case v_raising_function: luaL_loadstring(L, "error('hostile function')"); break;
    case v_empty_function: luaL_loadstring(L, ""); break;
    case v_userdata: lua_newuserdata(L, 16); break;
    case v_light_userdata: lua_pushlightuserdata(L, &__boxes); break;
    case v_thread: lua_newthread(L); break;
  }
}

// Values made once per script state: the megabyte string (a surface data
// string, so that parsers get past its head) and a table whose metamethods
// raise errors.
void prepare_state(lua_State* L) {
  std::string mb = "h1024:";
  mb.reserve(1 << 20);
  while (mb.size() < (1 << 20)) mb += "0123456789abcdef";
  lua_pushlstring(L, mb.data(), mb.size());
  lua_setfield(L, LUA_REGISTRYINDEX, __megabyte_key);
  luaL_loadstring(L, "local e = function() error('hostile metamethod') end\n"
                     "return setmetatable({1, 2}, {__index = e, __newindex = e, __tostring = e, __len = e,"
                     " __call = e, __concat = e, __eq = e, __lt = e, __le = e})");
  lua_call(L, 0, 1);
  lua_setfield(L, LUA_REGISTRYINDEX, __trap_key);
}

using args_t = std::vector<int>;

std::vector<args_t> argument_lists() {
  std::vector<args_t> lists{{}};
  for (int v = 0; v < value_count; ++v) {
    lists.push_back({v});
    lists.push_back(args_t(8, v));
    lists.push_back({v_twelve, v_twelve, v});  // as sizes, "12" reads 12
    lists.push_back({v_a, v});
    lists.push_back({v_a, v_twelve, v_twelve, v, v});
  }
  args_t many;
  for (int i = 0; i < 20; ++i) many.push_back((i * 7) % value_count);
  lists.push_back(many);
  return lists;
}

// Between functions: the engine reset (surfaces, windows, banks, input, a
// fresh script state), and every chunk but the engine's given back, so that
// no function's objects weigh on the next.
void clean_up() {
  pimlo::reset();
  memory::chunk("_pimlo_");
  std::vector<std::string> names;
  for (const auto& kv : memory::__chunks)
    if (kv.first != "_pimlo_") names.push_back(kv.first);
  for (const auto& n : names) memory::delchk(n);
  int32_t used = 0;
  memory::chkinfo(nullptr, &used);
  memory::modchk(uint32_t(std::max(used, 1)));
  prepare_state(lua::state());
}

std::vector<std::string> function_globals(lua_State* L) {
  std::vector<std::string> names;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX)) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION) names.push_back(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "pimlo_sweep_XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  std::string root = tmpl + "/";
  __root = root;

  // The package, and an opener that opens nothing (url and folder start it).
  std::string package;
  std::string bad = file::writeprj("sweep", "sweep", "pimlo", "main.lua",
                                   {{"main.lua", "function _update() end\nfunction _draw() end\n"}}, package);
  bool opened = false;
  int err = 0;
  fs::create_directories(root + "opener");
  if (!bad.empty() || !file::_write_file(root + "data.pmk", package, &opened, &err) ||
      !file::_write_file(root + "opener/xdg-open", "#!/bin/sh\nexit 0\n", &opened, &err)) {
    std::fprintf(stderr, "api sweep: cannot set up %s\n", root.c_str());
    return 1;
  }
  ::chmod((root + "opener/xdg-open").c_str(), 0755);
  ::mkfifo((root + "fifo").c_str(), 0644);
  setenv("PATH", (root + "opener:" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")).c_str(), 1);
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "share").c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // The engine's own lines (tens of thousands) go nowhere; the sweep reports
  // on standard error.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  test_seams::virtual_clock();  // sleeps, paced frames and splashes take no wall time
  debug::__box_hook = count_box;
  ::signal(SIGALRM, on_alarm);

  std::string program = root + "pimlo";
  char* argv[] = {program.data(), nullptr};
  init_pimlo(1, argv);
  // The calls open and close windows all along: the GL driver, loaded once
  // more than they load it and pinned, stays loaded to the end, so the leak
  // checker finds its allocations reachable instead of orphaned by an unload.
  testutil::keep_gl_loaded();
  // Every duplicate log starts as a copy of the log: closed now, the log
  // stays small, and the sweep's many duplicates with it.
  debug::end_log();
  prepare_state(lua::state());

  const std::vector<args_t> lists = argument_lists();
  std::vector<std::string> names = function_globals(lua::state());
  size_t calls = 0, swept = 0;
  for (const std::string& name : names) {
    auto skip = __skipped.find(name);
    if (skip != __skipped.end()) {
      std::fprintf(stderr, "api sweep: %s not called: %s\n", name.c_str(), skip->second.c_str());
      continue;
    }
    for (size_t i = 0; i < lists.size(); ++i) {
      // Looked up again for every call: a call may have reset the globals
      // (setfenv) or changed what the name holds.
      lua_State* L = lua::state();
      lua_getfield(L, LUA_REGISTRYINDEX, "api sweep globals");
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, "api sweep globals");
      }
      lua_replace(L, LUA_GLOBALSINDEX);
      lua_getfield(L, LUA_GLOBALSINDEX, name.c_str());
      if (lua_type(L, -1) != LUA_TFUNCTION) {
        lua_pop(L, 1);
        continue;
      }
      for (int v : lists[i]) push_value(L, v);
      std::snprintf(__current, sizeof __current, "%s with argument list %zu", name.c_str(), i);
      ::alarm(60);
      lua::_pcall(L, int(lists[i].size()), 0);
      ::alarm(0);
      lua_settop(L, 0);
      ++calls;
    }
    ++swept;
    std::fprintf(stderr, "api sweep: %s\n", name.c_str());
    std::snprintf(__current, sizeof __current, "the clean-up after %s", name.c_str());
    ::alarm(60);
    clean_up();
    ::alarm(0);
  }
  // What the calls asked for (a run, a reset, quitting) happens here.
  std::snprintf(__current, sizeof __current, "the frame steps after the sweep");
  ::alarm(60);
  for (int i = 0; i < 3; ++i) pimlo_step();
  // The sweep's own load of the GL library given back, so that the platform
  // frees what it keeps for it; the driver itself stays pinned.
  SDL_GL_UnloadLibrary();
  shutdown_pimlo();
  ::alarm(0);
  std::error_code ec;
  fs::remove_all(root, ec);
  std::fprintf(stderr, "api sweep: %zu functions, %zu calls, %zu error boxes\n", swept, calls, __boxes);
  return swept > 0 ? 0 : 1;
}
