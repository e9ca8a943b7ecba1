// Script API, audio family: loading and unloading sounds, volumes, sound
// effects and music on the sixteen channels, the music queue, channel
// settings, progress and the script's hold on the device lock; thin bindings
// of audio.h, most choosing their form by the number of arguments passed.
// Channels of sfx, music and nxtmusic are signed integers whose low 8 bits
// are read as a signed byte (255 and 128 to 254 ask for a channel like -1);
// their results are unsigned bytes, 255 when nothing was played or queued.
#include "pimlo/lua/lua_lib.h"

#include <vector>

#include "pimlo/audio/audio.h"

namespace pimlo::lua {

namespace {

// The channel of sfx and music: nil, given or not, asks for one too.
int8_t channel_or_any(lua_State* L, int i) {
  return !arg_given(L, i) || lua_isnil(L, i) ? int8_t(-1) : int8_t(arg_int(L, i));
}
int push_channel(lua_State* L, int8_t channel) {
  lua_pushnumber(L, uint8_t(channel));
  return 1;
}

int newsfx(lua_State* L) {
  push_text(L, audio::newsfx(arg_text(L, 1), arg_text(L, 2), arg_num_or(L, 3, 1)));
  return 1;
}
int newmus(lua_State* L) {
  push_text(L, audio::newmus(arg_text(L, 1), arg_text(L, 2), arg_num_or(L, 3, 1)));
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
// sfxvol and musvol: no argument reads the global volume, one sets it, two
// or more set a sound's own.
template <double (*get)(), void (*set)(double), void (*own)(double, const std::string&)>
int volume(lua_State* L) {
  if (!arg_given(L, 1)) {
    lua_pushnumber(L, get());
    return 1;
  }
  if (!arg_given(L, 2)) {
    set(arg_num(L, 1));
  } else {
    own(arg_num(L, 1), arg_text(L, 2));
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
  int8_t channel = channel_or_any(L, 2);
  if (!arg_given(L, 3)) return push_channel(L, audio::sfx(name, channel));
  return push_channel(L, audio::sfx(name, channel, arg_num(L, 3), arg_num(L, 4), arg_num_or(L, 5, 1)));
}
int music(lua_State* L) {
  if (!arg_given(L, 1)) {
    audio::music();
    return 0;
  }
  // Without a sync argument there is no sync; an explicit nil is channel 0.
  int8_t sync = int8_t(arg_int_or(L, 5, audio::no_sync));
  return push_channel(L, audio::music(arg_text(L, 1), channel_or_any(L, 2), arg_flag(L, 3), arg_num(L, 4), sync,
                                      arg_num(L, 6)));
}
int nxtmusic(lua_State* L) {
  // An explicit nil channel is channel 0.
  return push_channel(L, audio::nxtmusic(arg_text(L, 1), int8_t(arg_int_or(L, 2, -1)), arg_flag(L, 3)));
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
  // A spec that is no string or number (nil, missing, a table) reads as its
  // log text: it names no setting either, and the error then names it.
  audio::chnlfx(channels, _string_or_type(L, 2), arg_num(L, 3));
  return 0;
}
int chnlprog(lua_State* L) {
  lua_pushnumber(L, audio::chnl_prog(arg_int(L, 1)));
  return 1;
}

}  // namespace

const luaL_Reg audio_lib[] = {
    {"newsfx", api<newsfx>},
    {"newmus", api<newmus>},
    {"delsfx", api<delsfx>},
    {"delmus", api<delmus>},
    {"sfxvol", api<volume<audio::sfxvol, audio::sfxvol, audio::sfxvol>>},
    {"musvol", api<volume<audio::musvol, audio::musvol, audio::musvol>>},
    {"sfxlen", api<sfxlen>},
    {"muslen", api<muslen>},
    {"sfx", api<sfx>},
    {"music", api<music>},
    {"nxtmusic", api<nxtmusic>},
    {"lockaudio", api<lockaudio>},
    {"unlockaudio", api<unlockaudio>},
    {"chnlfx", api<chnlfx>},
    {"chnlprog", api<chnlprog>},
    {nullptr, nullptr},
};

}  // namespace pimlo::lua
