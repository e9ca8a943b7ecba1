// Log, error reports and fatal stops. Owns the log file and the duplicate
// (crash) log; every subsystem reports through log, w_log and r_log. A leaf:
// the script runtime, the console, the package and the shut-down are reached
// through the sinks the core registers. The error box goes through the
// platform unless a test hook replaces it; its text also goes to stderr.
#include "pimlo/base/debug.h"
#include "pimlo/base/debug_testing.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "pimlo/base/bytes.h"

namespace pimlo::debug {

std::ofstream __log_file;  // the log file; open from start_log to end_log
std::string __logpath;     // the log file's path; empty when it could not be made
std::ofstream __log_dupe;  // the duplicate log; open after logdupe
std::string __duppath;     // the duplicate's path; empty while there is none
sinks_t __sinks;           // what the logger reaches above it; see debug.h
line_hook_t __line_hook = nullptr;
box_hook_t __box_hook = nullptr;

namespace {

void write_line(const char* prefix, const std::string& message) {
  std::string line = prefix + message;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  if (__log_file.is_open()) __log_file << line << '\n' << std::flush;
  if (__log_dupe.is_open()) __log_dupe << line << '\n' << std::flush;
  if (__line_hook) __line_hook(line);
}

void show_box(const std::string& title, const std::string& body) {
  // A box may have no display to appear on (a start-up failure on a headless
  // machine): its text also reaches a terminal.
  std::fprintf(stderr, "%s\n%s\n", title.c_str(), body.c_str());
  std::fflush(stderr);
  if (__box_hook) {
    __box_hook(title, body);
    return;
  }
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), body.c_str(), nullptr);
}

// The box's last line: where the full log is, or that none could be written.
std::string log_where() {
  const std::string& path = __duppath.empty() ? __logpath : __duppath;
  if (path.empty()) return "No log file could be written.";
  return "Full log is available at: " + path;
}

}  // namespace

void log(const std::string& message) { write_line("  . ", message); }
void w_log(const std::string& message) { write_line(" !! ", message); }

void r_log(const std::string& message) {
  // Inside a script call the report ends the call here: the protected call
  // writes the line and the box once, with the traceback.
  if (__sinks.report(message)) throw script_error_t{message};
  write_line("ERR ", message);
  echo(message);
  std::string title = __sinks.title();
  r_box(title + " has encountered an error",
        "Please send this to the developers to help them resolve this issue:\nERR " + message + "\n" +
            log_where());
}

void echo(const std::string& text) { __sinks.echo(text); }

void r_box(const std::string& title, const std::string& body) { show_box(title, body); }

void start_log(const std::string& name) {
  std::string path = __sinks.folder() + name;
  __duppath.clear();
  __logpath = path;
  __log_file.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  int err = errno;
  bool failed = !__log_file.is_open() || __log_file.fail();
  if (failed) log("Failed to create log file on start.");
  log("Starting log.");
  if (failed) {
    __log_file.close();
    // The box must not point at a file that does not exist.
    __logpath.clear();
    r_log("Could not create file '" + path + "': " + std::strerror(err) + ".");
  } else {
    log("Writing to " + path);
  }
}

void logdupe(const std::string& name) {
  std::string path = __sinks.free_name(name);
  log("Duplicating log to " + path);
  if (__log_dupe.is_open()) {
    log("Closing previous dupe.");
    __log_dupe.close();
  }
  __log_dupe.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  // Only a duplicate that really opened may be named in the error box.
  if (!__log_dupe.is_open()) {
    __duppath.clear();
    return;
  }
  __duppath = path;
  std::ifstream in(__logpath, std::ios::in | std::ios::binary);
  if (in.is_open()) __log_dupe << in.rdbuf();
  __log_dupe.flush();
}

void end_log() {
  log("Ending Log.");
  __log_file.close();
  if (__log_dupe.is_open()) __log_dupe.close();
}

const std::string& logpath() { return __logpath; }
const std::string& duppath() { return __duppath; }

std::string hex(int32_t value, bool bytes, bool prefix) {
  uint32_t u = uint32_t(value);
  int n = 1;  // digits needed, at least one
  while (n < 8 && (u >> (4 * n)) != 0) ++n;
  if (bytes && (n & 1)) ++n;
  std::string out = prefix ? "0x" : "";
  for (int i = n - 1; i >= 0; --i) out += bytes::hex_digits[(u >> (4 * i)) & 15];
  return out;
}

void abort() {
  // A fatal stop raised while shutting down (say from a script's _shutdown)
  // must not start shut-down a second time: the sink says so, and the log
  // is closed here.
  if (!__sinks.shutdown()) {
    if (__log_file.is_open() || __log_dupe.is_open()) end_log();
  }
  std::exit(1);
}

void abort(const std::string& message) {
  write_line("ABORT ", message);
  abort();
}

void(assert)(bool condition, const std::string& message) {
  if (!condition) abort("Assert Failed: " + message);
}

void abort_brutal() { std::abort(); }

void clipboard(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

std::string clipboard() {
  if (!SDL_HasClipboardText()) return "";
  char* t = SDL_GetClipboardText();
  std::string out = t ? t : "";
  SDL_free(t);
  return out;
}

}  // namespace pimlo::debug
