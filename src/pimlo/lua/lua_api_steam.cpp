// Script API, steam family: steam, steamws and discord over steam.h and
// discord.h, each choosing its action by the word in its first argument from
// one table; also the wrappers through which the Steam bridge's hooks reach
// the script functions registered with them. Its global numbers the Workshop
// requests.
#include "pimlo/lua/lua_lib.h"

#include <memory>
#include <utility>
#include <vector>

#include "pimlo/base/bytes.h"
#include "pimlo/base/debug.h"
#include "pimlo/steam/discord.h"
#include "pimlo/steam/steam.h"
#include "pimlo/lua/lua.h"

namespace pimlo::lua {

namespace {

uint64_t __ws_requests = 0;  // Workshop requests numbered so far, over every script state

// The registry table that keeps the completion function of each pending
// Workshop request under the request's number. Its key is an address, so
// looking it up allocates nothing.
const char ws_requests_tag = 0;

// Pushes the request table of the current state, or nil when it has none
// and `make` is false.
void push_requests(lua_State* L, bool make) {
  lua_pushlightuserdata(L, const_cast<char*>(&ws_requests_tag));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!make || lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushlightuserdata(L, const_cast<char*>(&ws_requests_tag));
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// One request's hold on its function: the function leaves the table at its
// one call, or, for a request dropped uncalled (Steam not started, its item
// abandoned), when the last copy of its hook goes. Numbers never repeat, so
// a hook that outlives its script state finds nothing in the next one.
struct ws_request_t {
  uint64_t number = 0;
  bool called = false;
  ws_request_t() = default;
  ws_request_t(const ws_request_t&) = delete;
  ws_request_t& operator=(const ws_request_t&) = delete;
  ~ws_request_t() {
    lua_State* L = state();
    if (called || !L) return;
    // Only a key that is there is cleared: nothing here allocates or raises.
    push_requests(L, false);
    if (lua_istable(L, -1)) {
      lua_pushnumber(L, double(number));
      lua_rawget(L, -2);
      bool present = !lua_isnil(L, -1);
      lua_pop(L, 1);
      if (present) {
        lua_pushnumber(L, double(number));
        lua_pushnil(L);
        lua_rawset(L, -3);
      }
    }
    lua_pop(L, 1);
  }
};

// The completion hook of one Workshop request: argument i when it is a
// function, kept under a number of its own; none otherwise.
steam::ws_done_t ws_done(lua_State* L, int i) {
  if (!arg_function(L, i)) return nullptr;
  auto request = std::make_shared<ws_request_t>();
  request->number = ++__ws_requests;
  push_requests(L, true);
  lua_pushnumber(L, double(request->number));
  lua_pushvalue(L, i);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return [request](uint64_t id) {
    request->called = true;
    _lua_steamws_new(request->number, id);
  };
}

// Ids in decimal text, read as the C library reads them (strtoull for
// Workshop items, strtoll for Discord; leading blanks and a sign allowed,
// reading stops at the first character that is not a digit). No digits, or a
// value past the type's range, is a script error. An error report returns
// only outside script calls (a hook run by the frame step); the id then goes
// on as the C library would give it.
uint64_t item_id(const std::string& text) {
  uint64_t id = 0;
  if (!bytes::parse_dec(text, 0, UINT64_MAX, &id)) debug::r_log("'" + text + "' is not a valid Workshop item id.");
  return id;
}

int64_t discord_id(const std::string& text) {
  int64_t id = 0;
  if (!bytes::parse_dec(text, INT64_MIN, INT64_MAX, &id)) debug::r_log("'" + text + "' is not a valid Discord id.");
  return id;
}

struct action_t {
  const char* word;
  lua_CFunction run;  // reads the arguments after the action word
};

// Runs the action named `word`; false when the table has none.
template <size_t N>
bool run_action(lua_State* L, const action_t (&actions)[N], const std::string& word, int* results) {
  for (const action_t& a : actions) {
    if (word == a.word) {
      *results = a.run(L);
      return true;
    }
  }
  return false;
}

// steam and discord: no argument at all asks whether it is available; any
// argument, nil included, is an action word, and an unknown one is warned of.
template <size_t N>
int act(lua_State* L, const action_t (&actions)[N], bool (*available)(), const char* family) {
  if (!arg_given(L, 1)) {
    lua_pushboolean(L, available());
    return 1;
  }
  std::string word = arg_text(L, 1);
  int results = 0;
  if (!run_action(L, actions, word, &results)) {
    debug::w_log("'" + word + "' is not a known " + family + " API action.");
  }
  return results;
}

// --- steam ----------------------------------------------------------------

int steam_init(lua_State* L) {
  lua_pushboolean(L, steam::init_steam(arg_uint(L, 2)));  // missing or nil: app id 0
  return 1;
}
int steam_set_achievement(lua_State* L) {
  steam::steam_set_achievement(arg_text(L, 2));
  return 0;
}
int steam_clear_achievement(lua_State* L) {
  steam::steam_clear_achievement(arg_text(L, 2));
  return 0;
}
int steam_get_achievement(lua_State* L) {
  lua_pushboolean(L, steam::steam_get_achievement(arg_text(L, 2)));
  return 1;
}
int steam_set_stat_int(lua_State* L) {
  steam::steam_set_stat(arg_text(L, 2), arg_int(L, 3));
  return 0;
}
int steam_set_stat_float(lua_State* L) {
  steam::steam_set_stat(arg_text(L, 2), float(arg_num(L, 3)));
  return 0;
}
int steam_get_stat_int(lua_State* L) {
  lua_pushnumber(L, steam::steam_get_stat_int(arg_text(L, 2)));
  return 1;
}
int steam_get_stat_float(lua_State* L) {
  lua_pushnumber(L, steam::steam_get_stat_float(arg_text(L, 2)));
  return 1;
}
int steam_detect_overlay(lua_State* L) {
  bool fn = set_hook(L, "___steamoverlay_foo", 2);
  steam::steam_detect_overlay(fn ? _lua_steamoverlay : nullptr);
  return 0;
}

constexpr action_t steam_actions[] = {
    {"init", steam_init},
    {"set_achievement", steam_set_achievement},
    {"clear_achievement", steam_clear_achievement},
    {"get_achievement", steam_get_achievement},
    {"set_stat_int", steam_set_stat_int},
    {"set_stat_float", steam_set_stat_float},
    {"get_stat_int", steam_get_stat_int},
    {"get_stat_float", steam_get_stat_float},
    {"detect_overlay", steam_detect_overlay},
};

int steam(lua_State* L) { return act(L, steam_actions, steam::steam, "steam"); }

// --- steamws --------------------------------------------------------------

int ws_new(lua_State* L) {
  steam::ws_done_t done = ws_done(L, 6);
  steam::ws_new_item(arg_text(L, 2), arg_text(L, 3), arg_text(L, 4), arg_text(L, 5), std::move(done));
  return 0;
}
int ws_update(lua_State* L) {
  uint64_t id = item_id(arg_text(L, 2));  // a malformed id ends the call before anything is kept
  steam::ws_done_t done = ws_done(L, 7);
  steam::ws_update_item(id, arg_text(L, 3), arg_text(L, 4), arg_text(L, 5), arg_text(L, 6), std::move(done));
  return 0;
}
int ws_subbed(lua_State* L) {
  std::vector<std::string> folders = steam::ws_subbed_items();
  lua_createtable(L, int(folders.size()), 0);
  for (size_t k = 0; k < folders.size(); ++k) {
    push_text(L, folders[k]);
    lua_rawseti(L, -2, int(k + 1));
  }
  return 1;
}
int ws_error(lua_State* L) {
  push_text(L, steam::ws_error());
  return 1;
}
int ws_updating(lua_State* L) {
  lua_pushboolean(L, steam::ws_updating());
  return 1;
}
int ws_downloading(lua_State* L) {
  lua_pushboolean(L, steam::ws_downloading());
  return 1;
}
int ws_on_install(lua_State* L) {
  bool fn = set_hook(L, "__steamws_install", 2);
  steam::ws_on_install(fn ? _lua_steamws_install : nullptr);
  return 0;
}

constexpr action_t steamws_actions[] = {
    {"new", ws_new},           {"update", ws_update},         {"subbed", ws_subbed},
    {"error", ws_error},       {"updating", ws_updating},     {"downloading", ws_downloading},
    {"on_install", ws_on_install},
};

// An unknown action word (a missing one is "") does nothing at all.
int steamws(lua_State* L) {
  int results = 0;
  run_action(L, steamws_actions, arg_text(L, 1), &results);
  return results;
}

// --- discord --------------------------------------------------------------

// With exactly two arguments the flag is false, with three or more it is
// argument 3: both read as the flag rule reads argument 3.
int discord_init(lua_State* L) {
  lua_pushboolean(L, discord::init_discord(discord_id(arg_text(L, 2)), arg_flag(L, 3)));
  return 1;
}

struct activity_setter_t {
  const char* key;
  void (*set)(const std::string& value);
};
constexpr activity_setter_t activity_setters[] = {
    {"type", discord::activity_type},         {"name", discord::activity_name},
    {"details", discord::activity_details},   {"state", discord::activity_state},
    {"largeimg", discord::activity_largeimg}, {"largetxt", discord::activity_largetxt},
    {"smallimg", discord::activity_smallimg}, {"smalltxt", discord::activity_smalltxt},
};

// Each key, in the table's order, sets one field and sends the activity.
void set_activity(const std::string& key, const std::string& value) {
  bool known = true;
  if (key == "appid") {
    discord::activity_appid(discord_id(value));
  } else if (key == "start") {
    discord::activity_start();
  } else {
    known = false;
    for (const activity_setter_t& s : activity_setters) {
      if (key == s.key) {
        s.set(value);
        known = true;
        break;
      }
    }
  }
  if (!known) debug::w_log("'" + key + "' is not a known parameter for Discord activity.");
  discord::activity_send();
}

int discord_activity(lua_State* L) {
  if (!arg_table(L, 2)) {
    debug::w_log("discord activity modifier should be a table.");
    return 0;
  }
  lua_pushnil(L);
  while (lua_next(L, 2)) {
    // arg_text converts a number on a copy: the key stays as the walk needs it.
    int top = lua_gettop(L);
    set_activity(arg_text(L, top - 1), arg_text(L, top));
    lua_pop(L, 1);
  }
  return 0;
}

constexpr action_t discord_actions[] = {
    {"init", discord_init},
    {"activity", discord_activity},
};

int discord(lua_State* L) { return act(L, discord_actions, discord::discord, "discord"); }

}  // namespace

void _lua_steamoverlay(bool active) {
  call_hook("___steamoverlay_foo", [active](lua_State* L) {
    lua_pushboolean(L, active);
    return 1;
  });
}

void _lua_steamws_install() {
  call_hook("__steamws_install", [](lua_State*) { return 0; });
}

void _lua_steamws_new(uint64_t request, uint64_t id) {
  lua_State* L = state();
  if (!L) return;
  // The request's function leaves the table and becomes the reserved
  // global for its one call (nil when its state is gone: nothing is called).
  push_requests(L, false);
  lua_pushstring(L, "__steamws_new");
  if (lua_istable(L, -2)) {
    lua_pushnumber(L, double(request));
    lua_rawget(L, -3);
    lua_pushnumber(L, double(request));
    lua_pushnil(L);
    lua_rawset(L, -5);
  } else {
    lua_pushnil(L);
  }
  lua_rawset(L, LUA_GLOBALSINDEX);
  lua_pop(L, 1);
  std::string text = std::to_string(id);
  call_hook("__steamws_new", [&text](lua_State* S) {
    push_text(S, text);
    return 1;
  });
}

const luaL_Reg steam_lib[] = {
    {"steam", api<steam>},
    {"steamws", api<steamws>},
    {"discord", api<discord>},
    {nullptr, nullptr},
};

}  // namespace pimlo::lua
