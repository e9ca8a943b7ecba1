// Path model and game package (first cut: the folders, the preference folder
// and the missing-package failure).
#include "pimlo/file.h"

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "pimlo/debug.h"

namespace pimlo::file {

std::string __path;       // current folder, ends with '/'
std::string __work_path;  // working folder, ends with '/'
std::string __load_path;  // executable's folder, ends with '/'
std::string __prefpath;   // preference folder; empty until first asked for
std::string __title;      // the game's title
std::string __dev;        // the developer's name

namespace {
bool exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}
}  // namespace

std::string init_files(const std::string& program_path) {
  std::string exe = program_path;
  // Started through PATH (no separator) or with no argument at all: the
  // program path says nothing about where the executable lies.
  if (exe.find('/') == std::string::npos) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) exe.assign(buf, size_t(n));
  }
  char real[PATH_MAX];
  if (::realpath(exe.c_str(), real)) exe = real;
  std::string folder = exe.substr(0, exe.find_last_of('/') == std::string::npos ? exe.size() : exe.find_last_of('/'));
  if (::chdir(folder.c_str()) != 0) {
  }
  __path = __work_path = __load_path = folder + "/";
  __prefpath.clear();
  return __path;
}

std::string pref_path() {
  if (__prefpath.empty()) {
    char* p = SDL_GetPrefPath(__dev.c_str(), __title.c_str());
    if (p) {
      __prefpath = p;
      SDL_free(p);
    } else {
      __prefpath = __load_path;
    }
  }
  return __prefpath;
}

std::string get_path(const std::string& name, bool, bool) {
  if (name.empty()) return __path;
  if (name[0] == '/') return name;
  return pref_path() + name;
}

std::string namefind(const std::string& base, const std::string& extension, int digits) {
  for (long n = 0;; ++n) {
    char num[32];
    std::snprintf(num, sizeof num, "%0*ld", digits, n);
    std::string p = pref_path() + base + num + extension;
    if (!exists(p)) return p;
  }
}

void abs_mkdir(const std::string& path, bool) {
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0775);
}

std::string loadprj(const std::string& name) {
  if (!exists(get_path(name, true, true))) {
    debug::r_box("Error while loading project", "Could not open '" + name + "'.");
    debug::abort();
  }
  return "";
}

void logprj() {}
void closeprj() {}

void prjtitle(std::string* title, std::string* developer) {
  if (title) *title = __title;
  if (developer) *developer = __dev;
}

}  // namespace pimlo::file
