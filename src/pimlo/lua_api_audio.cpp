// Audio script API: loading and unloading sounds, volumes, sound effects and
// music on the sixteen channels, the music queue, channel settings, progress
// and the script's hold on the device lock. Thin bindings over audio.h; most
// choose their form by the number of arguments passed.
#include "pimlo/audio.h"
#include "pimlo/lua_lib.h"

namespace pimlo::lua {

namespace {

// Channels of sfx, music and nxtmusic: the low 8 bits as a signed byte, so
// 255 and 128 to 254 ask for a channel like -1.
int8_t arg_channel(lua_State* L, int i) { return int8_t(uint8_t(arg_int(L, i))); }
// The same where nil (given or not) also asks for a channel.
int8_t arg_channel_or_any(lua_State* L, int i) { return lua_isnoneornil(L, i) ? int8_t(-1) : arg_channel(L, i); }
// Results are unsigned bytes: 255 when nothing was played or queued.
int push_channel(lua_State* L, int8_t channel) {
  lua_pushnumber(L, uint8_t(channel));
  return 1;
}

int newsfx(lua_State* L) {
  push_text(L, audio::newsfx(arg_text(L, 1), arg_text_or(L, 2, ""), arg_num_or(L, 3, 1)));
  return 1;
}
int newmus(lua_State* L) {
  push_text(L, audio::newmus(arg_text(L, 1), arg_text_or(L, 2, ""), arg_num_or(L, 3, 1)));
  return 1;
}
int delsfx(lua_State* L) {
  audio::delsfx(arg_text(L, 1));
  return 0;
}
int delmus(lua_State* L) {
  audio::delmus(arg_text(L, 1));
  return 0;
}
int sfxvol(lua_State* L) {
  int n = lua_gettop(L);
  if (n == 0) {
    lua_pushnumber(L, audio::sfxvol());
    return 1;
  }
  if (n == 1) {
    audio::sfxvol(arg_num(L, 1));
  } else {
    audio::sfxvol(arg_num(L, 1), arg_text(L, 2));
  }
  return 0;
}
int musvol(lua_State* L) {
  int n = lua_gettop(L);
  if (n == 0) {
    lua_pushnumber(L, audio::musvol());
    return 1;
  }
  if (n == 1) {
    audio::musvol(arg_num(L, 1));
  } else {
    audio::musvol(arg_num(L, 1), arg_text(L, 2));
  }
  return 0;
}
int sfxlen(lua_State* L) {
  lua_pushnumber(L, audio::sfxlen(arg_text(L, 1)));
  return 1;
}
int muslen(lua_State* L) {
  lua_pushnumber(L, audio::muslen(arg_text(L, 1)));
  return 1;
}
int sfx(lua_State* L) {
  std::string name = arg_text(L, 1);
  int8_t channel = arg_channel_or_any(L, 2);
  if (lua_gettop(L) < 3) return push_channel(L, audio::sfx(name, channel));
  return push_channel(L, audio::sfx(name, channel, arg_num(L, 3), arg_num_or(L, 4, 0), arg_num_or(L, 5, 1)));
}
int music(lua_State* L) {
  if (lua_gettop(L) == 0) {
    audio::music();
    return 0;
  }
  int8_t sync = arg_given(L, 5) ? arg_channel(L, 5) : audio::no_sync;
  return push_channel(L, audio::music(arg_text(L, 1), arg_channel_or_any(L, 2), arg_flag_or(L, 3, false),
                                      arg_num_or(L, 4, 0), sync, arg_num_or(L, 6, 0)));
}
int nxtmusic(lua_State* L) {
  int8_t channel = arg_given(L, 2) ? arg_channel(L, 2) : int8_t(-1);
  return push_channel(L, audio::nxtmusic(arg_text(L, 1), channel, arg_flag_or(L, 3, false)));
}
int lockaudio(lua_State*) {
  audio::lockaudio();
  return 0;
}
int unlockaudio(lua_State*) {
  audio::unlockaudio();
  return 0;
}
// A table gives its entries 1 to #table as the channels, changed under one
// taking of the lock; an empty one changes nothing, whatever the setting.
int chnlfx(lua_State* L) {
  std::vector<int32_t> channels;
  if (arg_table(L, 1)) {
    size_t n = lua_objlen(L, 1);
    channels.reserve(n);
    for (size_t i = 1; i <= n; ++i) {
      lua_rawgeti(L, 1, int(i));
      channels.push_back(arg_int(L, -1));
      lua_pop(L, 1);
    }
  } else {
    channels.push_back(arg_int(L, 1));
  }
  audio::chnlfx(channels, arg_text(L, 2), arg_num(L, 3));
  return 0;
}
int chnlprog(lua_State* L) {
  lua_pushnumber(L, audio::chnl_prog(arg_int(L, 1)));
  return 1;
}

}  // namespace

const luaL_Reg audio_lib[] = {
    {"newsfx", api<newsfx>}, {"newmus", api<newmus>}, {"delsfx", api<delsfx>}, {"delmus", api<delmus>},
    {"sfxvol", api<sfxvol>}, {"musvol", api<musvol>}, {"sfxlen", api<sfxlen>}, {"muslen", api<muslen>},
    {"sfx", api<sfx>}, {"music", api<music>}, {"nxtmusic", api<nxtmusic>}, {"lockaudio", api<lockaudio>},
    {"unlockaudio", api<unlockaudio>}, {"chnlfx", api<chnlfx>}, {"chnlprog", api<chnlprog>},
    {nullptr, nullptr},
};

}  // namespace pimlo::lua
