// Script runtime: the one Lua state and the life of a program in it (main
// chunk, _init, _update and _draw per frame, _shutdown), protected calls,
// error reports turned into script errors and back, require and script text.
#pragma once
#include <string>
#include <vector>

struct lua_State;  // engine headers never include the Lua headers

namespace pimlo::lua {

// The logger's first step of every error report: stops a running program
// with a crash log. True while a script call runs: the logger then ends that
// call with debug::script_error_t.
bool error(const std::string& message);
void exe_args_lua(int argc, char** argv);
void init_lua();
void reset_lua();
void shutdown_lua();

void load(const std::string& name);
// Runs the loaded program, or only requests it while a script is executing.
void run();
// Stops the running program; inside a script call or a callback it throws
// debug::script_error_t of kind stop, which ends every enclosing script
// call silently.
void stop(bool quiet);
void resume();
void step();
void update_lua();
// The script API's reset: at once at top level, else at the next frame step.
void request_reset();
// The engine's frame step, driven from a script (the script API's pimlo_step).
void engine_step();

// What the runtime asks of the core above it, filled by the core
// (pimlo::link_modules) and nowhere else.
struct engine_t {
  void (*reset)() = nullptr;  // the engine reset that begins every run
  void (*step)() = nullptr;   // one frame step
};
extern engine_t __engine;

// Compiles and runs script text, dropping its results: the console's lines
// in the state's globals, and the script API's execute (the second form) in
// the globals of L, the thread of the script that called it.
void do_lua(const std::string& code);
void do_lua(lua_State* L, const std::string& code);
int call_lua(const std::string& name);
void call_lua(const std::string& name, const std::vector<std::string>& args);

// Loads and runs a module; its results are left on L's stack.
void require(lua_State* L, const std::string& name);
// The protected call for all script code: the function and its nargs
// arguments are on top of L's stack. It runs on a thread of its own, and
// its results, when it returns, are left on L's stack. Returns 0 on success.
int _pcall(lua_State* L, int nargs, int nresults);
// One more level of native nesting (a protected call, or a library function
// calling back into scripts): false, entering nothing, once the bound is
// reached. Each successful enter is matched by one leave.
bool _enter_nested();
void _leave_nested();
// What a protected call reports: L is the thread it ran on, stopped by an
// error whose value is on top of its stack (and is taken off it). The report
// is the message with its place, a blank line and the traceback, or a
// nested call's finished report as it is.
std::string _error_handler(lua_State* L);
// Text of an error value, which need not be a string: "(error object is a
// <type> value)" for anything but strings and numbers.
std::string _error_text(lua_State* L, int i);
// Pops the error value on top of L's stack and reports it, after `prefix`.
void _report_top(lua_State* L, const std::string& prefix = "");

enum load_e { load_ok, load_failed, load_missing };
// Compiles a program or module. load_failed leaves the compiler's message on
// the stack, load_ok the chunk; load_missing leaves nothing (the resolver has
// already reported the missing file).
load_e _load_file(lua_State* L, const std::string& name);
// Compiles script source under chunkname: true with the chunk on the stack,
// else false with the message (bytecode is refused, naming `shown`).
bool _load_source(lua_State* L, const std::string& code, const std::string& chunkname, const std::string& shown);

lua_State* state();  // the current state; null before start-up
bool running();
bool in_lua();      // a protected call is active
bool executing();   // a protected call or a callback is active

// The protected call of every engine-to-script callback: the function and
// its nargs arguments are on top of L's stack, no results. It runs on a
// thread of its own, as every script call, and counts as script execution
// (runs and resets asked for meanwhile wait for the next frame step) but
// not as a script call of its own: an error report inside it returns, as
// outside any script, unless a script call is running around it (input
// pumped while a script's newwin runs), where it raises into that call. Its
// own error is reported with its traceback, or, inside a script call, goes
// on to that call as its finished report. A stop ends the callback, and
// the script call around it if any.
void _hook_pcall(lua_State* L, int nargs);

// Calls the function and its nargs arguments on top of L's stack, with one
// result left there, from a library function that calls back into scripts
// while a script call runs: on a thread of its own, as every script call, so
// that an error keeps every frame for its report. The error goes on to the
// calling script as that finished report, which the calls it unwinds
// through pass on unchanged; a stop goes on as a stop.
void _call_back(lua_State* L, int nargs);

// Forgets every active script call: a fatal stop shuts down from inside a
// script, and _shutdown's errors must then be reported, not raised.
void _drop_script_calls();

}  // namespace pimlo::lua
