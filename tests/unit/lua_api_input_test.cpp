// The input family of the script API in a real script state: argument
// conversions and overloads, the refusals of mouse and ctrlr, the reserved
// globals of the any-input and text-input callbacks and their errors, and
// quit with a deferred reset keeping the console player's buttons.
// The engine headers come first: the test framework defines an assert macro.
#include "pimlo/base/debug.h"
#include "pimlo/base/quit.h"
#include "pimlo/input/input.h"
#include "pimlo/lua/lua.h"
#include "pimlo/lua/lua_lib.h"
#include "pimlo/core/events.h"
#include "pimlo/input/input_testing.h"
#include "pimlo/lua/lua_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script_util.h"
#include "testutil.h"

namespace {

using namespace pimlo;
using testutil::eval;
using testutil::exec;

// Stands in for SDL's key table, one byte per scancode, 1 meaning held. It is at file scope
// because the hook that serves it is a plain function and can't carry state of its own.
std::vector<uint8_t> __keys(SDL_NUM_SCANCODES);
// Takes the place of SDL_GetKeyboardState, so a test decides which keys are down. The count is
// written unconditionally, so n must not be null.
const uint8_t* test_keys(int* n) {
  *n = int(__keys.size());
  return __keys.data();
}

// Gives each test a fresh input system and script state over the fake keyboard. Tests load script
// text with exec, queue SDL events with push, let update_events() deliver them, then read script
// values back with eval and log lines from cap.
class InputApi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Pumping first brings events caused by the video start into the queue, where the flush can
    // drop them. Otherwise a test's first update_events() would handle them along with its own.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    input::init_input();
    std::fill(__keys.begin(), __keys.end(), 0);
    input::__keyboard_state = test_keys;
    // These flags are globals and outlive a test, so a run or reset queued earlier must not reach
    // this one.
    lua::__running = lua::__queued_run = lua::__queued_reset = false;
    lua::init_lua();
    L = lua::state();
    // Drops what was logged while starting up, so that checks on cap see the test's own lines.
    cap.lines.clear();
  }
  void TearDown() override {
    lua::__running = false;
    lua::shutdown_lua();
    lua::__queued_run = lua::__queued_reset = false;
    input::shutdown_input();
    input::reset_input();
    // The hook is global too: left in place, later tests in the same binary would read the fake
    // table.
    input::__keyboard_state = SDL_GetKeyboardState;
  }
  // SDL copies the event into its queue, so passing a local is fine. A failed assertion here
  // leaves only this helper; the calling test goes on.
  static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  static SDL_Event key(SDL_Scancode s) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = s;
    return e;
  }
  // The text goes into the event's fixed 32-byte buffer, terminator included, so t must be shorter
  // than that.
  static SDL_Event text(const char* t) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, t);
    return e;
  }
  testutil::capture_t cap;
  lua_State* L = nullptr;
};

TEST_F(InputApi, ArgumentsAndOverloads) {
  exec("defbtn('a', 1, 'k:a') defbtn('jump', 0, 'k:space, c:a')", "main.lua");
  __keys[SDL_SCANCODE_A] = 1;
  // The key is set before the update because button state is taken from the table here. This first
  // update is also what makes btnp('a', 1) true below: the key has only just gone down.
  pimlo::update_events();
  // Each row holds a comma-separated expression list and one text per value returned. An empty
  // list means the call returns nothing at all, as rumble() does, which differs from the single
  // empty text of defbtn().
  struct {
    const char* exprs;
    std::vector<std::string> want;
  } cases[] = {
      {"defbtn('jump')", {"jump>k:space,c:a"}},
      {"btn('jump'), btn('jump', 0), btn('a', 1.9), btnp('a', 1), btnv('a', '1')", {"false", "false", "true", "true", "1"}},
      {"defbtn()", {""}},
      {"controls(3), controls(nil)", {"", "jump>k:space,c:a"}},
      {"inpnum('k:anypress'), inpnum('c:a'), inpnum('junk')", {"268435521", "1207959552", "0"}},
      {"ctrlr('count'), #ctrlr('list'), ctrlr('type', 7), ctrlr('name', 7), ctrlr('which', 5), ctrlr('hasrumble', 0)",
       {"0", "0", "not connected", "not connected", "-1", "false"}},
      {"rumble(0, 0.5, 0.5, 0.25)", {}},
      {"quitting()", {"false"}},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.exprs), c.want) << c.exprs;

  // Three arguments define, an explicit nil as ids too; a string defines, a
  // number reads.
  cap.lines.clear();
  exec("defbtn('j', 0, nil) controls('3') controls('x>k:x', 3)", "main.lua");
  // controls('3') did not read player 3: as a string it was taken as a definition, for player 0 by
  // default.
  EXPECT_EQ(eval("defbtn('j'), controls(3)"), (std::vector<std::string>{"", "x>k:x"}));
  EXPECT_TRUE(cap.has(" !! Malformed input id '': must be '[k/m/c]:[key/button/[axis:direction]]'."));
  EXPECT_TRUE(cap.has("  . Defined 0 buttons for player 0."));
  EXPECT_TRUE(cap.has("  . Defined 1 buttons for player 3."));
  // The malformed id above is only a warning, so it doesn't count as an error and the script ran
  // on to its end.
  EXPECT_TRUE(cap.errs().empty());

  // Flags: 0 is true, nil given is false.
  EXPECT_EQ(eval("(function() mouse('show', 0) return mouse('show') end)()"), std::vector<std::string>{"true"});
  // The function wrapper lets a statement run ahead of the value, as eval takes expressions.
  EXPECT_EQ(eval("(function() mouse('show', nil) return mouse('show') end)()"), std::vector<std::string>{"false"});
  EXPECT_EQ(eval("(function() mouse('global', 1) return mouse('global'), mouse('lock') end)()"),
            (std::vector<std::string>{"true", "false"}));

  // The fake key is still held, but no update runs between the clear and the reads, so the button
  // reads as up. Without arguments the clear reaches player 1 as well.
  EXPECT_EQ(eval("(function() btnclr() return btn('a', 1), btnv('a', 1) end)()"),
            (std::vector<std::string>{"false", "0"}));
  exec("quit()", "main.lua");
  EXPECT_EQ(eval("quitting()"), std::vector<std::string>{"true"});
  EXPECT_TRUE(cap.has("  . Quitting required."));
}

TEST_F(InputApi, RefusalsEndTheCall) {
  exec("defbtn('a', 0, 'k:a')", "main.lua");
  struct {
    const char* code;
    const char* message;
  } cases[] = {
      {"mouse()", "Please use a valid specification for mouse() call."},
      {"mouse('')", "Please use a valid specification for mouse() call."},
      {"mouse('zoom', 1)", "'zoom' is not a valid specification to set."},
      {"mouse('setpos')", "'setpos' is not a valid specification to get."},
      {"ctrlr()", "Please use a valid specification for ctrlr() call."},
      {"ctrlr('count', 1)", "'count' is not a valid specification to set."},
      {"ctrlr('which')", "'which' specification needs a player id, its assigned controller will be returned."},
      {"ctrlr('name')", "'name' is not a valid specification to get."},
      {"btn('a', 42)", "Player 42 doesn't exist."},
      {"btnclr('ghost')", "Button ghost for player 0 doesn't exist."},
  };
  // The log call sits on a line after the refused one, so its absence shows that the refusal ended
  // the whole script and not just the one call.
  for (const auto& c : cases) {
    cap.lines.clear();
    exec(std::string(c.code) + "\nlog('after')", "main.lua");
    // Asserted rather than expected, since the next check indexes the first error.
    ASSERT_EQ(cap.errs().size(), 1u) << c.code;
    std::string want = std::string("ERR ") + c.message + "\n\nStack traceback: \n";
    // Only the start is compared; the traceback frames that follow are left open.
    EXPECT_EQ(cap.errs()[0].substr(0, want.size()), want) << c.code;
    EXPECT_FALSE(cap.has("  . after")) << c.code;
  }
}

TEST_F(InputApi, CallbacksLiveInReservedGlobals) {
  // Returns the type name of a global. The raw read bypasses any metatable on the globals, and the
  // value replaces the key on the stack, so one pop restores it.
  auto global = [this](const char* name) {
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    std::string t = lua_typename(L, lua_type(L, -1));
    lua_pop(L, 1);
    return t;
  };
  // Both callbacks look up got at each call, so assigning a new table later in the test empties
  // the record without setting the hooks again.
  exec("got = {} function f(id, c) add(got, id .. '/' .. tostr(c)) end\n"
       "function g(t) add(got, 'text ' .. t) end\ngetinp(f) txtinp(g)", "main.lua");
  EXPECT_EQ(global("___getinp_foo"), "function");
  EXPECT_EQ(global("___txtinp_foo"), "function");
  push(key(SDL_SCANCODE_A));
  input::__controllers.try_emplace(3).first->second.id = 3;  // controller 3 open, no device behind it
  SDL_Event b;
  SDL_zero(b);
  b.type = SDL_JOYBUTTONDOWN;
  // Must equal the id of the entry made above; it comes back as the 3 in 'c:2/3', while the button
  // gives the 2.
  b.jbutton.which = 3;
  b.jbutton.button = 2;
  push(b);
  push(text("hi"));
  pimlo::update_events();
  // Keyboard and mouse give the id alone; a controller adds its number.
  EXPECT_EQ(eval("got[1], got[2], got[3], #got"), (std::vector<std::string>{"k:a/nil", "c:2/3", "text hi", "3"}));

  // Clearing one leaves the other.
  exec("got = {} txtinp(nil)", "main.lua");
  EXPECT_EQ(global("___txtinp_foo"), "nil");
  // The text goes in ahead of the key, so a text hook that survived would take got[1] and raise
  // the count to 2.
  push(text("x"));
  push(key(SDL_SCANCODE_B));
  pimlo::update_events();
  EXPECT_EQ(eval("got[1], #got"), (std::vector<std::string>{"k:b/nil", "1"}));

  // A program that stores something else there: nothing is called, and the
  // script stack does not grow.
  exec("got = {} ___getinp_foo = 5", "main.lua");
  // Taken before the loop: a single slot leaked per event would leave the stack 100 higher.
  int top = lua_gettop(L);
  for (int i = 0; i < 100; ++i) {
    push(key(SDL_SCANCODE_C));
    pimlo::update_events();
  }
  EXPECT_EQ(lua_gettop(L), top);
  EXPECT_EQ(eval("#got"), std::vector<std::string>{"0"});

  // An argument that is no function clears the hook without an error. The global held the number 5
  // until now, so nil shows that the call itself removed it.
  exec("getinp(5)", "main.lua");
  EXPECT_EQ(global("___getinp_foo"), "nil");
  EXPECT_TRUE(cap.errs().empty());
}

// An error in either input callback is reported like any script error, with
// the traceback of the callback's frames, and stops the program.
TEST_F(InputApi, CallbackErrorsStopTheProgram) {
  const std::string trace = "\n\nStack traceback: \n\t[string \"main.lua\"]:2: in function <[string \"main.lua\"]:1>\n";
  struct {
    const char* raise;
    std::string report;
  } cases[] = {
      {"error({})", "ERR (error object is a table value)" + trace},
      {"error()", "ERR (error object is a nil value)" + trace},
      {"error(true)", "ERR (error object is a boolean value)" + trace},
      {"error('bad')", "ERR [string \"main.lua\"]:2: bad" + trace},
  };
  for (const char* hook : {"getinp", "txtinp"}) {
    for (const auto& c : cases) {
      cap.lines.clear();
      // Set again in each round, because the error of the round before stopped the program.
      lua::__running = true;
      exec(std::string(hook) + "(function()\n  " + c.raise + "\nend)", "main.lua");
      push(key(SDL_SCANCODE_A));
      push(text("x"));
      pimlo::update_events();
      // Comparing the whole list also proves that there was one report and no second one.
      EXPECT_EQ(cap.errs(), std::vector<std::string>{c.report}) << hook << " " << c.raise;
      EXPECT_FALSE(lua::running()) << c.raise;
      EXPECT_TRUE(input::quitting()) << c.raise;
      EXPECT_EQ(lua_gettop(L), 0);
      // Without this, the quit raised in this round could satisfy the next round's quitting check
      // by itself.
      input::reset_input();
    }
  }
}

// A hook is kept where the engine looks for it, whatever globals the call
// that set it runs in.
TEST_F(InputApi, CallbacksSetInOtherGlobalsAreCalled) {
  // setfenv(0, {}) swaps the thread's globals, while the running chunk and the functions it
  // creates keep their environment. So got still lands in the state's globals, where eval finds
  // it, and only a binding that stores through the thread's globals would lose the hook.
  exec("setfenv(0, {})\ngot = {}\ngetinp(function(id) add(got, id) end)\ntxtinp(function(t) add(got, t) end)",
       "main.lua");
  push(key(SDL_SCANCODE_A));
  push(text("hi"));
  pimlo::update_events();
  EXPECT_EQ(eval("got[1], got[2]"), (std::vector<std::string>{"k:a", "hi"}));
}

// A stop ends the callback there, as it ends a script call: nothing after it
// runs, and nothing is reported.
TEST_F(InputApi, StopEndsACallback) {
  for (const char* hook : {"getinp", "txtinp"}) {
    cap.lines.clear();
    // Running must be true beforehand, or the check that stop() ended the program would prove
    // nothing.
    lua::__running = true;
    exec(std::string(hook) + "(function()\n  stop()\n  log('after stop')\nend)", "main.lua");
    push(key(SDL_SCANCODE_A));
    push(text("x"));
    pimlo::update_events();
    EXPECT_FALSE(cap.has("  . after stop")) << hook;
    EXPECT_TRUE(cap.errs().empty()) << hook;
    EXPECT_FALSE(lua::running()) << hook;
    EXPECT_TRUE(input::quitting()) << hook;
    EXPECT_EQ(lua_gettop(L), 0);
    input::reset_input();
  }
}

TEST_F(InputApi, QuitAndDeferredResetKeepTheConsolePlayer) {
  lua::__running = true;
  // Neither quit() nor reset() ends the call, so the log line after them is reached. Player -999
  // is the console player, and player 0 serves as the contrast.
  exec("defbtn('key', -999, 'k:a') defbtn('j', 0, 'k:b') quit() reset() log('end of call')", "main.lua");
  EXPECT_TRUE(cap.has("  . end of call"));
  EXPECT_TRUE(input::quitting());
  EXPECT_TRUE(lua::__queued_reset);
  // The reset is only queued at this point, so player 0 still has its button.
  EXPECT_EQ(input::defbtn("j", 0), "j>k:b");
  // Called outside any script, this carries out the queued reset.
  lua::update_lua();
  // The reset replaced the script state, so the old pointer must not be used any more.
  L = lua::state();
  EXPECT_FALSE(input::quitting());
  EXPECT_EQ(input::defbtn("key", -999), "key>k:a");
  EXPECT_EQ(input::defbtn("j", 0), "");
  // The new state's script side agrees with the engine calls above: the console player's button is
  // kept and player 0's is gone.
  EXPECT_EQ(eval("controls(-999), controls(0)"), (std::vector<std::string>{"key>k:a", ""}));
}

}  // namespace
