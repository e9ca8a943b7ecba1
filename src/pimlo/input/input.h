// Input: players with named buttons and their sampling from keyboard, mouse
// and controllers once per frame, controllers, the mouse modes, the two
// engine-to-script input hooks with what the event pump (core/events) hands
// them. The input ids these buttons are made of are ids.h; the quit request
// is base/quit.h.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "pimlo/input/ids.h"

namespace pimlo::input {

struct button_t {
  bool down = false;   // held at the last sample
  bool prev = false;   // down at the sample before
  double value = 0;    // analogue value of the last sample
  std::vector<input_t> inputs;
};

struct player_t {
  std::unordered_map<std::string, button_t> buttons;
  int32_t ctrlr = -1;  // assigned controller's number, -1 for none
};

// An open controller; the device closes with it.
struct ctrlr_t {
  SDL_Joystick* joy = nullptr;       // the device (a game controller's own joystick)
  SDL_GameController* gc = nullptr;  // null for a plain joystick
  bool is_gc = false;
  bool has_rumble = false;
  SDL_JoystickID id = -1;  // the platform's instance id: names the device in removal and input events
  ctrlr_t() = default;
  ctrlr_t(const ctrlr_t&) = delete;
  ctrlr_t& operator=(const ctrlr_t&) = delete;
  ~ctrlr_t();
};

// One adaptive calibration per controller, raw axis and direction.
struct axis_t {
  uint16_t max = 0x3FFF;    // largest reading seen
  uint16_t rest = 0x3FFF;   // rest reading
  uint16_t timer = 0x7FFF;  // frames: 8 x timer is the threshold under which a reading becomes the rest
};

// Engine-to-script hooks, null when off.
using any_input_t = void (*)(const std::string& id, int32_t controller);
using text_input_t = void (*)(const std::string& text);

// Every player by number (the console keeps its keys under -999).
extern std::unordered_map<int32_t, player_t> __players;

// ---- Players and buttons ----
void defbtn(const std::string& name, int32_t player, const std::string& ids);
std::string defbtn(const std::string& name, int32_t player);
void controls(const std::string& text, int32_t player);
std::string controls(int32_t player);
button_t* _get_button(const std::string& name, int32_t player);  // null after its error report
bool btn(const std::string& name, int32_t player);
bool btnp(const std::string& name, int32_t player);
bool btnr(const std::string& name, int32_t player);
double btnv(const std::string& name, int32_t player);
void btnclr(const std::string& name, int32_t player);
void btnclr();
void controls_clear();
void getinp(any_input_t hook);
void txtinp(text_input_t hook);

// ---- Mouse ----
void mouse_lock(bool flag);
bool mouse_lock();
void mouse_global(bool flag);
bool mouse_global();
void mouse_show(bool flag);
bool mouse_show();
void mouse_setpos(int32_t x, int32_t y);
// The game-screen pixel under a point given in the current window's pixels,
// truncated toward zero; false (nothing written) when the window cannot say.
bool _mouse_to_screen(int32_t wx, int32_t wy, int32_t* x, int32_t* y);

// ---- Controllers ----
bool _open_controller(int32_t device_index);
void _close_controller(int32_t controller);
// The number of the open controller with this instance id, or -1.
int32_t _ctrlr_number(SDL_JoystickID id);
void _bind_controller_inputs(player_t& player, button_t& button);
void _bind_controller_inputs(player_t& player);
double _get_axis(SDL_GameController* gc, SDL_Joystick* joy, int32_t controller, int32_t value);
int32_t ctrlr_count();
std::vector<int32_t> ctrlr_list();
std::string ctrlr_name(int32_t controller);
std::string ctrlr_type(int32_t controller);
bool ctrlr_hasrumble(int32_t controller);
int32_t ctrlr_which(int32_t player);
void ctrlr_assign(int32_t controller, int32_t player);
void rumble(int32_t player, double low, double high, double seconds);

// ---- What the event pump (core/events) hands over ----
// Whether the any-input hook is set.
bool _offering();
// Offers one event to the any-input hook, when it names an input: its id
// and its controller's number (-1 for keyboard and mouse). An event of a
// controller that is not open is not offered.
void _offer_event(const SDL_Event& e);
// Typed text for the text-input hook.
void _text_event(const char* text);
// The frame's wheel amounts: the pump sets 0, 0 first, then every wheel
// event replaces them.
void _wheel_event(int32_t x, int32_t y);

// ---- Life cycle (called by the engine core) ----
void init_input();
// Samples keyboard, mouse and controllers into every button; the event pump
// calls it once per pass, after handling the pass's events, unless quitting
// has been requested.
void update_input();
void reset_input();
void shutdown_input();

}  // namespace pimlo::input
