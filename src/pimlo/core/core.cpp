// Start-up, the frame step, shut-down and the engine reset: each calls the
// entries of every subsystem in one fixed order, written out below. Also the
// system queries (battery, preferred language, opening a URL).
#include "pimlo/core/core.h"

#include <SDL.h>

#include <cstdio>

#include "pimlo/audio/audio.h"
#include "pimlo/memory/bank.h"
#include "pimlo/tool/console.h"
#include "pimlo/base/debug.h"
#include "pimlo/steam/discord.h"
#include "pimlo/file/file.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/splash.h"
#include "pimlo/gfx/text.h"
#include "pimlo/input/input.h"
#include "pimlo/lua/lua.h"
#include "pimlo/tool/manual.h"
#include "pimlo/base/math.h"
#include "pimlo/memory/memory.h"
#include "pimlo/base/state.h"
#include "pimlo/steam/steam.h"
#include "pimlo/base/time.h"
#include "pimlo/gfx/window.h"

namespace pimlo {

namespace {
bool __shutting_down = false;  // shut-down has begun
}  // namespace

void init_pimlo(int argc, char** argv) {
  // A process may be started with no arguments at all.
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
  gfx::init_windows(input::quit);
  gfx::init_splash(input::quitting);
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
  input::update_input();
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
  gfx::shutdown_gfx();
  gfx::shutdown_text();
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
  lua::reset_lua();
}

bool shutting_down() { return __shutting_down; }

int32_t sysbat(bool* on_battery, int32_t* seconds) {
  int secs = -1, pct = -1;
  SDL_PowerState st = SDL_GetPowerInfo(&secs, &pct);
  if (on_battery) *on_battery = st == SDL_POWERSTATE_ON_BATTERY;
  if (seconds) *seconds = secs;
  return pct;
}

void syslang(std::string* language, bool* has_language, std::string* country, bool* has_country) {
  *has_language = *has_country = false;
  SDL_Locale* list = SDL_GetPreferredLocales();
  if (!list) return;
  if (list[0].language) {
    *language = list[0].language;
    *has_language = true;
    if (list[0].country) {
      *country = list[0].country;
      *has_country = true;
    }
  }
  SDL_free(list);
}

void url(const std::string& text) {
  if (text.find('"') != std::string::npos) {
    debug::w_log("Cannot open a url with a \" in it.");
    return;
  }
  file::_open_desktop(text);
}

}  // namespace pimlo
