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
};

// A fresh temporary folder, removed with everything in it at the end.
struct tempdir_t {
  tempdir_t();
  ~tempdir_t();
  std::string path;  // ends with '/'
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);

}  // namespace testutil
