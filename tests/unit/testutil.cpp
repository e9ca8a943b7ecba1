/*
 * Swaps engine globals for test values in constructors and undoes that in destructors, so a test's
 * changes end with its scope even when it stops early. The path, project, time zone and clock
 * guards each hold a snapshot of what they found, so overlapping guards of one kind must end in
 * reverse order of creation. Log capture instead resets its hooks to null. Free functions cover
 * engine memory, library pinning, packages and whole-file access.
 */
#include "testutil.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pimlo/base/debug.h"
#include "pimlo/gfx/state.h"
#include "pimlo/file/export_info.h"
#include "pimlo/file/file.h"
#include "pimlo/memory/memory.h"
#include "pimlo/base/debug_testing.h"
#include "pimlo/base/time_testing.h"
#include "pimlo/file/file_testing.h"
#include "pimlo/file/project_testing.h"

namespace testutil {

namespace {
// The hooks receive no object, so they find the capture through this pointer; keep one capture
// alive at a time, since any destructor clears it.
capture_t* __active = nullptr;
void on_line(const std::string& line) {
  if (__active) __active->lines.push_back(line);
}
void on_box(const std::string& title, const std::string& body) {
  if (__active) __active->boxes.push_back(title + "\n" + body);
}
}  // namespace

capture_t::capture_t() {
  __active = this;
  pimlo::debug::__line_hook = on_line;
  pimlo::debug::__box_hook = on_box;
}

capture_t::~capture_t() {
  __active = nullptr;
  pimlo::debug::__line_hook = nullptr;
  pimlo::debug::__box_hook = nullptr;
}

bool capture_t::has(const std::string& line) const {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> capture_t::errs() const {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.compare(0, 4, "ERR ") == 0) out.push_back(l);
  return out;
}

// Swapping leaves lines empty for the next call; boxes keep accumulating.
std::vector<std::string> capture_t::take() {
  std::vector<std::string> out;
  out.swap(lines);
  return out;
}

void fresh_engine_memory() {
  clear_engine_memory();
  pimlo::state::newstate();
  pimlo::memory::newchk(1, "_pimlo_");
}

void clear_engine_memory() {
  pimlo::memory::_clear_all();
  pimlo::state::_clear_all();
}

void pin_loaded_libraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        // RTLD_NOLOAD loads nothing new but raises the reference count of a library already
        // present, and the handle is deliberately never closed. The main program has an empty name
        // and is skipped.
        if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
        return 0;
      },
      nullptr);
}

void keep_gl_loaded() {
  // Must come before pinning, which only sees libraries already loaded.
  SDL_GL_LoadLibrary(nullptr);
  pin_loaded_libraries();
}

tempdir_t::tempdir_t() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "pimlo_test_XXXXXX").string();
  char* p = mkdtemp(tmpl.data());
  path = std::string(p ? p : tmpl.c_str()) + "/";
}

tempdir_t::~tempdir_t() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

scoped_tz_t::scoped_tz_t(const char* tz) {
  const char* old = std::getenv("TZ");
  // Unset and empty differ: an empty TZ means UTC, while an unset one means the system default, so
  // the destructor needs this flag as well as the text.
  had = old != nullptr;
  saved = old ? old : "";
  setenv("TZ", tz, 1);
  tzset();
}

scoped_tz_t::~scoped_tz_t() {
  if (had) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

uint32_t virtual_clock_t::now = 0;
void (*virtual_clock_t::on_sleep)(uint32_t) = nullptr;

virtual_clock_t::virtual_clock_t() : saved_tick(pimlo::time::__tick), saved_delay(pimlo::time::__delay) {
  now = 1000;
  on_sleep = nullptr;
  pimlo::time::__tick = [] { return now; };
  pimlo::time::__delay = [](uint32_t ms) {
    // A sleep of 16 at tick 1000 moves now to 1016, and on_sleep then receives 1016, not the
    // duration.
    now += ms;
    if (on_sleep) on_sleep(now);
  };
  // Pacing measures from the last frame's tick, which must be on this clock.
  pimlo::time::__last_time = now;
  pimlo::time::__start_time = now;
}

virtual_clock_t::~virtual_clock_t() {
  pimlo::time::__tick = saved_tick;
  pimlo::time::__delay = saved_delay;
  on_sleep = nullptr;
  // Both times are read again from the restored clock, so no virtual tick outlives the guard.
  pimlo::time::__last_time = saved_tick();
  pimlo::time::__start_time = saved_tick();
}

paths_t::paths_t()
    : path(pimlo::file::__path),
      work_path(pimlo::file::__work_path),
      load_path(pimlo::file::__load_path),
      prefpath(pimlo::file::__prefpath),
      exe_name(pimlo::file::__exe_name) {}

paths_t::~paths_t() {
  pimlo::file::__path = path;
  pimlo::file::__work_path = work_path;
  pimlo::file::__load_path = load_path;
  pimlo::file::__prefpath = prefpath;
  pimlo::file::__exe_name = exe_name;
}

void paths_t::set(const std::string& game, const std::string& pref) {
  pimlo::file::__path = pimlo::file::__work_path = pimlo::file::__load_path = game;
  pimlo::file::__prefpath = pref;
}

// Member order matters: tmp is built first because exe and pref extend its path, and paths is
// destroyed first, restoring the globals before the folder is removed.
game_dirs_t::game_dirs_t(const std::string& exe_in, const std::string& pref_in)
    : exe(tmp.path + exe_in), pref(tmp.path + pref_in) {
  std::filesystem::create_directories(exe);
  std::filesystem::create_directories(pref);
  paths.set(exe, pref);
}

project_t::project_t()
    : title(pimlo::file::__title), dev(pimlo::file::__dev), root(pimlo::file::__root), name(pimlo::file::__name) {
  pimlo::file::__root = "main.lua";
  pimlo::file::__name = "main";
}

project_t::~project_t() {
  pimlo::file::__title = title;
  pimlo::file::__dev = dev;
  pimlo::file::__root = root;
  pimlo::file::__name = name;
  pimlo::file::__files.clear();
  pimlo::file::__package.clear();
  pimlo::file::__icon.clear();
}

// A refusal by the writer returns before __data_file changes.
std::string open_package(const std::vector<pimlo::file::prjentry_t>& files) {
  std::string pkg;
  std::string refused = pimlo::file::writeprj("data", "T", "D", "main.lua", files, pkg);
  if (!refused.empty()) return refused;
  pimlo::file::__data_file = "data.pmk";
  return pimlo::file::_openprj(pkg);
}

// A missing file reads as "", just like an empty one.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

}  // namespace testutil
