// Script runtime: the Lua state and the life of a program.
#pragma once
#include <string>

namespace pimlo::lua {

// Stops a running program with a crash log. Outside a script call it returns
// false; inside one it raises the message as a script error.
bool error(const std::string& message);
void exe_args_lua(int argc, char** argv);
void init_lua();
void load(const std::string& name);
void run();
void update_lua();
void reset_lua();
void shutdown_lua();

}  // namespace pimlo::lua
