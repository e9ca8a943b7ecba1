// Developer console: a window of its own in which the engine prints its
// messages and a developer types lines, run as calls of script globals or as
// script code. No start-up path starts it: until init_console has run, and
// after its shut-down, every entry point does nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace pimlo::tool {

// ---- Entry points ----
void init_console();
// Per frame, after the event pump: keys, the input line, Ctrl+R and Escape.
void update_console();
// Prints text from the print row, after a separator row of `pattern` when
// one is given.
void console_print(const std::string& text, const char* pattern);
// Typed text for the input line; the event pump hands it every text-input event.
void console_input(const char* text);
// Raises the console window (a program stopped).
void console_raise();
// Ends the console and requests quitting.
void shutdown_console();
// The console window's close reaction.
void _shutdown_console(const std::string& name);

// ---- Drawing. Each selects the console's draw state and ends by selecting
// draw state 0; each does nothing while another console drawing runs. ----
// Lays text out from the print row at x, wrapping at the screen's width,
// with a cursor block at byte `cursor` (-1: none); returns the y below it.
int32_t _print(const std::string& text, int32_t x, int32_t cursor);
// A full-width row of the pattern repeated, at the print row.
void _nice_line(const char* pattern);

// ---- Entered lines ----
// A line of plain words (letters, digits, "_", ".", "/", "\", blanks and
// newlines) calls the global named by its first word: without any blank or
// newline with no argument (`has_words` false), else with the words that
// follow as texts. Any other line is script code.
enum class line_e { call, code };
line_e _line_kind(const std::string& line, std::string* name, std::vector<std::string>* words, bool* has_words);
void _process_entry(const std::string& line);

// ---- Console keys, all of player -999 ----
void _init_inputs();
void _set_input(const std::string& name, const std::string& ids);
void _update_inputs();
// A press this frame, or a repeat once the key has been held half a second.
bool _btnp(const std::string& name);
bool _focused();

// What the console asks of the script runtime above it, filled by the core
// (pimlo::link_modules) and nowhere else.
struct runner_t {
  void (*run)() = nullptr;                        // Ctrl+R: run the loaded program again
  void (*stop)() = nullptr;                       // Escape: stop the running program
  void (*code)(const std::string& code) = nullptr;  // a line of script code
  // A line of words: the global named `name`, with the words as texts, or
  // with no argument at all when `words` is null.
  void (*call)(const std::string& name, const std::vector<std::string>* words) = nullptr;
};
extern runner_t __runner;

}  // namespace pimlo::tool
