// The developer console in process, on SDL's offscreen driver: its start-up
// picture, wrapping and scrolling read back from its screen bytes against
// text drawn independently, recolouring after palette changes, the input line
// edited through the keyboard sampling seam, key repeat, entered lines run
// in a real script state, and the console's own window, chunk and font taken
// away under it.
#include "pimlo/base/debug.h"
#include "pimlo/gfx/state.h"
#include "pimlo/base/time.h"
#include "pimlo/base/quit.h"
#include "pimlo/memory/memory.h"
#include "pimlo/gfx/drawing.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/splash.h"
#include "pimlo/gfx/text.h"
#include "pimlo/gfx/window.h"
#include "pimlo/input/input.h"
#include "pimlo/tool/console.h"
#include "pimlo/lua/lua.h"
#include "pimlo/core/events.h"
#include "pimlo/audio/audio_testing.h"
#include "pimlo/base/time_testing.h"
#include "pimlo/gfx/gfx_testing.h"
#include "pimlo/input/input_testing.h"
#include "pimlo/lua/lua_testing.h"
#include "pimlo/tool/console_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "testutil.h"

using namespace pimlo;

namespace {

using bytes_t = std::vector<uint8_t>;

// The keyboard that sampling reads, and the keys behind each console button.
bytes_t __kb(SDL_NUM_SCANCODES);
const uint8_t* test_keyboard(int* n) {
  *n = int(__kb.size());
  return __kb.data();
}
const std::map<std::string, SDL_Scancode> __scancodes = {
    {"backspace", SDL_SCANCODE_BACKSPACE}, {"up", SDL_SCANCODE_UP},         {"down", SDL_SCANCODE_DOWN},
    {"left", SDL_SCANCODE_LEFT},           {"right", SDL_SCANCODE_RIGHT},   {"erase", SDL_SCANCODE_DELETE},
    {"enter", SDL_SCANCODE_RETURN},        {"v", SDL_SCANCODE_V},           {"r", SDL_SCANCODE_R},
    {"escape", SDL_SCANCODE_ESCAPE},       {"shift", SDL_SCANCODE_LSHIFT},  {"ctrl", SDL_SCANCODE_RCTRL},
};

// A fake engine clock: pauses move it on, nothing else does.
uint32_t __now = 0;
uint32_t fake_tick() { return __now; }
void fake_delay(uint32_t ms) { __now += ms; }

bool __has_focus = true;
bool test_focus() { return __has_focus; }

constexpr uint8_t black = 0, white = 33;  // darkest and brightest of the default palette

struct ConsoleTest : ::testing::Test {
  testutil::capture_t cap;
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    time::__tick = fake_tick;
    time::__delay = fake_delay;
    time::__start_time = 0;
    __now = 0;  // t() = 0: the cursor block is hidden
    time::__ddelta_time = 0.016;
    testutil::fresh_engine_memory();
    gfx::init_text();
    gfx::init_gfx();
    gfx::init_windows();
    input::controls_clear();
    input::reset_input();
    std::fill(__kb.begin(), __kb.end(), 0);
    input::__keyboard_state = test_keyboard;
    __has_focus = true;
    tool::__focus = test_focus;
    tool::__history.clear();
    tool::__hist_cur = 0;
    tool::__cur_line.clear();
    tool::__cur_cur = 0;
    lua::init_lua();
    // A game window first, as a game that starts the console would have.
    ASSERT_TRUE(gfx::newwin("game", 32, 32, 1, "fixed", "fixed", -1, false));
    // The first window's splash ran on the fake clock and restarted it: back to t() = 0.
    time::__start_time = 0;
    __now = 0;
    testutil::pin_loaded_libraries();
    tool::init_console();
    ASSERT_TRUE(tool::__init);
  }
  void TearDown() override {
    tool::shutdown_console();
    lua::__running = false;
    lua::shutdown_lua();
    gfx::shutdown_windows();
    gfx::shutdown_gfx();
    gfx::shutdown_text();
    testutil::clear_engine_memory();
    input::controls_clear();
    input::reset_input();
    input::__keyboard_state = SDL_GetKeyboardState;
    tool::__focus = nullptr;
    time::__tick = SDL_GetTicks;
    time::__delay = SDL_Delay;
  }

  static gfx::surface_t* screen() { return gfx::_getwin("pimlo_console")->screen.get(); }
  // Rows y0 to y1 (excluded) of a surface's bytes.
  static bytes_t rows(const gfx::surface_t* s, int y0, int y1) {
    const uint8_t* p = *s->px;
    return bytes_t(p + size_t(y0) * s->w, p + size_t(y1) * s->w);
  }
  static bytes_t rows(int y0, int y1) { return rows(screen(), y0, y1); }

  // Lines drawn by the game's own state into a surface of the console's
  // width, 12 rows a line, cleared to `bg`: what the console should show.
  static bytes_t reference(const std::vector<std::string>& lines, int32_t x, bool prompt, uint8_t ink = white,
                           uint8_t bg = black) {
    uint32_t h = uint32_t(12 * lines.size());
    gfx::newsrf(192, h, "ref", -1);
    gfx::target("ref");
    gfx::cls(bg);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (prompt && i == 0) gfx::print(std::string("> "), 1, 0, ink);
      gfx::print(lines[i], x, int32_t(12 * i), ink);
    }
    bytes_t out = rows(gfx::_getsrf("ref"), 0, int(h));
    gfx::target();
    gfx::delsrf("ref");
    return out;
  }

  // One frame: the named console keys held, sampled by the event pump, then
  // the console's frame.
  static void frame(const std::vector<std::string>& held) {
    std::fill(__kb.begin(), __kb.end(), 0);
    for (const std::string& k : held) __kb[__scancodes.at(k)] = 1;
    pimlo::update_events();
    tool::update_console();
  }
  // A press and release of a key, with modifiers held through it.
  static void press(const std::vector<std::string>& keys) {
    frame(keys);
    frame({});
  }
};

TEST(ConsoleNotStarted, EveryEntryPointDoesNothing) {
  testutil::capture_t cap;
  tool::console_print("x", "::");
  tool::console_raise();
  tool::console_input("x");
  tool::update_console();
  tool::shutdown_console();
  EXPECT_FALSE(tool::__init);
  EXPECT_EQ(gfx::_getwin("pimlo_console"), nullptr);
  EXPECT_TRUE(cap.lines.empty());
}

// The picture after start-up: logo, banner, help line and separator, on a
// background with no byte left as the grown chunk held it; a second start
// does nothing.
TEST_F(ConsoleTest, StartUpPicture) {
  gfx::window_t* win = gfx::_getwin("pimlo_console");
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(win->persistent);
  EXPECT_EQ(screen()->w, 192u);
  EXPECT_EQ(screen()->h, 384u);
  EXPECT_EQ(screen()->chunk, "__pimlo_console");
  EXPECT_EQ(screen()->addr, 0);
  EXPECT_EQ(SDL_GetWindowTitle(win->sdl_win.get()), std::string("PIMLO"));
  EXPECT_EQ(tool::__cursor_y, 64);
  EXPECT_EQ(__state, &state::__states[0]);
  EXPECT_EQ(gfx::winname(), "game");

  bytes_t all = rows(0, 384);
  EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](uint8_t b) { return b == black || b == white; }));
  // Background above and below the logo, which lies in rows 4 to 22 from
  // column 2, its rows' last two pixels at the start of the next row.
  bytes_t top = rows(0, 4), gap = rows(23, 28);
  EXPECT_EQ(std::count(top.begin(), top.end(), black), long(top.size()));
  EXPECT_EQ(std::count(gap.begin(), gap.end(), black), long(gap.size()));
  bytes_t logo = rows(4, 23);
  EXPECT_GT(std::count(logo.begin(), logo.end(), white), 500);
  for (int y = 4; y < 23; ++y) EXPECT_EQ(rows(y, y + 1)[0], black) << y;

  EXPECT_EQ(rows(28, 40), reference({"PIMLO\xAD v0.0.6f"}, 2, false));
  EXPECT_EQ(rows(40, 52), reference({"Type help for help."}, 2, false));
  EXPECT_EQ(rows(52, 64), reference({std::string(32, ':')}, 0, false));
  bytes_t rest = rows(64, 384);
  EXPECT_EQ(std::count(rest.begin(), rest.end(), black), long(rest.size()));

  cap.lines.clear();
  tool::init_console();
  EXPECT_TRUE(cap.lines.empty());
  EXPECT_EQ(rows(0, 384), all);
  EXPECT_FALSE(state::__taken[2]);
}

// Text and x to lines: where each line ends, what it holds and the print
// row after it.
TEST_F(ConsoleTest, Wrapping) {
  struct case_t {
    std::string text;
    int32_t x;
    std::vector<std::string> lines;
  } cases[] = {
      {std::string(40, 'x'), 2, {std::string(31, 'x'), std::string(9, 'x')}},
      // the blank that the line breaks at is dropped
      {std::string(28, 'a') + " " + std::string(10, 'b'), 2, {std::string(28, 'a'), std::string(10, 'b')}},
      {"one two", 2, {"one two"}},
      {"a\n\nb", 2, {"a", "", "b"}},
      {"a\n", 2, {"a", ""}},
      // a tab breaks a line like a blank and shows as the space advance
      {std::string(30, 'x') + "\tyy", 2, {std::string(30, 'x'), "yy"}},
      {"a\tb", 2, {"a\tb"}},
      {"", 2, {""}},
      // typed lines, behind the prompt
      {std::string(30, 'z'), 13, {std::string(29, 'z'), "z"}},
      {"ls", 13, {"ls"}},
  };
  for (const case_t& c : cases) {
    tool::__cursor_y = 64;
    int32_t y = tool::_print(c.text, c.x, -1);
    int32_t end = 64 + 12 * int32_t(c.lines.size());
    EXPECT_EQ(y, end) << c.text;
    EXPECT_EQ(rows(64, end), reference(c.lines, c.x, c.x > 6)) << c.text;
  }
}

// A line that does not fit moves the screen up by the rows it misses; the
// freed rows at the bottom are index 0, not the background.
TEST_F(ConsoleTest, ScrollingMovesTheScreenBytes) {
  uint8_t* px = *screen()->px;
  for (int y = 0; y < 384; ++y) std::memset(px + y * 192, 40 + y % 7, 192);
  // grey, white, black: brightest 1, darkest 2; the pattern is neither
  gfx::palette(std::vector<uint32_t>{0x808080, 0xFFFFFF, 0x000000});
  tool::__cursor_y = 376;
  tool::console_print("x", nullptr);
  EXPECT_EQ(tool::__cursor_y, 384);
  for (int y = 0; y < 372; ++y) {
    bytes_t row = rows(y, y + 1);
    ASSERT_EQ(std::count(row.begin(), row.end(), 40 + (y + 4) % 7), 192) << y;
  }
  bytes_t want = reference({"x"}, 2, false, 1, 2);
  std::fill(want.begin() + 8 * 192, want.end(), 0);  // the x is 8 rows tall
  EXPECT_EQ(rows(372, 384), want);

  // At the bottom already: a whole line's rows.
  tool::console_print("y", nullptr);
  EXPECT_EQ(tool::__cursor_y, 384);
  EXPECT_EQ(rows(360, 372), want);
}

// A window shrunk below the print row brings the row back onto the screen
// before scrolling; grown past what the console has written, the new bytes
// are background before they show.
TEST_F(ConsoleTest, ResizedScreen) {
  gfx::window_t* win = gfx::_getwin("pimlo_console");
  uint32_t id = SDL_GetWindowID(win->sdl_win.get());
  tool::__cursor_y = 376;
  const bytes_t kept = rows(12, 100);  // the rebuilt screen starts with the same bytes
  gfx::_window_size_react(id, 2 * 192, 2 * 100);
  ASSERT_EQ(screen()->h, 100u);
  tool::console_print("x", nullptr);
  EXPECT_EQ(tool::__cursor_y, 100);
  EXPECT_EQ(rows(0, 88), kept);  // one line's rows went, not the whole screen
  EXPECT_EQ(rows(88, 100), reference({"x"}, 2, false));

  // Grown wider and taller with the print row low: rows above it now reach
  // bytes the chunk has only just gained.
  memory::chunk_t* c = memory::_find_chk("__pimlo_console");
  uint32_t before = c->size;
  tool::__cursor_y = 380;
  gfx::_window_size_react(id, 2 * 400, 2 * 400);
  ASSERT_EQ(screen()->w, 400u);
  ASSERT_GT(c->size, before);
  std::memset(c->data + before, 0x77, c->size - before);  // what a grown chunk may hold
  tool::console_print("x", nullptr);
  bytes_t all = rows(0, 400);
  EXPECT_EQ(std::count(all.begin(), all.end(), 0x77), 0);
}

// After a palette change the next print turns earlier text into the new
// brightest index and the background into the new darkest, in one pass.
TEST_F(ConsoleTest, RecolouringFollowsThePalette) {
  const bytes_t start = rows(0, 64);
  struct step_t {
    std::vector<uint32_t> palette;
    uint8_t text, background;  // what the start's white and black bytes become
  } steps[] = {
      {{0x000000, 0xFFFFFF}, 1, 0},
      // swapped: a second replacement would undo the first
      {{0xFFFFFF, 0x000000}, 0, 1},
      // one colour: text and background share it from then on
      {{0x808080}, 0, 0},
      {{0x000000, 0xFFFFFF}, 1, 1},
  };
  for (const step_t& s : steps) {
    gfx::palette(s.palette);
    tool::console_print("", nullptr);
    bytes_t now = rows(0, 64);
    for (size_t i = 0; i < now.size(); ++i)
      ASSERT_EQ(now[i], start[i] == white ? s.text : s.background) << s.palette.size() << " at " << i;
  }
  EXPECT_EQ(tool::__lwhite, 1);
  EXPECT_EQ(tool::__lblack, 0);
}

// The cursor block covers the cell at the cursor, one row into the next
// line, during odd quarter seconds of the engine clock.
TEST_F(ConsoleTest, CursorBlinks) {
  bytes_t plain = reference({"ab"}, 13, true);
  plain.resize(13 * 192, black);
  bytes_t block = plain;
  for (int y = 0; y < 13; ++y)
    for (int x = 18; x <= 24; ++x) block[y * 192 + x] = white;
  for (uint32_t ms : {0u, 250u, 499u, 500u, 750u}) {
    __now = ms;
    tool::__cursor_y = 64;
    tool::_print("ab", 13, 1);
    EXPECT_EQ(rows(64, 77), (ms / 250) % 2 ? block : plain) << ms;
  }
}

// Key sequences through the sampling seam: the input line, the cursor and
// the history after them.
TEST_F(ConsoleTest, EditingAndHistory) {
  debug::clipboard("XY");
  struct step_t {
    const char* typed;  // or, when null, the keys pressed together
    std::vector<std::string> keys;
  };
  struct case_t {
    const char* name;
    std::vector<step_t> steps;
    std::string line;
    size_t cursor;
    std::deque<std::string> history;
  } cases[] = {
      {"left, insert", {{"abc", {}}, {nullptr, {"left"}}, {nullptr, {"left"}}, {"X", {}}}, "aXbc", 2, {}},
      {"ctrl+left", {{"abc", {}}, {nullptr, {"ctrl", "left"}}, {"X", {}}}, "Xabc", 1, {}},
      {"left stops at 0", {{"a", {}}, {nullptr, {"left"}}, {nullptr, {"left"}}}, "a", 0, {}},
      {"right", {{"abc", {}}, {nullptr, {"ctrl", "left"}}, {nullptr, {"right"}}}, "abc", 1, {}},
      {"ctrl+right", {{"abc", {}}, {nullptr, {"ctrl", "left"}}, {nullptr, {"ctrl", "right"}}, {nullptr, {"right"}}},
       "abc", 3, {}},
      {"backspace", {{"abcd", {}}, {nullptr, {"left"}}, {nullptr, {"backspace"}}}, "abd", 2, {}},
      {"ctrl+backspace", {{"abcd", {}}, {nullptr, {"left"}}, {nullptr, {"ctrl", "backspace"}}}, "d", 0, {}},
      {"backspace at 0", {{"ab", {}}, {nullptr, {"ctrl", "left"}}, {nullptr, {"backspace"}}}, "ab", 0, {}},
      {"delete", {{"abcd", {}}, {nullptr, {"ctrl", "left"}}, {nullptr, {"erase"}}}, "bcd", 0, {}},
      {"ctrl+delete", {{"abcd", {}}, {nullptr, {"left"}}, {nullptr, {"left"}}, {nullptr, {"ctrl", "erase"}}}, "ab", 2, {}},
      {"delete at the end", {{"ab", {}}, {nullptr, {"erase"}}}, "ab", 2, {}},
      {"paste in the middle", {{"ab", {}}, {nullptr, {"left"}}, {nullptr, {"ctrl", "v"}}}, "aXYb", 3, {}},
      {"v alone", {{"ab", {}}, {nullptr, {"v"}}}, "ab", 2, {}},
      {"shift+enter", {{"a", {}}, {nullptr, {"shift", "enter"}}, {"b", {}}}, "a\nb", 3, {}},
      {"entered", {{"a\nb", {}}, {nullptr, {"enter"}}}, "", 0, {"a\nb"}},
      {"the same line twice",
       {{"one", {}}, {nullptr, {"enter"}}, {"one", {}}, {nullptr, {"enter"}}, {"two", {}}, {nullptr, {"enter"}}},
       "",
       0,
       {"one", "two"}},
      {"up and down to both ends",
       {{"one", {}}, {nullptr, {"enter"}}, {"two", {}}, {nullptr, {"enter"}}, {nullptr, {"up"}}, {nullptr, {"up"}},
        {nullptr, {"up"}}, {nullptr, {"down"}}},
       "two",
       3,
       {"one", "two"}},
      {"down past the last entry",
       {{"one", {}}, {nullptr, {"enter"}}, {nullptr, {"up"}}, {nullptr, {"down"}}, {nullptr, {"down"}}},
       "",
       0,
       {"one"}},
      {"up with no history", {{"ab", {}}, {nullptr, {"up"}}}, "ab", 2, {}},
  };
  for (const case_t& c : cases) {
    tool::__history.clear();
    tool::__hist_cur = 0;
    tool::__cur_line.clear();
    tool::__cur_cur = 0;
    tool::__cursor_y = 64;
    for (const step_t& s : c.steps) {
      if (s.typed)
        tool::console_input(s.typed);
      else
        press(s.keys);
    }
    EXPECT_EQ(tool::__cur_line, c.line) << c.name;
    EXPECT_EQ(tool::__cur_cur, c.cursor) << c.name;
    EXPECT_EQ(tool::__history, c.history) << c.name;
  }
  // An entered line is shown behind the prompt, and the print row moves on.
  tool::__cur_line.clear();
  tool::__cur_cur = 0;
  tool::__cursor_y = 64;
  tool::console_input("one");
  press({"enter"});
  EXPECT_EQ(tool::__cursor_y, 76);
  EXPECT_EQ(rows(64, 76), reference({"one"}, 13, true));
}

// A held key acts at once, then after half a second about every 0.05 s:
// with 16 ms frames, on frames 1, 32, 35 and 38.
TEST_F(ConsoleTest, KeyRepeat) {
  tool::console_input(std::string(50, 'x').c_str());
  std::vector<size_t> acted;
  for (size_t f = 1; f <= 40; ++f) {
    size_t before = tool::__cur_line.size();
    frame({"backspace"});
    if (tool::__cur_line.size() != before) acted.push_back(f);
  }
  EXPECT_EQ(acted, (std::vector<size_t>{1, 32, 35, 38}));
  frame({});
  EXPECT_EQ(tool::__press_times.at("backspace"), 0);
}

// Without focus the console takes no typing and no keys but Ctrl+R, which
// reruns the program; Escape stops it only with focus.
TEST_F(ConsoleTest, FocusEscapeAndRerun) {
  __has_focus = false;
  lua::__running = true;
  tool::console_input("a");
  press({"escape"});
  EXPECT_EQ(tool::__cur_line, "");
  EXPECT_TRUE(lua::running());
  press({"ctrl", "r"});
  EXPECT_TRUE(cap.has("ERR Can't run: nothing is loaded."));  // the run found nothing to run
  EXPECT_FALSE(lua::running());

  __has_focus = true;
  input::reset_input();
  lua::__running = true;
  press({"escape"});
  EXPECT_FALSE(lua::running());
  EXPECT_TRUE(input::quitting());
}

// Entered lines: plain words call the global of the first word with the
// others as texts, anything else runs as code.
TEST_F(ConsoleTest, EnteredLines) {
  lua::do_lua(
      "function rec(...) local s = 'rec' for i, v in ipairs({...}) do s = s .. '[' .. v .. ']' end log(s) end");
  struct case_t {
    const char* line;
    std::vector<std::string> logged;
  } cases[] = {
      {"rec", {"  . rec"}},
      {"rec ", {"  . rec[]"}},
      {"rec a", {"  . rec[a]"}},
      {"rec  a", {"  . rec[a]"}},
      {"rec a ", {"  . rec[a][]"}},
      {"rec a\nb", {"  . rec[a][b]"}},
      {"rec a/b.c\\d_E9", {"  . rec[a/b.c\\d_E9]"}},
      {"log(1 + 2)", {"  . 3"}},
      {"nothing a", {}},
      {" rec", {}},
      {"", {}},
  };
  for (const case_t& c : cases) {
    cap.lines.clear();
    tool::_process_entry(c.line);
    EXPECT_EQ(cap.lines, c.logged) << c.line;
  }
  // Signs make code, which here does not compile.
  for (const char* line : {"rec a-b", "rec\ta", "rec a,b"}) {
    cap.lines.clear();
    tool::_process_entry(line);
    ASSERT_EQ(cap.lines.size(), 1u) << line;
    EXPECT_EQ(cap.lines[0].compare(0, 4, "ERR "), 0) << line;
  }
  // The script print writes on the console.
  tool::__cursor_y = 64;
  tool::_process_entry("print('hello')");
  EXPECT_EQ(tool::__cursor_y, 76);
  EXPECT_EQ(rows(64, 76), reference({"hello"}, 2, false));
}

// The console's window or chunk taken away under it, by a game's calls.
TEST_F(ConsoleTest, WindowOrChunkTakenAway) {
  struct case_t {
    const char* name;
    void (*act)();
    bool stops;
  } cases[] = {
      {"window deleted", [] { gfx::delwin("pimlo_console"); }, true},
      {"window replaced",
       [] {
         gfx::newwin("pimlo_console", 16, 16, 1, "fixed", "fixed", -1, false);
         gfx::cls(7);
         gfx::window("game");
       },
       true},
      {"chunk deleted", [] { memory::delchk("__pimlo_console"); }, false},
  };
  for (const case_t& c : cases) {
    if (!tool::__init) tool::init_console();  // a console stopped this way can start again
    ASSERT_TRUE(tool::__init) << c.name;
    gfx::window_t* game = gfx::_getwin("game");
    std::memset(*game->screen->px, 5, 32 * 32);
    c.act();
    cap.lines.clear();
    tool::console_print("x", "::");
    tool::console_raise();
    tool::update_console();
    EXPECT_EQ(tool::__init, !c.stops) << c.name;
    bytes_t g = rows(game->screen.get(), 0, 32);
    EXPECT_EQ(std::count(g.begin(), g.end(), 5), 32 * 32) << c.name;
    if (!c.stops) continue;
    EXPECT_TRUE(cap.has(" !! The console's window or memory chunk is gone: the console is stopped.")) << c.name;
    // A replacement is the game's window: left as the game drew it.
    if (gfx::window_t* other = gfx::_getwin("pimlo_console")) {
      bytes_t o = rows(other->screen.get(), 0, 16);
      EXPECT_EQ(std::count(o.begin(), o.end(), 7), 16 * 16) << c.name;
    }
  }
}

// With the default font deleted the console prints nothing, also the error
// reports that drawing without a font would make; a new default font brings
// it back.
TEST_F(ConsoleTest, FontGone) {
  gfx::delfnt("default");
  const bytes_t before = rows(0, 384);
  debug::r_log("boom");
  tool::console_print("x", "--");
  tool::update_console();
  EXPECT_EQ(rows(0, 384), before);
  EXPECT_EQ(tool::__cursor_y, 64);
  EXPECT_TRUE(cap.has("ERR boom"));
  gfx::set_default_font();
  tool::console_print("x", nullptr);
  EXPECT_EQ(tool::__cursor_y, 76);
}

// Shut down by the engine or by closing its window: the window and chunk go
// and quitting is requested.
TEST_F(ConsoleTest, ShutDown) {
  for (bool closed : {false, true}) {
    if (!tool::__init) tool::init_console();
    ASSERT_TRUE(tool::__init);
    input::reset_input();
    cap.lines.clear();
    if (closed)
      gfx::_window_close_react(SDL_GetWindowID(gfx::_getwin("pimlo_console")->sdl_win.get()));
    else
      tool::shutdown_console();
    EXPECT_FALSE(tool::__init);
    EXPECT_TRUE(cap.has("  . Console was shut down.")) << closed;
    EXPECT_TRUE(input::quitting());
    EXPECT_EQ(gfx::_getwin("pimlo_console"), nullptr);
    EXPECT_EQ(memory::_find_chk("__pimlo_console"), nullptr);
    EXPECT_NE(gfx::_getwin("game"), nullptr);
  }
}

}  // namespace
