// Start-up, the frame step, shut-down and the engine reset: each calls the
// entries of every subsystem in one fixed order, and these four functions
// are the only lists of those orders (no module starts, resets or shuts
// down another). link_modules fills the one table per boundary by which a
// lower module reaches a higher one, and nothing else fills them. Called by
// main.cpp; reset also by the runtime.
#include "pimlo/core/core.h"

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pimlo/base/debug.h"
#include "pimlo/base/math.h"
#include "pimlo/base/quit.h"
#include "pimlo/base/system.h"
#include "pimlo/base/time.h"
#include "pimlo/file/file.h"
#include "pimlo/file/project.h"
#include "pimlo/memory/bank.h"
#include "pimlo/memory/memory.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/present.h"
#include "pimlo/gfx/splash.h"
#include "pimlo/gfx/state.h"
#include "pimlo/gfx/text.h"
#include "pimlo/gfx/window.h"
#include "pimlo/input/input.h"
#include "pimlo/audio/audio.h"
#include "pimlo/steam/discord.h"
#include "pimlo/steam/steam.h"
#include "pimlo/tool/console.h"
#include "pimlo/tool/export.h"
#include "pimlo/tool/manual.h"
#include "pimlo/lua/lua.h"
#include "pimlo/lua/lua_lib.h"
#include "pimlo/core/events.h"

namespace pimlo {

namespace {

bool __shutting_down = false;  // shut-down has begun

// A fatal stop's shut-down. It runs from inside the script that asked for
// the stop: errors of _shutdown must be reported there, not raised into a
// call that never returns, or the process would go on half shut down.
bool fatal_shutdown() {
  if (__shutting_down) return false;
  lua::_drop_script_calls();
  shutdown_pimlo();
  return true;
}

}  // namespace

void link_modules() {
  // The logger (base). A report first stops the running program; while a
  // script call runs, the logger then ends it (lua::error says so).
  debug::__sinks.report = lua::error;
  debug::__sinks.echo = [](const std::string& text) { tool::console_print(text, nullptr); };
  debug::__sinks.title = [] {
    std::string title;
    file::prjtitle(&title, nullptr);
    return title;
  };
  debug::__sinks.folder = [] {
    std::string folder = file::pref_path();
    file::abs_mkdir(folder, false);
    return folder;
  };
  debug::__sinks.free_name = [](const std::string& base) {
    return file::get_path(file::namefind(base + "_", ".txt", 3), false, true);
  };
  debug::__sinks.shutdown = fatal_shutdown;
  // The system queries (base) open a URL with the files module's opener.
  __opener = file::_open_desktop;
  // Graphics: a window's default close reaction stops the running program,
  // and the start-up splash pumps events between its frames.
  gfx::__above.stop = [] { lua::stop(false); };
  gfx::__above.pump = update_events;
  // The console runs typed lines through the script runtime.
  tool::__runner.run = lua::run;
  tool::__runner.stop = [] { lua::stop(false); };
  tool::__runner.code = lua::do_lua;
  tool::__runner.call = [](const std::string& name, const std::vector<std::string>* words) {
    if (words) {
      lua::call_lua(name, *words);
    } else {
      lua::call_lua(name);
    }
  };
  // The script runtime resets the engine before every run and may drive a
  // frame step itself.
  lua::__engine.reset = reset;
  lua::__engine.step = pimlo_step;

  std::vector<std::string> missing = _missing_links();
  if (missing.empty()) return;
  for (const std::string& name : missing) debug::w_log("Module link not set: " + name + ".");
  debug::abort_brutal();
}

std::vector<std::string> _missing_links() {
  std::vector<std::string> missing;
  auto check = [&missing](const char* name, bool set) {
    if (!set) missing.push_back(name);
  };
  // Each table is taken apart whole: the binding must name every member, so
  // an entry added to a table and not here fails to compile.
  {
    const auto& [report, echo, title, folder, free_name, shutdown] = debug::__sinks;
    check("debug::__sinks.report", report != nullptr);
    check("debug::__sinks.echo", echo != nullptr);
    check("debug::__sinks.title", title != nullptr);
    check("debug::__sinks.folder", folder != nullptr);
    check("debug::__sinks.free_name", free_name != nullptr);
    check("debug::__sinks.shutdown", shutdown != nullptr);
  }
  check("__opener", __opener != nullptr);
  {
    const auto& [stop, pump] = gfx::__above;
    check("gfx::__above.stop", stop != nullptr);
    check("gfx::__above.pump", pump != nullptr);
  }
  {
    const auto& [run, stop, code, call] = tool::__runner;
    check("tool::__runner.run", run != nullptr);
    check("tool::__runner.stop", stop != nullptr);
    check("tool::__runner.code", code != nullptr);
    check("tool::__runner.call", call != nullptr);
  }
  {
    const auto& [reset, step] = lua::__engine;
    check("lua::__engine.reset", reset != nullptr);
    check("lua::__engine.step", step != nullptr);
  }
  return missing;
}

void init_pimlo(int argc, char** argv) {
  // A process may be started with no arguments at all.
  link_modules();
  std::string program = (argc > 0 && argv && argv[0]) ? argv[0] : "";
  std::string folder = file::init_files(program);
  std::string main_script = file::loadprj(package_name);
  debug::start_log(log_name);
  file::logprj();

  char banner[64];
  std::snprintf(banner, sizeof banner, "Initializing PIMLO v%d.%d.%d%c.", version_major, version_minor,
                version_patch, version_letter);
  debug::log(banner);
  debug::log(program);
  debug::log("Running from: " + folder);
  debug::log("Running on Linux.");
  debug::log("Using SDL " + std::to_string(SDL_MAJOR_VERSION) + "." + std::to_string(SDL_MINOR_VERSION) + "." +
             std::to_string(SDL_PATCHLEVEL));
  debug::log("Using LuaJIT 2.1.1692716794");
  debug::log("Using Lua 5.1.4");

  SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER);
  gfx::init_opengl();
  SDL_SetHint("SDL_VIDEO_MINIMIZE_ON_FOCUS_LOSS", "0");
  state::newstate();
  memory::newchk(1, "_pimlo_");
  gfx::init_text();
  gfx::init_gfx();
  gfx::init_windows();
  SDL_CaptureMouse(SDL_TRUE);
  time::init_time();
  input::init_input();
  audio::init_audio(1.0, 1.0);
  math::srand();
  lua::exe_args_lua(argc, argv);
  lua::init_lua();
  debug::log("All systems initialized.");
  debug::log("");
  lua::load(main_script);
  lua::run();
}

void pimlo_step() {
  lua::update_lua();
  gfx::flip_all();
  time::update_time();
  steam::update_steam();
  discord::update_discord();
  update_events();
  tool::update_console();
  file::_reap_openers();
}

void shutdown_pimlo() {
  __shutting_down = true;
  debug::log("");
  debug::log("Initiating shutdown.");
  lua::shutdown_lua();
  steam::shutdown_steam();
  discord::shutdown_discord();
  tool::shutdown_console();
  tool::shutdown_manual();
  gfx::shutdown_windows();
  gfx::shutdown_opengl();
  gfx::shutdown_gfx();  // fonts and text included
  input::shutdown_input();
  audio::shutdown_audio();
  memory::freemem();
  file::closeprj();
  char line[64];
  std::snprintf(line, sizeof line, "Application ran for %f seconds.", time::t());
  debug::log(line);
  SDL_Quit();
  debug::log("All systems shut down.");
  debug::end_log();
}

void reset() {
  time::reset_time();
  audio::reset_audio();
  gfx::reset_text();
  gfx::reset_windows();
  gfx::reset_gfx();
  bank::reset_banks();
  input::reset_input();
  reset_events();
  lua::reset_lua();
}

bool shutting_down() { return __shutting_down; }

}  // namespace pimlo
