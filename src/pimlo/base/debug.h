// Log lines, error reports with the error box, duplicate (crash) logs, fatal
// stops and the hexadecimal text used by many messages.
#pragma once
#include <cstdint>
#include <string>

namespace pimlo::debug {

// What a script error carries out of the script call it ends.
enum class unwind_e {
  report,    // an error report: the protected call adds its place and traceback
  finished,  // a nested protected call's whole report, traceback included:
             // every call around it passes it on as it is
  stop,      // a stop: ends every enclosing script call, reported by none
};

// A script error on its way out of engine code. An error report made while
// a script call runs ends that call: r_log throws this, it unwinds the
// engine frames between (their RAII objects clean up) to the binding the
// script called, and the binding wrapper (lua's api<F>) hands it to the
// script engine as a Lua error; the protected call then reports it once,
// with its traceback. A stop and a nested call's finished report unwind the
// same way, told apart by `kind`, never by their text: a script can raise
// any text. Not a std::exception: nothing but the binding boundary catches
// it.
struct script_error_t {
  std::string message;
  unwind_e kind = unwind_e::report;
};

void log(const std::string& message);    // "  . " information line
void w_log(const std::string& message);  // " !! " warning line
// Error report: stops a running program and shows the error box. While a
// script call runs it does not return: it throws script_error_t, which ends
// the call (and the protected call writes the line and the box). So every
// `r_log(...); return ...;` returns only outside script calls.
void r_log(const std::string& message);
// A line for the developer console, without prefix; it goes nowhere until the
// console's sink is registered (and the console drops it until it starts).
void echo(const std::string& text);
void r_box(const std::string& title, const std::string& body);

void start_log(const std::string& name);
void logdupe(const std::string& name);
void end_log();

std::string hex(int32_t value, bool bytes = true, bool prefix = true);

[[noreturn]] void abort();
[[noreturn]] void abort(const std::string& message);
// Parenthesised so that the C library's assert macro never expands here;
// callers write (debug::assert)(condition, message).
void(assert)(bool condition, const std::string& message);
[[noreturn]] void abort_brutal();

void clipboard(const std::string& text);
std::string clipboard();

// Where the log currently goes (empty when not open); the duplicate's path is
// empty while there is none.
const std::string& logpath();
const std::string& duppath();

// The logger is a leaf: what it needs from the modules above it (the script
// runtime, the console, the package, the preference folder, the shut-down)
// reaches it through these sinks, filled by the engine core
// (pimlo::link_modules) and nowhere else, which checks that every one is
// set.
struct sinks_t {
  // First step of every error report: stops a running program. True while a
  // script call runs: the report then ends that call (r_log throws).
  bool (*report)(const std::string& message) = nullptr;
  // Prints a line on the developer console.
  void (*echo)(const std::string& text) = nullptr;
  // The loaded game's title, for the error box.
  std::string (*title)() = nullptr;
  // The preference folder, with a trailing "/", made when missing.
  std::string (*folder)() = nullptr;
  // Path of the first "<base>_NNN.txt" not yet present in that folder.
  std::string (*free_name)(const std::string& base) = nullptr;
  // A fatal stop's shut-down. False when shut-down is already under way, so
  // that a stop raised while shutting down does not start it again.
  bool (*shutdown)() = nullptr;
};
extern sinks_t __sinks;

}  // namespace pimlo::debug
