// The logger's test seams; only the tests and debug.cpp include this header.
#pragma once
#include <string>

namespace pimlo::debug {

// A line hook sees every line written (prefix included, no newline); a box
// hook replaces the platform's message box.
using line_hook_t = void (*)(const std::string& line);
using box_hook_t = void (*)(const std::string& title, const std::string& body);
extern line_hook_t __line_hook;
extern box_hook_t __box_hook;

}  // namespace pimlo::debug
