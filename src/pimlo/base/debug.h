// Log lines, error reports with the error box, duplicate (crash) logs, fatal
// stops and the hexadecimal text used by many messages.
#pragma once
#include <cstdint>
#include <string>

namespace pimlo::debug {

void log(const std::string& message);    // "  . " information line
void w_log(const std::string& message);  // " !! " warning line
// Error report: stops a running program and shows the error box. Inside a
// script call it does not return: it ends the call as a script error.
void r_log(const std::string& message);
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

// Test seams. A line hook sees every line written (prefix included, no
// newline); a box hook replaces the platform's message box.
using line_hook_t = void (*)(const std::string& line);
using box_hook_t = void (*)(const std::string& title, const std::string& body);
extern line_hook_t __line_hook;
extern box_hook_t __box_hook;

}  // namespace pimlo::debug
