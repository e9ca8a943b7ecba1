// Script API, manual family: help, man, changelog and mantxt over manual.h.
// man and changelog choose their form by whether an argument is given (an
// explicit nil counts); help and mantxt ignore their arguments.
#include "pimlo/lua/lua_lib.h"

#include "pimlo/tool/manual.h"

namespace pimlo::lua {

namespace {

int help(lua_State*) {
  tool::help();
  return 0;
}

// The name is looked up by its text; a name that is no string or number
// (nil, a table) is named by its log text when it is not found.
int man(lua_State* L) {
  push_text(L, arg_given(L, 1) ? tool::man(arg_text(L, 1), _string_or_type(L, 1), true) : tool::man(true));
  return 1;
}

// The version is looked up by its text; a version that is no string or
// number (nil, a table) is named by its log text when it is not found.
int changelog(lua_State* L) {
  push_text(L, arg_given(L, 1) ? tool::changelog(arg_text(L, 1), _string_or_type(L, 1)) : tool::changelog());
  return 1;
}

int mantxt(lua_State*) {
  tool::mantxt();
  return 0;
}

}  // namespace

const luaL_Reg manual_lib[] = {
    {"help", api<help>},
    {"man", api<man>},
    {"changelog", api<changelog>},
    {"mantxt", api<mantxt>},
    {nullptr, nullptr},
};

}  // namespace pimlo::lua
