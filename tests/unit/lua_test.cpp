// Script runtime: protected calls and their traceback, error and stop
// routing through nested calls, unwinding through engine frames, reserved
// globals read raw, deferral of run and reset, stack hygiene.
// The engine headers come first: the test framework defines an assert macro.
#include "pimlo/base/debug.h"
#include "pimlo/base/quit.h"
#include "pimlo/input/input.h"
#include "pimlo/lua/lua.h"
#include "pimlo/lua/lua_lib.h"
#include "pimlo/lua/lua_testing.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "script_util.h"
#include "testutil.h"

namespace {

using namespace pimlo;
using testutil::eval;
using testutil::exec;

int __guards_alive = 0;  // guards built by the test binding below, not yet destroyed
int __guards_made = 0;

struct guard_t {
  guard_t() {
    ++__guards_alive;
    ++__guards_made;
  }
  ~guard_t() { --__guards_alive; }
};

// An engine function that reports while it holds a resource.
int report_holding(lua_State*) {
  guard_t g;
  std::string scratch(1000, 'x');  // heap memory held across the report
  debug::r_log("held " + scratch.substr(0, 2));
  return 0;
}

// A binding whose library throws.
int throws(lua_State*) { throw std::runtime_error("library failed"); }

class ScriptRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    lua::__running = lua::__queued_run = lua::__queued_reset = false;
    lua::init_lua();
    L = lua::state();
    lua_register(L, "report_holding", lua::api<report_holding>);
    lua_register(L, "throws", lua::api<throws>);
  }
  void TearDown() override {
    lua::__running = false;
    lua::shutdown_lua();
    lua::__queued_run = lua::__queued_reset = false;
    input::reset_input();
  }
  testutil::capture_t cap;
  lua_State* L = nullptr;
};

TEST_F(ScriptRuntime, ErrorFromEngineCarriesReversedFilteredTraceback) {
  EXPECT_NE(exec("local function f()\n"
                 "  rlog('oops')\n"
                 "end\n"
                 "f()\n",
                 "main.lua"),
            0);
  // Raised from C: no position prefix; outermost frame first; the frames of
  // the handler and of rlog itself left out.
  ASSERT_EQ(cap.errs().size(), 1u);
  EXPECT_EQ(cap.errs()[0],
            "ERR oops\n\nStack traceback: \n"
            "\t[string \"main.lua\"]:4: in main chunk\n"
            "\t[string \"main.lua\"]:2: in function 'f'\n");
  EXPECT_EQ(cap.boxes.size(), 1u);
  EXPECT_FALSE(lua::in_lua());
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptRuntime, ScriptErrorHasPositionAndFunctionCalledFromEngine) {
  exec("function _update()\n  error('bad')\nend\n", "main.lua");
  lua::__running = true;
  lua::step();
  ASSERT_EQ(cap.errs().size(), 1u);
  EXPECT_EQ(cap.errs()[0],
            "ERR [string \"main.lua\"]:2: bad\n\nStack traceback: \n"
            "\t[string \"main.lua\"]:2: in function <[string \"main.lua\"]:1>\n");
  EXPECT_FALSE(lua::running());
  EXPECT_TRUE(input::quitting());
}

TEST_F(ScriptRuntime, ReportUnwindsEngineFramesWithDestructors) {
  exec("report_holding()\nlog('not reached')\n", "main.lua");
  EXPECT_EQ(__guards_made, 1);
  EXPECT_EQ(__guards_alive, 0);
  EXPECT_FALSE(cap.has("  . not reached"));
  ASSERT_EQ(cap.errs().size(), 1u);
  EXPECT_EQ(cap.errs()[0].substr(0, 15), "ERR held xx\n\nSt");
}

TEST_F(ScriptRuntime, LibraryExceptionBecomesAnErrorReport) {
  exec("throws()\nlog('after')", "main.lua");
  EXPECT_FALSE(cap.has("  . after"));
  ASSERT_EQ(cap.errs().size(), 1u);
  EXPECT_EQ(cap.errs()[0], "ERR library failed\n\nStack traceback: \n\t[string \"main.lua\"]:1: in main chunk\n");
  // Outside every protected call the report returns and the process goes on.
  cap.lines.clear();
  lua_getglobal(L, "throws");
  lua_call(L, 0, 0);
  EXPECT_EQ(cap.errs(), std::vector<std::string>{"ERR library failed"});
}

TEST_F(ScriptRuntime, NonStringErrorValuesAndLostTracebackGlobal) {
  // The program replaces the traceback global and raises odd values: the
  // handler still reports each once, with its own traceback.
  exec("traceback = 5\nerror({})\n", "main.lua");
  exec("traceback = nil\nerror()\n", "main.lua");
  exec("error(12, 0)\n", "main.lua");
  ASSERT_EQ(cap.errs().size(), 3u);
  EXPECT_EQ(cap.errs()[0], "ERR (error object is a table value)\n\nStack traceback: \n\t[string \"main.lua\"]:2: in main chunk\n");
  EXPECT_EQ(cap.errs()[1], "ERR (error object is a nil value)\n\nStack traceback: \n\t[string \"main.lua\"]:2: in main chunk\n");
  EXPECT_EQ(cap.errs()[2], "ERR 12\n\nStack traceback: \n\t[string \"main.lua\"]:1: in main chunk\n");
}

TEST_F(ScriptRuntime, StopUnwindsEveryEnclosingCall) {
  struct case_t {
    const char* code;
  } cases[] = {
      {"stop()"},
      {"execute('stop()')"},
      {"execute('execute(\"stop()\")')"},
      {"function _update() stop() end step()"},
      {"function _update() stop() end pimlo_step()"},
  };
  for (const case_t& c : cases) {
    cap.lines.clear();
    lua::__running = true;
    input::reset_input();
    exec(std::string(c.code) + "\nlog('after')", "main.lua");
    EXPECT_FALSE(cap.has("  . after")) << c.code;
    EXPECT_TRUE(cap.errs().empty()) << c.code;
    EXPECT_TRUE(cap.boxes.empty()) << c.code;
    EXPECT_FALSE(lua::running()) << c.code;
    EXPECT_TRUE(input::quitting()) << c.code;
    EXPECT_FALSE(lua::in_lua()) << c.code;
    EXPECT_EQ(lua_gettop(L), 0) << c.code;
  }
}

TEST_F(ScriptRuntime, NestedErrorIsReportedOnceAndEndsOuterCall) {
  exec("execute('rlog(1)')\nlog('after')\n", "main.lua");
  EXPECT_FALSE(cap.has("  . after"));
  ASSERT_EQ(cap.errs().size(), 1u);
  EXPECT_EQ(cap.errs()[0].substr(0, 7), "ERR 1\n\n");
  EXPECT_EQ(cap.boxes.size(), 1u);
}

TEST_F(ScriptRuntime, StrictGlobalsDoNotBreakReservedLookups) {
  exec("setmetatable(_G, {__index = function(t, k) error('undefined ' .. k, 2) end,\n"
       "                  __newindex = function(t, k) error('new ' .. k, 2) end})\n",
       "main.lua");
  lua::__running = true;
  for (int i = 0; i < 3; ++i) lua::step();
  EXPECT_TRUE(lua::running());
  lua::call_lua("nothing");
  lua::call_lua("nothing", {"a"});
  EXPECT_TRUE(cap.errs().empty());
  EXPECT_EQ(lua_gettop(L), 0);
  // _shutdown is looked up the same way when the state closes.
  lua::reset_lua();
  L = lua::state();
  EXPECT_TRUE(cap.errs().empty());
}

TEST_F(ScriptRuntime, FramesLeaveTheStackAsTheyFoundIt) {
  exec("_update = 5\nn = 0\nfunction _draw() n = n + 1 end\n", "main.lua");
  lua::__running = true;
  for (int i = 0; i < 100000; ++i) lua::update_lua();
  EXPECT_EQ(lua_gettop(L), 0);
  lua_getglobal(L, "n");
  EXPECT_EQ(lua_tonumber(L, -1), 100000);
  lua_pop(L, 1);
}

TEST_F(ScriptRuntime, RunAndResetWaitForTheNextFrame) {
  lua::__running = true;
  exec("function _shutdown() log('shutdown') end\nreset()\nrun()\nlog('end of call')\n", "main.lua");
  EXPECT_TRUE(cap.has("  . end of call"));
  EXPECT_TRUE(lua::__queued_reset);
  EXPECT_TRUE(lua::__queued_run);
  EXPECT_FALSE(cap.has("  . shutdown"));
  // A frame step driven from a script leaves the reset for the outer step.
  exec("pimlo_step()", "main.lua");
  EXPECT_TRUE(lua::__queued_reset);
  EXPECT_FALSE(cap.has("  . shutdown"));
  // At top level the reset comes first, with _shutdown; then the run, which
  // finds nothing loaded.
  lua::load("");
  lua::update_lua();
  EXPECT_TRUE(cap.has("  . shutdown"));
  EXPECT_FALSE(lua::__queued_reset);
  EXPECT_FALSE(lua::__queued_run);
  EXPECT_TRUE(cap.has("ERR Can't run: nothing is loaded."));
  L = lua::state();
}

TEST_F(ScriptRuntime, CallbackDefersRuns) {
  lua_pushcfunction(L, [](lua_State*) {
    EXPECT_TRUE(lua::executing());
    lua::run();
    EXPECT_TRUE(lua::__queued_run);
    // An error report inside a callback at top level returns.
    debug::r_log("from a callback");
    return 0;
  });
  lua::_hook_pcall(L, 0);
  EXPECT_FALSE(lua::executing());
  EXPECT_EQ(cap.errs(), std::vector<std::string>{"ERR from a callback"});
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptRuntime, ExecuteCompileErrorEndsTheCallingScript) {
  lua::__running = true;
  exec("execute('x = ')\nlog('after')\n", "main.lua");
  EXPECT_FALSE(cap.has("  . after"));
  ASSERT_EQ(cap.errs().size(), 1u);
  const std::string head = "ERR [string \"x = \"]:1: unexpected symbol near '<eof>'\n\nStack traceback: \n";
  EXPECT_EQ(cap.errs()[0].substr(0, head.size()), head);
  EXPECT_FALSE(lua::running());
  // At top level (the console) the same text is reported and nothing runs.
  cap.lines.clear();
  lua::do_lua("x = ");
  EXPECT_EQ(cap.errs(), std::vector<std::string>{"ERR [string \"x = \"]:1: unexpected symbol near '<eof>'"});
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptRuntime, ExecuteKeepsNoResults) {
  // Script text's results are dropped, from a script and from the console:
  // nothing is left behind, however many calls return values.
  exec("for i = 1, 20000 do execute('return 1, 2, 3') end\nlog('ran through')", "main.lua");
  EXPECT_TRUE(cap.has("  . ran through"));
  EXPECT_TRUE(cap.errs().empty());
  for (int i = 0; i < 20000; ++i) lua::do_lua("return 1, 2, 3");
  EXPECT_TRUE(cap.errs().empty());
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptRuntime, GlobalsOfAScriptCall) {
  // Script text runs in the globals of the script that executes it, those
  // setfenv(0, ...) gave it included.
  exec("local env = {}\nsetfenv(0, env)\nexecute('x = 1')\ngot = env.x", "main.lua");
  EXPECT_EQ(eval("got, x"), (std::vector<std::string>{"1", "[nil]"}));
  // A call's own globals last that call: the next one, on the same thread,
  // starts in the state's.
  exec("function _update()\n  n = (n or 0) + 1\n  plain = getfenv(0) == _G\n  setfenv(0, {})\nend", "main.lua");
  lua::__running = true;
  lua::step();
  lua::step();
  EXPECT_EQ(eval("n, plain"), (std::vector<std::string>{"2", "true"}));
  EXPECT_TRUE(cap.errs().empty());
}

TEST_F(ScriptRuntime, ExeArgsHoldTheCommandLine) {
  char a0[] = "/x/pimlo", a1[] = "--flag";
  char* argv[] = {a0, a1, nullptr};
  lua::exe_args_lua(2, argv);
  lua::reset_lua();
  lua::exe_args_lua(0, nullptr);
  EXPECT_EQ(eval("EXE_ARGS[0], EXE_ARGS[1], #EXE_ARGS"), (std::vector<std::string>{"/x/pimlo", "--flag", "1"}));
}

}  // namespace
