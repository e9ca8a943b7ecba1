// Helpers shared by the unit tests: log capture, box capture and temporary
// folders.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pimlo/base/time.h"
#include "pimlo/base/time_testing.h"

namespace testutil {

// Captures every log line (prefix included) and every error box while alive.
struct capture_t {
  capture_t();
  ~capture_t();
  std::vector<std::string> lines;
  std::vector<std::string> boxes;  // title + "\n" + body
  bool has(const std::string& line) const;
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

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);

}  // namespace testutil
