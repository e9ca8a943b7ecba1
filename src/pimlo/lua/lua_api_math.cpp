// Script API, math family: trigonometry in turns, distances, rounding, the
// median and the random generator, over math.h; min, max, mid and the table
// form of rnd are worked out here.
#include "pimlo/lua/lua_lib.h"

#include "pimlo/base/math.h"

namespace pimlo::lua {

namespace {

// Inside this namespace a bare cos names this binding and hides the C library's, so the math::
// qualifier is what keeps the call from going wrong. The same holds for the other bindings named
// after C functions.
int cos(lua_State* L) {
  lua_pushnumber(L, math::cos(arg_num(L, 1)));
  return 1;
}
int sin(lua_State* L) {
  lua_pushnumber(L, math::sin(arg_num(L, 1)));
  return 1;
}
int atan2(lua_State* L) {
  lua_pushnumber(L, math::atan2(arg_num(L, 1), arg_num(L, 2)));
  return 1;
}
int twv(lua_State* L) {
  lua_pushnumber(L, math::twv(arg_num(L, 1)));
  return 1;
}
// The third argument falls back to 1.0 when left out.
int warp(lua_State* L) {
  lua_pushnumber(L, math::warp(arg_num(L, 1), arg_num(L, 2), arg_num_or(L, 3, 1.0)));
  return 1;
}
// The fourth argument selects the four-number form. With three arguments the two-number form runs
// and the third is ignored: dist(3, 4, 9) equals dist(3, 4).
int dist(lua_State* L) {
  if (arg_given(L, 4)) {
    lua_pushnumber(L, math::dist(arg_num(L, 1), arg_num(L, 2), arg_num(L, 3), arg_num(L, 4)));
  } else {
    lua_pushnumber(L, math::dist(arg_num(L, 1), arg_num(L, 2)));
  }
  return 1;
}
// Picks its form as dist does, so the two accept the same argument lists.
int sqrdist(lua_State* L) {
  if (arg_given(L, 4)) {
    lua_pushnumber(L, math::sqrdist(arg_num(L, 1), arg_num(L, 2), arg_num(L, 3), arg_num(L, 4)));
  } else {
    lua_pushnumber(L, math::sqrdist(arg_num(L, 1), arg_num(L, 2)));
  }
  return 1;
}
int lerp(lua_State* L) {
  lua_pushnumber(L, math::lerp(arg_num(L, 1), arg_num(L, 2), arg_num(L, 3)));
  return 1;
}
int sqr(lua_State* L) {
  lua_pushnumber(L, math::sqr(arg_num(L, 1)));
  return 1;
}
int cub(lua_State* L) {
  lua_pushnumber(L, math::cub(arg_num(L, 1)));
  return 1;
}
int pow(lua_State* L) {
  lua_pushnumber(L, math::pow(arg_num(L, 1), arg_num(L, 2)));
  return 1;
}
int sqrt(lua_State* L) {
  lua_pushnumber(L, math::sqrt(arg_num(L, 1)));
  return 1;
}
int flr(lua_State* L) {
  lua_pushnumber(L, math::flr(arg_num(L, 1)));
  return 1;
}
int round(lua_State* L) {
  lua_pushnumber(L, math::round(arg_num(L, 1)));
  return 1;
}
int ceil(lua_State* L) {
  lua_pushnumber(L, math::ceil(arg_num(L, 1)));
  return 1;
}
int abs(lua_State* L) {
  lua_pushnumber(L, math::abs(arg_num(L, 1)));
  return 1;
}
int sgn(lua_State* L) {
  lua_pushnumber(L, math::sgn(arg_num(L, 1)));
  return 1;
}
// A missing argument reads as 0, so min(5) is 0. If either value is NaN the comparison fails and b
// is returned: min(NaN, 1) gives 1, but min(1, NaN) gives NaN.
int min(lua_State* L) {
  double a = arg_num(L, 1), b = arg_num(L, 2);
  lua_pushnumber(L, a < b ? a : b);
  return 1;
}
// As with min, a missing argument counts as 0, so max(-3) is 0, and a failed comparison gives b.
int max(lua_State* L) {
  double a = arg_num(L, 1), b = arg_num(L, 2);
  lua_pushnumber(L, a > b ? a : b);
  return 1;
}
// Finds the median with at most three comparisons by first ordering b and c. For mid(9, 2, 5), c
// >= b and a > b, so the lesser of 5 and 9 gives 5.
int mid(lua_State* L) {
  double a = arg_num(L, 1), b = arg_num(L, 2), c = arg_num(L, 3);
  auto lo = [](double p, double q) { return p < q ? p : q; };
  double r;
  if (c >= b) {
    r = a > b ? lo(c, a) : b;
  } else {
    // Here c is below b. If it is also below a, it is the smallest and the lesser of the other two
    // is the median; otherwise c lies between them: mid(1, 5, 3) gives 3.
    r = c < a ? lo(b, a) : c;
  }
  lua_pushnumber(L, r);
  return 1;
}
int srand(lua_State* L) {
  // The seed keeps its low 32 bits, so large seeds stay distinct.
  if (arg_given(L, 1)) {
    math::srand(arg_uint(L, 1));
  } else {
    math::srand();
  }
  return 0;
}
// Without an argument it draws a plain number, with a table it returns one of its elements, and
// anything else is read as a number, so rnd(nil) acts as rnd(0).
int rnd(lua_State* L) {
  if (!arg_given(L, 1)) {
    lua_pushnumber(L, math::rnd());
  } else if (arg_table(L, 1)) {
    size_t n = lua_objlen(L, 1);
    // An empty table gives nil without drawing, and a length that does not fit 32 bits is turned
    // away before the cast below could cut it.
    if (n == 0 || n > UINT32_MAX) {
      lua_pushnil(L);
    } else {
      // The draw counts from 0 and Lua tables from 1, hence the added 1: of three elements, a draw
      // of 2 reads the third. A hole in the table can come back as nil.
      lua_rawgeti(L, 1, int(math::irnd(uint32_t(n))) + 1);
    }
  } else {
    lua_pushnumber(L, math::rnd(arg_num(L, 1)));
  }
  return 1;
}
int irnd(lua_State* L) {
  lua_pushnumber(L, math::irnd(arg_num(L, 1)));
  return 1;
}

}  // namespace

// api<cos> and its neighbours take the bindings above, since these hide the C functions of the
// same name.
const luaL_Reg math_lib[] = {
    {"cos", api<cos>},     {"sin", api<sin>},     {"atan2", api<atan2>}, {"twv", api<twv>},   {"warp", api<warp>},
    {"dist", api<dist>},   {"sqrdist", api<sqrdist>}, {"lerp", api<lerp>}, {"sqr", api<sqr>}, {"cub", api<cub>},
    {"pow", api<pow>},     {"sqrt", api<sqrt>},   {"flr", api<flr>},     {"round", api<round>}, {"ceil", api<ceil>},
    {"abs", api<abs>},     {"sgn", api<sgn>},     {"min", api<min>},     {"max", api<max>},   {"mid", api<mid>},
    {"srand", api<srand>}, {"rnd", api<rnd>},     {"irnd", api<irnd>},   {nullptr, nullptr},
};

}  // namespace pimlo::lua
