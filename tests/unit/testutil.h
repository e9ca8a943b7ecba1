// Helpers shared by the unit tests: log capture, box capture, temporary
// folders, a game's folders and package.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pimlo/base/time.h"
#include "pimlo/base/time_testing.h"
#include "pimlo/file/project.h"

namespace testutil {

// Captures every log line (prefix included) and every error box while alive.
struct capture_t {
  capture_t();
  ~capture_t();
  std::vector<std::string> lines;
  std::vector<std::string> boxes;  // title + "\n" + body
  bool has(const std::string& line) const;
  // The error lines ("ERR " first) among those captured.
  std::vector<std::string> errs() const;
  // The lines logged since the last call.
  std::vector<std::string> take();
};

// The engine's memory as start-up leaves it: draw state 0 current, with the
// engine chunk "_pimlo_" of 1 byte. clear_engine_memory forgets both.
void fresh_engine_memory();
void clear_engine_memory();

// Keeps every library loaded so far loaded for good. SDL unloads the GL
// driver with the last window, and the leak checker then reports the
// driver's own allocations against an unknown module; pinned, that memory
// stays reachable from the driver. Call it once a window exists.
void pin_loaded_libraries();
// Loads the GL driver once more than SDL's windows do and pins it, for tests
// whose windows all go before a new one comes (a shader falling back, a
// window closed during the splash): SDL would otherwise unload the driver in
// the middle of the test.
void keep_gl_loaded();

// A fresh temporary folder, removed with everything in it at the end.
struct tempdir_t {
  tempdir_t();
  ~tempdir_t();
  std::string path;  // ends with '/'
};

// Sets the time zone for its lifetime and puts the previous one back, even
// when an assertion ends the test early.
struct scoped_tz_t {
  explicit scoped_tz_t(const char* tz);
  ~scoped_tz_t();
  bool had = false;
  std::string saved;
};

// The engine clock on virtual time while alive: the tick moves only when the
// engine sleeps, so frame pacing and the start-up splash never wait, and
// every frame lasts exactly its target duration. The clock it replaced
// comes back at the end.
struct virtual_clock_t {
  virtual_clock_t();
  ~virtual_clock_t();
  virtual_clock_t(const virtual_clock_t&) = delete;
  virtual_clock_t& operator=(const virtual_clock_t&) = delete;
  static uint32_t now;                       // the virtual tick in milliseconds
  static void (*on_sleep)(uint32_t now);     // called after every sleep, when set
  pimlo::time::tick_fn_t saved_tick;
  pimlo::time::delay_fn_t saved_delay;
};

// The file module's folder globals, saved when made and put back when gone
// (also when an assertion ends the test early). set() points the current,
// working and executable folders at `game` and the preference folder at
// `pref` (both end with '/').
struct paths_t {
  paths_t();
  ~paths_t();
  paths_t(const paths_t&) = delete;
  paths_t& operator=(const paths_t&) = delete;
  void set(const std::string& game, const std::string& pref);
  std::string path, work_path, load_path, prefpath, exe_name;  // the saved values
};

// A game's folders in a fresh temporary folder, made, with the file
// module's folder globals on them while alive (paths_t::set): `exe`, the
// current, working and executable folder, and `pref`, the preference folder.
// Each is given inside the temporary folder ("" for the folder itself).
struct game_dirs_t {
  explicit game_dirs_t(const std::string& exe_in = "exe/", const std::string& pref_in = "pref/");
  tempdir_t tmp;
  std::string exe, pref;  // full paths, ending with '/'
  paths_t paths;
};

// The project the exporter works on, while alive: its title, developer,
// root and name saved when made (the root then "main.lua", the name
// "main") and put back when gone, the export info's entries, package name
// and icon then cleared.
struct project_t {
  project_t();
  ~project_t();
  project_t(const project_t&) = delete;
  project_t& operator=(const project_t&) = delete;
  std::string title, dev, root, name;  // the saved values
};

// Opens a package holding `files` (title "T", developer "D", main script
// "main.lua") as start-up opens data.pmk, so that the loaders are served
// from it: "", or what the writer or the reader refused. file::closeprj
// closes it.
std::string open_package(const std::vector<pimlo::file::prjentry_t>& files);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);

}  // namespace testutil
