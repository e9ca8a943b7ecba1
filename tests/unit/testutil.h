// Helpers shared by the unit tests: log capture, box capture and temporary
// folders.
#pragma once
#include <string>
#include <vector>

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

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);

}  // namespace testutil
