#include "testutil.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pimlo/debug.h"
#include "pimlo/memory.h"
#include "pimlo/state.h"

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
        if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
        return 0;
      },
      nullptr);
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
