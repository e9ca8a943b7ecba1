// Script runtime (first cut: no state is made and nothing runs).
#include "pimlo/lua.h"

namespace pimlo::lua {

bool error(const std::string&) { return false; }
void exe_args_lua(int, char**) {}
void init_lua() {}
void load(const std::string&) {}
void run() {}
void update_lua() {}
void reset_lua() {}
void shutdown_lua() {}

}  // namespace pimlo::lua
