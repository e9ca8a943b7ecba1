// Console state that only the tests read or set, and its focus seam; only the
// tests and console.cpp include this header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

namespace pimlo::tool {

extern bool __init;                                    // the console has started
extern int32_t __cursor_y;                             // the print row
extern std::string __cur_line;                         // the input line
extern size_t __cur_cur;                               // the cursor, 0 to the line's length
extern std::deque<std::string> __history;              // lines entered, oldest first
extern size_t __hist_cur;                              // browsing index into the history
extern std::unordered_map<std::string, double> __press_times;  // seconds each repeating key is held
extern uint8_t __lwhite;                               // index the text was last drawn in
extern uint8_t __lblack;                               // index the background was last drawn in

// Focus seam: whether the console window has input focus. The platform's
// window flag by default; the offscreen driver never gives focus, so tests
// put their own answer here.
using focus_fn_t = bool (*)();
extern focus_fn_t __focus;

}  // namespace pimlo::tool
