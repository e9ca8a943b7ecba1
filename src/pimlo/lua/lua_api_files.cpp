// Script API, files family: whole files and compressed files, folders and
// the preference and desktop paths, over file.h.
#include "pimlo/lua/lua_lib.h"

#include <algorithm>
#include <vector>

#include "pimlo/file/file.h"
#include "pimlo/file/project.h"

namespace pimlo::lua {

namespace {

// A read that gave nothing (missing, unreadable or empty) is nil.
int push_content(lua_State* L, const std::string& content) {
  if (content.empty()) {
    lua_pushnil(L);
  } else {
    push_text(L, content);
  }
  return 1;
}

// File contents travel whole (arg_bytes): a game's save data may hold zero
// bytes, and cutting them at the first one would lose data behind a
// successful write.
int file(lua_State* L) {
  if (arg_given(L, 2)) {
    file::file(arg_text(L, 1), arg_bytes(L, 2));
    return 0;
  }
  return push_content(L, file::prjfile(arg_text(L, 1)));
}
int encfile(lua_State* L) {
  if (arg_given(L, 2)) {
    file::encfile(arg_text(L, 1), arg_bytes(L, 2));
    return 0;
  }
  return push_content(L, file::encprjfile(arg_text(L, 1)));
}
int cd(lua_State* L) {
  push_text(L, arg_given(L, 1) ? file::cd(arg_text(L, 1)) : file::cd());
  return 1;
}
int ls(lua_State* L) {
  std::vector<std::string> names = arg_given(L, 1) ? file::ls(arg_text(L, 1), arg_flag(L, 2)) : file::ls();
  lua_createtable(L, int(std::min<size_t>(names.size(), INT32_MAX)), 0);
  for (size_t i = 0; i < names.size(); ++i) {
    push_text(L, names[i]);
    lua_rawseti(L, -2, int(i + 1));
  }
  return 1;
}
int mkdir(lua_State* L) {
  file::mkdir(arg_text(L, 1), false);
  return 0;
}
int rm(lua_State* L) {
  file::rm(arg_text(L, 1));
  return 0;
}
int isfile(lua_State* L) {
  lua_pushboolean(L, file::isfile(arg_text(L, 1)));
  return 1;
}
int isfolder(lua_State* L) {
  lua_pushboolean(L, file::isfolder(arg_text(L, 1)));
  return 1;
}
int namefind(lua_State* L) {
  push_text(L, file::namefind(arg_text(L, 1), arg_text(L, 2), arg_int_or(L, 3, 3)));
  return 1;
}
int folder(lua_State*) {
  file::folder();
  return 0;
}
int desktop_path(lua_State* L) {
  push_text(L, file::desktop_path());
  return 1;
}
int pref_path(lua_State* L) {
  push_text(L, file::pref_path());
  return 1;
}

}  // namespace

const luaL_Reg files_lib[] = {
    {"file", api<file>}, {"encfile", api<encfile>}, {"cd", api<cd>}, {"ls", api<ls>}, {"mkdir", api<mkdir>},
    {"rm", api<rm>}, {"isfile", api<isfile>}, {"isfolder", api<isfolder>}, {"namefind", api<namefind>},
    {"folder", api<folder>}, {"desktop_path", api<desktop_path>}, {"pref_path", api<pref_path>},
    {nullptr, nullptr},
};

}  // namespace pimlo::lua
