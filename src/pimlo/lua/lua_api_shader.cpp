// Script API, shader family: a window's screen shader and its uniforms and
// extra samplers, thin bindings of shader.h. A uniform setter given a table
// sets an array uniform from its elements 1 to n.
#include "pimlo/lua/lua_lib.h"

#include <type_traits>
#include <vector>

#include "pimlo/gfx/shader.h"

namespace pimlo::lua {

namespace {

int shader(lua_State* L) {
  if (arg_given(L, 1))
    gfx::shader(arg_text(L, 1));  // the success flag is not handed back
  else
    gfx::shader();
  return 0;
}

int shdrsrf(lua_State* L) {
  gfx::shdrsrf(arg_text(L, 1), arg_text(L, 2));
  return 0;
}

// Elements 1 to n of the table at argument 2, in the setter's value type.
template <class T>
std::vector<T> elements(lua_State* L) {
  std::vector<T> out(lua_objlen(L, 2));
  for (size_t i = 0; i < out.size(); ++i) {
    lua_rawgeti(L, 2, int(i + 1));
    if constexpr (std::is_same_v<T, float>)
      out[i] = float(arg_num(L, -1));
    else
      out[i] = arg_int(L, -1);
    lua_pop(L, 1);
  }
  return out;
}

// A setter of k components: a table gives n / k vectors, else arguments 2 to
// k + 1 (missing ones 0).
template <class T, int k, void (*array)(const std::string&, const T*, int32_t)>
bool from_table(lua_State* L) {
  if (!arg_table(L, 2)) return false;
  std::vector<T> v = elements<T>(L);
  array(arg_text(L, 1), v.data(), int32_t(v.size() / k));
  return true;
}
float f(lua_State* L, int i) { return float(arg_num(L, i)); }

int shdrf(lua_State* L) {
  if (!from_table<float, 1, gfx::shdrf>(L)) gfx::shdrf(arg_text(L, 1), f(L, 2));
  return 0;
}
int shdrf2(lua_State* L) {
  if (!from_table<float, 2, gfx::shdrf2>(L)) gfx::shdrf2(arg_text(L, 1), f(L, 2), f(L, 3));
  return 0;
}
int shdrf3(lua_State* L) {
  if (!from_table<float, 3, gfx::shdrf3>(L)) gfx::shdrf3(arg_text(L, 1), f(L, 2), f(L, 3), f(L, 4));
  return 0;
}
int shdrf4(lua_State* L) {
  if (!from_table<float, 4, gfx::shdrf4>(L)) gfx::shdrf4(arg_text(L, 1), f(L, 2), f(L, 3), f(L, 4), f(L, 5));
  return 0;
}
int shdri(lua_State* L) {
  if (!from_table<int32_t, 1, gfx::shdri>(L)) gfx::shdri(arg_text(L, 1), arg_int(L, 2));
  return 0;
}
int shdri2(lua_State* L) {
  if (!from_table<int32_t, 2, gfx::shdri2>(L)) gfx::shdri2(arg_text(L, 1), arg_int(L, 2), arg_int(L, 3));
  return 0;
}
int shdri3(lua_State* L) {
  if (!from_table<int32_t, 3, gfx::shdri3>(L))
    gfx::shdri3(arg_text(L, 1), arg_int(L, 2), arg_int(L, 3), arg_int(L, 4));
  return 0;
}
int shdri4(lua_State* L) {
  if (!from_table<int32_t, 4, gfx::shdri4>(L))
    gfx::shdri4(arg_text(L, 1), arg_int(L, 2), arg_int(L, 3), arg_int(L, 4), arg_int(L, 5));
  return 0;
}

}  // namespace

const luaL_Reg shader_lib[] = {
    {"shader", api<shader>}, {"shdrf", api<shdrf>},   {"shdrf2", api<shdrf2>}, {"shdrf3", api<shdrf3>},
    {"shdrf4", api<shdrf4>}, {"shdri", api<shdri>},   {"shdri2", api<shdri2>}, {"shdri3", api<shdri3>},
    {"shdri4", api<shdri4>}, {"shdrsrf", api<shdrsrf>}, {nullptr, nullptr},
};

}  // namespace pimlo::lua
