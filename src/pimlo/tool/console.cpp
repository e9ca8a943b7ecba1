// Developer console. Owns its draw state, the memory chunk "__pimlo_console"
// whose first part is its window's screen, the window "pimlo_console", the
// keys of player -999, the print row, the input line with its cursor and
// history, and the held times of its repeating keys. The window and the
// chunk are looked up by name at every use: a script that deletes or
// replaces them leaves the console stopped. Called by the frame step (update),
// the event pump (typed text), the error reports, the script runtime and the
// script print (printing, raising), and the engine shut-down.
#include "pimlo/tool/console.h"
#include "pimlo/tool/console_testing.h"

#include <algorithm>
#include <cstring>

#include "pimlo/base/debug.h"
#include "pimlo/base/guard.h"
#include "pimlo/base/math.h"
#include "pimlo/base/quit.h"
#include "pimlo/base/time.h"
#include "pimlo/base/version.h"
#include "pimlo/memory/memory.h"
#include "pimlo/gfx/drawing.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/present.h"
#include "pimlo/gfx/state.h"
#include "pimlo/gfx/text.h"
#include "pimlo/gfx/window.h"
#include "pimlo/input/input.h"

namespace pimlo::tool {

bool __init = false;                                    // the console has started
uint8_t __csl_state = 0;                                // the console's draw-state slot (0: none taken yet)
int32_t __cursor_y = 28;                                // the print row: where the next output line starts
std::string __cur_line;                                 // the input line being typed (may hold newlines)
size_t __cur_cur = 0;                                   // the cursor: index into the input line
std::deque<std::string> __history;                      // the lines entered, oldest first
size_t __hist_cur = 0;                                  // browsing index; the history's size after each entry
std::unordered_map<std::string, double> __press_times;  // seconds each repeating key has been held
uint8_t __lwhite = 1;                                   // index the console's text was last drawn in
uint8_t __lblack = 0;                                   // index its background was last drawn in
focus_fn_t __focus = nullptr;                           // focus seam; null: the window's own flag
runner_t __runner;                                      // the script runtime's entries, set at start-up

namespace {

const double __rep_delay = 0.5;   // seconds a key is held before it repeats
const double __rep_inter = 0.05;  // seconds between repeats
bool __drawing = false;           // a console drawing runs: a nested one does nothing
bool __updating = false;          // update_console runs: a frame step from a typed line skips it
uint32_t __known_addr = 0;        // where the screen bytes the console has written begin
uint64_t __known = 0;             // how many of them: bytes past it are filled before use

constexpr const char* win_name = "pimlo_console";
constexpr const char* chunk_name = "__pimlo_console";
constexpr int32_t console_player = -999;
constexpr int32_t cell_w = 6;
constexpr int32_t cell_h = 12;
constexpr uint32_t logo_addr = 770;  // row 4, column 2 of the 192-pixel screen

// The logo: 192 x 19 palette indices (0 background, 1 picture), one byte a
// pixel as hex text, drawn in tools/console_logo.py.
const char __logo[] =
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000010000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000001010100000000000000000000000000000101010101010101010101010000000000000001010101010101010101010101010100000000"
    "01010100000000000000000001010100000000010101000000000000000000000000000000000000000101010101010101010000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000101010101000000000000000000000000000101010101010101010101010000000000000001010101010101010101010101010100000000"
    "01010100000000000000000001010100000000010101000000000000000000000000000000000000000101010101010101010000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000010101010101010000000000000000000000000101010000000000000000000101010000000000000000000001010100000000000000000000"
    "01010101010100000001010101010100000000010101000000000000000000000000000000000101010000000000000000000101010000000000000000000000"
    "00000000000100000000000000000000000100000000000000000000000100000000000000000000000100000000000000000000000100000000000000000000"
    "00000000000001010101000101010100000000000000000000000101010000000000000000000101010000000000000000000001010100000000000000000000"
    "01010101010100000001010101010100000000010101000000000000000000000000000000000101010000000000000000000101010000000000000000000001"
    "00000000010101000000000100000000010101000000000100000000010101000000000100000000010101000000000100000000010101000000000000000000"
    "00000000000101010100000001010101000000000000000000000101010000000000000000000101010000000000000000000001010100000000000000000000"
    "01010100000001010100000001010100000000010101000000000000000000000000000000000101010000000000000000000101010000000000000000000000"
    "00000000000100000000000000000000000100000000000000000000000100000000000000000000000100000000000000000000000100000000000000000000"
    "00000000010101010000000000010101010000000000000000000101010000000000000000000101010000000000000000000001010100000000000000000000"
    "01010100000001010100000001010100000000010101000000000000000000000000000000000101010000000000000000000101010000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000001010101000000010000000101010100000000000000000101010101010101010101010000000000000000000000000001010100000000000000000000"
    "01010100000001010100000001010100000000010101000000000000000000000000000000000101010000000000000000000101010000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000101010100000001010100000001010101000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000001010101000000010000000101010100000000000000000101010000000000000000000000000000000000000000000001010100000000000000000000"
    "01010100000000000000000001010100000000010101000000000000000000000000000000000101010000000000000000000101010000000000000000000101"
    "00000101000000000000000101000001000001000000010001010100000000000101010001000001000001010001010100010000010001010100000000000000"
    "00000000010101010000000000010101010000000000000000000101010000000000000000000000000000000000000000000001010100000000000000000000"
    "01010100000000000000000001010100000000010101000000000000000000000000000000000101010000000000000000000101010000000000000000000000"
    "01000100010000000000010000000100010001010001010001000000000000000100000001010001000100000000010000010100010001000000000000000000"
    "00000000000101010100000001010101000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001"
    "00000100010000000000010001000101010001000100010001010000000000000101000001000101000100010000010000010001010001010000000000000000"
    "00000000000001010101000101010100000000000000000000000101010000000000000000000000000000000000000000000001010100000000000000000000"
    "01010100000000000000000001010100000000010101000000000000000000000000000000000101010000000000000000000101010000000000000000000100"
    "00000100010000000000010001000100010001000000010001000000000000000100000001000001000100010000010000010000010001000000000000000000"
    "00000000000000010101010101010000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000101"
    "01000101000000000000000101000100010001000000010001010100000000000101010001000001000001010001010100010000010001010100000000000000"
    "00000000000000000101010101000000000000000000000000000101010000000000000000000000000000000001010101010101010101010101010100000000"
    "01010100000000000000000001010100000000010101010101010101010101010101000000000000000101010101010101010000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000001010100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000010000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000001000100010001000100010001000100010001000101010101010101010101010101010101010101"
    "01010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101"
    "01010101010101010101010101010101010101010101010101010101010101010101010101000100010001000100010001000100010001000000000000000000";

static_assert(sizeof(__logo) == 7296 + 1, "the logo is 192 x 19 bytes of hex text");

// The keys the console defines, in order; those that repeat get a held time.
struct console_key_t {
  const char* name;
  const char* ids;
  bool repeats;
};
const console_key_t __keys[] = {
    {"backspace", "k:backspace", true},
    {"up", "k:up", true},
    {"down", "k:down", true},
    {"left", "k:left", true},
    {"right", "k:right", true},
    {"erase", "k:delete", true},
    {"enter", "k:return", true},
    {"v", "k:v", true},
    {"r", "k:r", true},
    {"escape", "k:escape", true},
    {"shift", "k:lshift, k:rshift", false},
    {"ctrl", "k:lctrl, k:rctrl", false},
};

// The console window, when it is still the one the console made: its close
// reaction is the console's and its screen lives in the console's chunk.
// A script that deleted or replaced it, or the chunk, gives null.
gfx::window_t* console_window() {
  gfx::window_t* w = gfx::_getwin(win_name);
  if (!w || w->on_close != _shutdown_console || !w->screen || w->screen->chunk != chunk_name) return nullptr;
  return memory::_find_chk(chunk_name) ? w : nullptr;
}

// The console's chunk, when nothing lives in it any more: deleted at the
// console's shut-down, and at its start when a console stopped under a
// script left it behind.
void drop_chunk() {
  const memory::chunk_t* c = memory::_find_chk(chunk_name);
  if (c && c->parts.empty()) memory::delchk(chunk_name);
}

// Whether the console runs with its own window and chunk; when a script has
// taken either away, the console stops here, before anything is drawn. It
// can be reached from any error report, so it changes nothing but the flag.
bool alive() {
  if (!__init) return false;
  if (console_window()) return true;
  __init = false;
  debug::w_log("The console's window or memory chunk is gone: the console is stopped.");
  return false;
}

// One console drawing: the console's state is current, bound to the
// console's window, screen and chunk and clipped to the whole screen, from
// the constructor to the destructor, which selects draw state 0 again, also when an error unwinds.
// A drawing inside another (an error report made while drawing) gets no
// scope: it draws nothing.
struct scope_t {
  gfx::window_t* win = nullptr;
  bool outer = false;
  scope_t() {
    if (__drawing || !alive()) return;
    win = console_window();
    outer = true;
    __drawing = true;
    state::state(__csl_state);
    state_t& s = *__state;
    s.win = win;
    s.target = win->screen.get();
    s.chunk = memory::_find_chk(chunk_name);
    s.cam_x = s.cam_y = 0;
    s.fillp = 0;
    gfx::clip();  // the whole screen, and the drawing view worked out for it
    // Screen bytes the console has never written (a screen grown with its
    // window, or moved) are background before anything shows them.
    uint32_t addr = uint32_t(win->screen->addr);
    uint64_t size = uint64_t(win->screen->w) * win->screen->h;
    if (addr != __known_addr) __known_addr = addr, __known = 0;
    if (size > __known) {
      memory::memset(uint32_t(addr + __known), uint32_t(size - __known), __lblack);
      __known = size;
    }
  }
  ~scope_t() {
    if (!outer) return;
    __drawing = false;
    state::state(0);
  }
  scope_t(const scope_t&) = delete;
  scope_t& operator=(const scope_t&) = delete;
  bool ok() const { return win != nullptr && __state->font != nullptr; }
  int32_t w() const { return int32_t(win->screen->w); }
  int32_t h() const { return int32_t(win->screen->h); }
};

// Scrolls the screen so that a line at y fits: the rows it would pass the
// bottom by are dropped at the top, never more rows than the screen has,
// and the freed rows at the bottom become index 0. Lowers the print row as
// much; returns the y to draw at. The console's scope is open.
int32_t _auto_scroll(int32_t y, uint32_t h, uint32_t w) {
  int64_t d = int64_t(y) - h + cell_h;
  if (d <= 0) return y;
  __cursor_y = int32_t(std::max<int64_t>(int64_t(__cursor_y) - d, INT32_MIN));
  uint64_t rows = std::min<uint64_t>(uint64_t(d), h);
  uint32_t addr = uint32_t(__state->target->addr);
  uint64_t size = uint64_t(w) * h, gone = uint64_t(w) * rows;
  memory::memcpy(addr, uint32_t(addr + gone), uint32_t(size - gone));
  memory::memset(uint32_t(addr + size - gone), uint32_t(gone), 0);
  return int32_t(h) - cell_h;
}

// One segment of a line: the prompt when it is the start of an input line,
// the characters, and the cursor block during odd quarter seconds. Returns
// the y of the next line. The console's scope is open.
int32_t _print_line(int32_t x, int32_t y, const std::string& text, size_t start, size_t count, int32_t cursor,
                   uint8_t colour, int32_t w, int32_t h) {
  y = _auto_scroll(y, uint32_t(h), uint32_t(w));
  if (x > cell_w && start == 0) gfx::print(std::string("> "), 1, y, uint16_t(colour));
  gfx::print(text.substr(start, count), x, y, uint16_t(colour));
  int64_t at = int64_t(cursor) - int64_t(start);
  if (cursor >= 0 && at >= 0 && at <= int64_t(count) && (int64_t(time::t() * 4) & 1)) {
    int32_t cx = int32_t(x + cell_w * at);
    gfx::rectfill(cx - 1, y, cx + 5, y + cell_h, uint16_t(colour));
  }
  return y + cell_h;
}

// Earlier output and background follow a palette change: text to the new
// brightest index, background to the new darkest, in one pass. The
// console's scope is open.
void recolour(uint8_t darkest, uint8_t brightest, int32_t w, int32_t h) {
  if (brightest == __lwhite && darkest == __lblack) return;
  const uint8_t from[2] = {__lwhite, __lblack}, to[2] = {brightest, darkest};
  memory::memsbs(uint32_t(__state->target->addr), uint32_t(uint64_t(w) * h), from, to, 2);
  __lwhite = brightest;
  __lblack = darkest;
}

const input::button_t* key(const std::string& name) {
  auto p = input::__players.find(console_player);
  if (p == input::__players.end()) return nullptr;
  auto b = p->second.buttons.find(name);
  return b == p->second.buttons.end() ? nullptr : &b->second;
}
bool held(const std::string& name) {
  const input::button_t* b = key(name);
  return b && b->down;
}
bool pressed(const std::string& name) {
  const input::button_t* b = key(name);
  return b && b->down && !b->prev;
}

bool window_focused() {
  gfx::window_t* w = console_window();
  return w && (SDL_GetWindowFlags(w->sdl_win.get()) & SDL_WINDOW_INPUT_FOCUS);
}

void insert(const std::string& text) {
  __cur_line.insert(__cur_cur, text);
  __cur_cur += text.size();
}

// During start-up: the window shown, then a short pause of the engine clock.
void show_and_pause() {
  if (gfx::window_t* w = console_window()) gfx::_flip(w);
  time::freeze(0.05);
}

bool is_word_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '/' || c == '\\' || c == ' ' || c == '\n';
}

}  // namespace

// ---------------------------------------------------------------- life cycle

void init_console() {
  if (__init) return;
  // Whatever happens below, the game's draw state is current afterwards.
  on_exit_t back([] { state::state(0); });
  // Slots are never given back: a console started again takes its old one,
  // a copy of the current state as a new one would be.
  if (__csl_state != 0 && state::__taken[__csl_state]) {
    state::__states[__csl_state] = *__state;
    state::state(__csl_state);
  } else {
    uint8_t slot = state::newstate();
    if (slot == 0) return;  // all eight taken: the warning is logged
    __csl_state = slot;
  }
  __state->font = gfx::__default_font;
  drop_chunk();
  if (!memory::newchk(0, chunk_name)) return;
  if (!gfx::newwin(win_name, 192, 384, 2, "resize", "resize", 0, true)) {
    input::quit();
    drop_chunk();
    return;
  }
  gfx::wintitle("PIMLO");
  gfx::winonclose(_shutdown_console);
  _init_inputs();
  __init = true;
  // The screen's bytes are whatever the grown chunk held: background first,
  // then the logo, both in the indices the first print recolours.
  __lwhite = 1;
  __lblack = 0;
  __known = 0;
  {
    scope_t s;
    if (s.win) memory::write(uint32_t(s.win->screen->addr) + logo_addr, __logo);
  }
  __cursor_y = 28;
  show_and_pause();
  std::string banner = std::string("PIMLO\xAD v") + std::to_string(version_major) + "." +
                       std::to_string(version_minor) + "." + std::to_string(version_patch) + version_letter;
  console_print(banner, nullptr);
  console_print("Type help for help.", nullptr);
  if (!alive()) return;
  show_and_pause();
  _nice_line("::");
  if (!alive()) return;
  show_and_pause();
}

void shutdown_console() {
  if (!__init) return;
  if (alive()) {
    __cursor_y = _print("Good bye! :)", 2, -1);
    gfx::flip(win_name);
    gfx::delwin(win_name);
    drop_chunk();
  }
  debug::log("Console was shut down.");
  input::quit();
  __init = false;
}

void _shutdown_console(const std::string&) { shutdown_console(); }

// ---------------------------------------------------------------- printing

void console_print(const std::string& text, const char* pattern) {
  if (!__init || __drawing) return;
  if (pattern) _nice_line(pattern);
  __cursor_y = _print(text, 2, -1);
}

int32_t _print(const std::string& text, int32_t x, int32_t cursor) {
  scope_t s;
  if (!s.ok()) return __cursor_y;  // no console, or its font is gone: nothing shows
  const int32_t w = s.w(), h = s.h();
  gfx::pal();
  uint8_t darkest = 0, brightest = 0;
  gfx::darkestbrightest(&darkest, &brightest);
  // A window shrunk below the print row: the row comes back onto the screen.
  __cursor_y = std::min(__cursor_y, h);
  recolour(darkest, brightest, w, h);
  // Everything from the print row down is cleared; at the bottom that is
  // nothing (a rectangle given upside down would be turned over).
  if (__cursor_y < h) gfx::rectfill(0, __cursor_y, w - 1, h - 1, uint16_t(darkest));

  int32_t y = __cursor_y;
  int64_t pen = x;
  size_t start = 0, last_blank = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\t' || c == '\n' || c == ' ') last_blank = i;
    pen += cell_w;
    if (pen < w && c != '\n') continue;
    // The line ends at the last blank in it, which is dropped, or else
    // where the character that reached the right edge begins.
    bool at_blank = last_blank != std::string::npos && last_blank >= start;
    size_t end = at_blank ? last_blank : i;
    y = _print_line(x, y, text, start, end - start, cursor, brightest, w, h);
    start = at_blank ? end + 1 : end;
    pen = x + int64_t(cell_w) * int64_t(i - start + 1);
  }
  return _print_line(x, y, text, start, text.size() - start, cursor, brightest, w, h);
}

void _nice_line(const char* pattern) {
  scope_t s;
  if (!s.ok()) return;
  const int32_t w = s.w(), h = s.h();
  uint8_t darkest = 0, brightest = 0;
  gfx::darkestbrightest(&darkest, &brightest);
  __cursor_y = std::min(__cursor_y, h);
  __cursor_y = _auto_scroll(__cursor_y, uint32_t(h), uint32_t(w));
  gfx::rectfill(0, __cursor_y, w - 1, h - 1, uint16_t(darkest));
  gfx::color(brightest, 0);
  size_t n = std::strlen(pattern);
  if (n > 0) {
    int32_t x = 0;
    size_t i = 0;
    do {
      int32_t next = gfx::print(pattern[i], x, __cursor_y);
      if (next <= x) break;  // a character that does not advance would never fill the row
      x = next;
      i = (i + 1) % n;
    } while (x <= w - cell_w);
  }
  __cursor_y += cell_h;
}

void console_raise() {
  scope_t s;
  if (s.win) gfx::winfocus(true);
}

// ---------------------------------------------------------------- typing

void console_input(const char* text) {
  if (!text || !alive() || !_focused()) return;
  insert(text);
}

void update_console() {
  if (__updating || !alive()) return;
  restore_t updating(__updating, true);
  if (pressed("r") && held("ctrl")) __runner.run();
  if (!alive() || !_focused()) return;
  _update_inputs();
  const bool ctrl = held("ctrl"), shift = held("shift");
  if (_btnp("left")) __cur_cur = ctrl || __cur_cur == 0 ? 0 : __cur_cur - 1;
  if (_btnp("right")) __cur_cur = ctrl ? __cur_line.size() : std::min(__cur_cur + 1, __cur_line.size());
  if (_btnp("up")) {
    if (__hist_cur > 0) --__hist_cur;
    if (!__history.empty()) {
      __cur_line = __history[__hist_cur];
      __cur_cur = __cur_line.size();
    }
  }
  if (_btnp("down") && __hist_cur < __history.size()) {
    ++__hist_cur;
    __cur_line = __hist_cur < __history.size() ? __history[__hist_cur] : "";
    __cur_cur = __cur_line.size();
  }
  if (_btnp("v") && ctrl) insert(debug::clipboard());
  if (_btnp("backspace") && __cur_cur > 0) {
    size_t from = ctrl ? 0 : __cur_cur - 1;
    __cur_line.erase(from, __cur_cur - from);
    __cur_cur = from;
  }
  if (_btnp("erase") && __cur_cur < __cur_line.size()) __cur_line.erase(__cur_cur, ctrl ? std::string::npos : 1);
  if (_btnp("enter")) {
    if (shift) {
      insert("\n");
    } else {
      // The line is taken off the input line before it runs: a frame step
      // or an error report from inside it then sees an empty line.
      std::string line;
      line.swap(__cur_line);
      __cur_cur = 0;
      if (__history.empty() || __history.back() != line) __history.push_back(line);
      __hist_cur = __history.size();
      __cursor_y = _print(line, 13, -1);
      _process_entry(line);
      if (!alive()) return;
    }
  }
  if (pressed("escape")) __runner.stop();
  if (!alive()) return;
  // Redrawn in place every frame below the output: the print row stays.
  _print(__cur_line, 13, int32_t(std::min<size_t>(__cur_cur, INT32_MAX)));
}

line_e _line_kind(const std::string& line, std::string* name, std::vector<std::string>* words, bool* has_words) {
  name->clear();
  words->clear();
  *has_words = false;
  for (unsigned char c : line)
    if (!is_word_char(c)) return line_e::code;
  size_t first = line.find_first_of(" \n");
  *name = line.substr(0, first);
  if (first == std::string::npos) return line_e::call;
  *has_words = true;
  // The pieces between separators; an empty one between two neighbouring
  // separators is skipped, but one behind a separator at the very end is
  // a last, empty word.
  size_t at = first + 1;
  for (;;) {
    size_t next = line.find_first_of(" \n", at);
    std::string piece = line.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (next == std::string::npos) {
      words->push_back(piece);
      break;
    }
    if (!piece.empty()) words->push_back(piece);
    at = next + 1;
  }
  return line_e::call;
}

void _process_entry(const std::string& line) {
  std::string name;
  std::vector<std::string> words;
  bool has_words = false;
  line_e kind = _line_kind(line, &name, &words, &has_words);
  if (kind == line_e::code) {
    __runner.code(line);
  } else {
    __runner.call(name, has_words ? &words : nullptr);
  }
}

// ---------------------------------------------------------------- keys

void _init_inputs() {
  for (const console_key_t& k : __keys) {
    if (k.repeats)
      _set_input(k.name, k.ids);
    else
      input::defbtn(k.name, console_player, k.ids);
  }
}

void _set_input(const std::string& name, const std::string& ids) {
  input::defbtn(name, console_player, ids);
  __press_times[name] = 0;
}

void _update_inputs() {
  for (auto& [name, t] : __press_times) t = held(name) ? t + time::dt() : 0;
}

bool _btnp(const std::string& name) {
  if (pressed(name)) return true;
  auto it = __press_times.find(name);
  if (it == __press_times.end() || it->second < __rep_delay) return false;
  return math::mod(it->second - __rep_delay, __rep_inter) < time::dt();
}

bool _focused() { return __focus ? __focus() : window_focused(); }

}  // namespace pimlo::tool
