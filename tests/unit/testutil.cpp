#include "testutil.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pimlo/debug.h"

namespace testutil {

namespace {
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

tempdir_t::tempdir_t() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "pimlo_test_XXXXXX").string();
  char* p = mkdtemp(tmpl.data());
  path = std::string(p ? p : tmpl.c_str()) + "/";
}

tempdir_t::~tempdir_t() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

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
