// Script API: export, which packs the running project into its platform
// packages. Registered by llibs through export_lib.
#include <string>
#include <vector>

#include "pimlo/tool/export.h"
#include "pimlo/lua/lua_lib.h"

namespace pimlo::lua {

namespace {

// Every argument is a target word, in order. (The underscore: export is a
// C++ keyword.)
int _export(lua_State* L) {
  std::vector<std::string> targets;
  for (int i = 1; arg_given(L, i); ++i) targets.push_back(arg_text(L, i));
  file::expprj(targets);
  return 0;
}

}  // namespace

const luaL_Reg export_lib[] = {
    {"export", api<_export>},
    {nullptr, nullptr},
};

}  // namespace pimlo::lua
