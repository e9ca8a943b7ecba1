// Input sampling: players and their named buttons (from input ids or a
// controls text) sampled from keyboard, mouse and controllers once per frame,
// the controllers with their bindings and calibrations, the mouse modes, the
// two input hooks and what the event pump hands over; reset also clears the
// quit request. Globals: below. Called by the engine core, the input script
// API and the console.
#include "pimlo/input/input.h"
#include "pimlo/input/input_testing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pimlo/base/debug.h"
#include "pimlo/base/math.h"
#include "pimlo/base/quit.h"
#include "pimlo/gfx/window.h"

namespace pimlo::input {

std::unordered_map<int32_t, player_t> __players;  // every player by number, negative ones included
std::map<int32_t, ctrlr_t> __controllers;          // open controllers by number
std::unordered_map<uint16_t, axis_t> __axes;       // axis calibrations, kept for the whole run
int32_t __mouse_last_x = 0;                        // mouse in game-screen pixels at the last sample
int32_t __mouse_last_y = 0;
keyboard_state_t __keyboard_state = SDL_GetKeyboardState;  // what sampling reads the keys from

namespace {
bool __init = false;                 // init_input has run
any_input_t __any_input = nullptr;   // offered every fresh input event
text_input_t __text_input = nullptr; // offered typed text
bool __mouse_global = false;         // mouse read from the desktop, not the focused window
int32_t __wheel_x = 0;               // the frame's wheel amounts (the last wheel event wins)
int32_t __wheel_y = 0;
}  // namespace

// ---------------------------------------------------------------- players and buttons

void defbtn(const std::string& name, int32_t player, const std::string& ids) {
  std::string text = ids;
  _makesafe_str(text, true);
  player_t& p = __players[player];
  button_t& b = p.buttons[name];
  b.inputs.clear();
  // Every piece between commas is parsed, an empty one too (and rejected).
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    input_t in = _str2input(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (in.kind != kind_e::none) b.inputs.push_back(in);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  _bind_controller_inputs(p, b);
}

std::string defbtn(const std::string& name, int32_t player) {
  const player_t& p = __players[player];
  auto it = p.buttons.find(name);
  if (it == p.buttons.end() || it->second.inputs.empty()) return "";
  std::string out = name + ">";
  for (size_t i = 0; i < it->second.inputs.size(); ++i) {
    if (i) out += ',';
    out += _input2str(it->second.inputs[i]);
  }
  return out;
}

void controls(const std::string& text, int32_t player) {
  std::string clean = text;
  _makesafe_str(clean, false);
  int count = 0;
  size_t start = 0;
  while (start < clean.size()) {
    size_t end = clean.find('\n', start);
    if (end == std::string::npos) end = clean.size();
    std::string line = clean.substr(start, end - start);
    start = end + 1;
    size_t gt = line.find('>');
    if (gt == std::string::npos) continue;
    defbtn(line.substr(0, gt), player, line.substr(gt + 1));
    ++count;
  }
  debug::log("Defined " + std::to_string(count) + " buttons for player " + std::to_string(player) + ".");
}

std::string controls(int32_t player) {
  std::string out;
  for (const auto& kv : __players[player].buttons) {
    std::string line = defbtn(kv.first, player);
    if (line.empty()) continue;
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

button_t* _get_button(const std::string& name, int32_t player) {
  auto p = __players.find(player);
  if (p == __players.end()) {
    debug::r_log("Player " + std::to_string(player) + " doesn't exist.");
    return nullptr;
  }
  auto b = p->second.buttons.find(name);
  if (b == p->second.buttons.end()) {
    debug::r_log("Button " + name + " for player " + std::to_string(player) + " doesn't exist.");
    return nullptr;
  }
  return &b->second;
}

bool btn(const std::string& name, int32_t player) {
  const button_t* b = _get_button(name, player);
  return b && b->down;
}

bool btnp(const std::string& name, int32_t player) {
  const button_t* b = _get_button(name, player);
  return b && b->down && !b->prev;
}

bool btnr(const std::string& name, int32_t player) {
  const button_t* b = _get_button(name, player);
  return b && b->prev && !b->down;
}

double btnv(const std::string& name, int32_t player) {
  const button_t* b = _get_button(name, player);
  return b ? b->value : 0.0;
}

namespace {
void clear_state(button_t& b) {
  b.down = b.prev = false;
  b.value = 0;
}
}  // namespace

void btnclr(const std::string& name, int32_t player) {
  if (button_t* b = _get_button(name, player)) clear_state(*b);
}

void btnclr() {
  for (auto& p : __players)
    for (auto& b : p.second.buttons) clear_state(b.second);
}

void controls_clear() { __players.clear(); }

void getinp(any_input_t hook) { __any_input = hook; }

void txtinp(text_input_t hook) { __text_input = hook; }

// ---------------------------------------------------------------- mouse

namespace {

// Where presenting shows the window's screen, in window pixels: the window
// module's own rectangle, so the mouse lands where the picture does. False
// when there is no picture to map onto.
bool placement(const gfx::window_t* win, gfx::placement_t* p) {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(win->sdl_win.get(), &ww, &wh);
  *p = gfx::_screen_rect(win, ww, wh);
  return p->w > 0 && p->h > 0;
}

}  // namespace

bool _mouse_to_screen(int32_t wx, int32_t wy, int32_t* x, int32_t* y) {
  const gfx::window_t* win = gfx::_curwin();
  gfx::placement_t p;
  if (!win || !placement(win, &p)) return false;
  *x = math::trunc32(double(int64_t(wx) - p.x) * double(win->screen->w) / double(p.w));
  *y = math::trunc32(double(int64_t(wy) - p.y) * double(win->screen->h) / double(p.h));
  return true;
}

void mouse_lock(bool flag) { SDL_SetRelativeMouseMode(flag ? SDL_TRUE : SDL_FALSE); }
bool mouse_lock() { return SDL_GetRelativeMouseMode() == SDL_TRUE; }
void mouse_global(bool flag) { __mouse_global = flag; }
bool mouse_global() { return __mouse_global; }
void mouse_show(bool flag) { SDL_ShowCursor(flag ? SDL_ENABLE : SDL_DISABLE); }
bool mouse_show() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

void mouse_setpos(int32_t x, int32_t y) {
  const gfx::window_t* win = gfx::_curwin();
  if (!win || !(__mouse_global || gfx::winfocus())) return;
  gfx::placement_t p;
  if (!placement(win, &p)) return;
  // In window pixels, then on the desktop; clamped, whatever the script asks.
  int32_t wx = math::trunc32(double(p.x) + double(x) * double(p.w) / double(win->screen->w));
  int32_t wy = math::trunc32(double(p.y) + double(y) * double(p.h) / double(win->screen->h));
  int px = 0, py = 0;
  SDL_GetWindowPosition(win->sdl_win.get(), &px, &py);
  if (SDL_WarpMouseGlobal(math::clamp32(int64_t(px) + wx), math::clamp32(int64_t(py) + wy)) != 0)
    SDL_WarpMouseInWindow(win->sdl_win.get(), wx, wy);
}

namespace {

// The mouse for this frame's sample: position in game-screen pixels and the
// button mask. Without a window, or unfocused outside global mode, nothing is
// held and the position stays; a position that cannot be mapped stays too.
void read_mouse(int32_t* x, int32_t* y, uint32_t* mask) {
  *x = __mouse_last_x;
  *y = __mouse_last_y;
  *mask = 0;
  const gfx::window_t* win = gfx::_curwin();
  if (!win) return;
  int cx = 0, cy = 0;
  if (__mouse_global) {
    int gx = 0, gy = 0, px = 0, py = 0;
    *mask = SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(win->sdl_win.get(), &px, &py);
    cx = gx - px;
    cy = gy - py;
  } else if (gfx::winfocus()) {
    *mask = SDL_GetMouseState(&cx, &cy);
  } else {
    return;
  }
  int32_t mx, my;
  if (_mouse_to_screen(cx, cy, &mx, &my)) {
    *x = mx;
    *y = my;
  }
}

}  // namespace

// ---------------------------------------------------------------- controllers

namespace {

ctrlr_t* find_controller(int32_t n) {
  auto it = __controllers.find(n);
  return it == __controllers.end() ? nullptr : &it->second;
}

}  // namespace

ctrlr_t::~ctrlr_t() {
  if (gc)
    SDL_GameControllerClose(gc);  // closes its joystick too
  else if (joy)
    SDL_JoystickClose(joy);
}

int32_t _ctrlr_number(SDL_JoystickID id) {
  for (const auto& kv : __controllers)
    if (kv.second.id == id) return kv.first;
  return -1;
}

bool _open_controller(int32_t i) {
  // "Already open" is a question about the device, not its index: indices
  // shift when a device leaves, and a device plugged in again must open.
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
  if (id >= 0 && _ctrlr_number(id) >= 0) return true;
  // The lowest free number: the device index for devices present at start
  // and for arrivals while none has left. The entry owns the device from
  // the moment it opens.
  int32_t n = 0;
  while (__controllers.count(n)) ++n;
  auto it = __controllers.try_emplace(n).first;
  ctrlr_t& c = it->second;
  if (SDL_IsGameController(i)) {
    c.gc = SDL_GameControllerOpen(i);
    c.joy = c.gc ? SDL_GameControllerGetJoystick(c.gc) : nullptr;
    c.is_gc = c.gc != nullptr;
    c.has_rumble = c.gc && SDL_GameControllerHasRumble(c.gc) == SDL_TRUE;
  } else {
    c.joy = SDL_JoystickOpen(i);
  }
  if (!c.joy) {
    std::string why = SDL_GetError();
    __controllers.erase(it);
    debug::w_log("Could not open controller " + std::to_string(i) + ": " + why);
    return false;
  }
  c.id = SDL_JoystickInstanceID(c.joy);

  // Player 0 first, else the first player the walk meets without one.
  player_t* to = nullptr;
  int32_t to_number = 0;
  player_t& zero = __players[0];
  if (zero.ctrlr < 0) {
    to = &zero;
  } else {
    for (auto& kv : __players) {
      if (kv.second.ctrlr < 0) {
        to = &kv.second;
        to_number = kv.first;
        break;
      }
    }
  }
  if (to) to->ctrlr = n;
  // A player with a negative number (the console's) keeps it unbound.
  if (to && to_number >= 0) {
    _bind_controller_inputs(*to);
    debug::log("Game controller " + std::to_string(n) + " opened and assigned to player " +
               std::to_string(to_number) + ".");
  } else {
    debug::log("Game controller " + std::to_string(n) + " opened.");
  }
  return true;
}

void _close_controller(int32_t n) {
  auto it = __controllers.find(n);
  if (it == __controllers.end()) return;
  for (auto& kv : __players) {
    if (kv.second.ctrlr != n) continue;
    debug::w_log("Player " + std::to_string(kv.first) + "'s controller was disconnected.");
    kv.second.ctrlr = -1;
  }
  __controllers.erase(it);
  debug::log("Game controller " + std::to_string(n) + " closed.");
}

void _bind_controller_inputs(player_t& player, button_t& button) {
  const ctrlr_t* c = player.ctrlr >= 0 ? find_controller(player.ctrlr) : nullptr;
  if (!c || !c->is_gc) return;
  for (input_t& in : button.inputs) {
    if (in.kind < kind_e::ctrlr_btn || in.kind > kind_e::ctrlr_hat || !_is_named(in.value)) continue;
    const kind_e as = in.defined_as != kind_e::none ? in.defined_as
                                                    : (in.kind == kind_e::ctrlr_axis ? kind_e::ctrlr_axis : kind_e::ctrlr_btn);
    const int32_t code = (in.value >> 16) & 0xFF;
    SDL_GameControllerButtonBind bind =
        as == kind_e::ctrlr_axis ? SDL_GameControllerGetBindForAxis(c->gc, SDL_GameControllerAxis(code))
                : SDL_GameControllerGetBindForButton(c->gc, SDL_GameControllerButton(code));
    const int32_t high = in.value & ~0xFFFF;
    switch (bind.bindType) {
      case SDL_CONTROLLER_BINDTYPE_BUTTON:
        in.kind = kind_e::ctrlr_btn;
        in.value = high | (bind.value.button & 0xFF);
        break;
      case SDL_CONTROLLER_BINDTYPE_AXIS:
        in.kind = kind_e::ctrlr_axis;
        in.value = high | (bind.value.axis & 0xFF) | ((in.value >> 16) & 0x100);
        break;
      case SDL_CONTROLLER_BINDTYPE_HAT:
        in.kind = kind_e::ctrlr_hat;
        in.value = high | (bind.value.hat.hat & 0xF) << 4 | (bind.value.hat.hat_mask & 0xF);
        break;
      default:
        continue;
    }
    in.defined_as = as;
  }
}

void _bind_controller_inputs(player_t& player) {
  for (auto& kv : player.buttons) _bind_controller_inputs(player, kv.second);
}

double _get_axis(SDL_GameController* gc, SDL_Joystick* joy, int32_t controller, int32_t value) {
  int32_t v;
  if (gc && _is_named(value))
    v = SDL_GameControllerGetAxis(gc, SDL_GameControllerAxis((value >> 16) & 0xFF));
  else if (joy)
    v = SDL_JoystickGetAxis(joy, value & 0xFF);
  else
    return 0.0;
  int32_t r;
  if (value & 0x100) {
    if (v >= 0) return 0.0;
    r = -v;
  } else {
    if (v <= 0) return 0.0;
    r = v;
  }
  axis_t& a = __axes[uint16_t((uint32_t(controller) << 10 | uint32_t(value)) & 0xFFFF)];
  if (r > a.max) {
    a.max = uint16_t(r);
    return 1.0;
  }
  if (r < a.rest || r < 8 * int32_t(a.timer)) {
    a.rest = uint16_t(r);
    a.timer = uint16_t(r / 8);
    return 0.0;
  }
  // A reading at the largest one seen that became the rest point leaves no
  // range to measure in: it reads as at rest.
  if (a.max <= a.rest) return 0.0;
  return double(r - a.rest) / double(a.max - a.rest);
}

int32_t ctrlr_count() { return int32_t(__controllers.size()); }

std::vector<int32_t> ctrlr_list() {
  std::vector<int32_t> out;
  for (const auto& kv : __controllers) out.push_back(kv.first);
  return out;
}

std::string ctrlr_name(int32_t controller) {
  const ctrlr_t* c = find_controller(controller);
  if (!c) return "not connected";
  const char* name = SDL_JoystickName(c->joy);
  return name ? name : "unnamed controller";
}

std::string ctrlr_type(int32_t controller) {
  const ctrlr_t* c = find_controller(controller);
  if (!c) return "not connected";
  if (!c->is_gc) return "unknown";
  if (SDL_JoystickGetVendor(c->joy) == 0x28DE)
    return SDL_JoystickGetProduct(c->joy) == 0x1205 ? "SteamDeck" : "SteamController";
  switch (int(SDL_GameControllerGetType(c->gc))) {
    case 1: return "Xbox360";
    case 2: return "XboxOne";
    case 3: return "PS3";
    case 4: return "PS4";
    case 5: return "SwitchPro";
    case 6: return "virtual";
    case 7: return "PS5";
    default: return "unknown";
  }
}

bool ctrlr_hasrumble(int32_t controller) {
  const ctrlr_t* c = find_controller(controller);
  return c && c->has_rumble;
}

int32_t ctrlr_which(int32_t player) { return __players[player].ctrlr; }

void ctrlr_assign(int32_t controller, int32_t player) {
  player_t& p = __players[player];
  if (!find_controller(controller)) {
    p.ctrlr = -1;
    return;
  }
  p.ctrlr = controller;
  if (controller >= 0) _bind_controller_inputs(p);
}

void rumble(int32_t player, double low, double high, double seconds) {
  const player_t& p = __players[player];
  const ctrlr_t* c = p.ctrlr >= 0 ? find_controller(p.ctrlr) : nullptr;
  if (!c || !c->is_gc || !c->has_rumble) return;
  // A negative or non-finite duration, or a non-finite strength, asks for
  // nothing sensible: the platform would take it as a long rumble.
  if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(seconds) || seconds < 0) return;
  auto strength = [](double s) { return uint16_t(std::clamp(s, 0.0, 1.0) * 65535.0); };
  double ms = std::min(seconds * 1000.0, double(std::numeric_limits<uint32_t>::max()));
  SDL_GameControllerRumble(c->gc, strength(low), strength(high), uint32_t(ms));
}

// ---------------------------------------------------------------- what the event pump hands over

namespace {

// The id an event names for the any-input hook, and its controller number
// (-1 for keyboard and mouse); kind none when it names none, or when its
// controller is not open (a device that left in the same frame).
input_t event_input(const SDL_Event& e, int32_t* controller) {
  *controller = -1;
  // Controller events name the device by its instance id; scripts know it
  // by its controller number, the one ctrlr("list") gives.
  auto device = [controller](SDL_JoystickID id) {
    *controller = _ctrlr_number(id);
    return *controller >= 0;
  };
  auto axis = [&](SDL_JoystickID id, uint8_t number, int16_t v) {
    if (!(std::fabs((double(v) + 0.5) / 32767.5) > 0.75) || !device(id)) return input_t{};
    return input_t{kind_e::ctrlr_axis, int32_t(number) | (v < 0 ? 0x100 : 0)};
  };
  switch (e.type) {
    case SDL_KEYDOWN:
      return {kind_e::key, int32_t(e.key.keysym.scancode)};
    case SDL_MOUSEBUTTONDOWN:
      // Buttons past the second extra one have no id of their own: their
      // numbers would read as wheel directions.
      if (e.button.button < 1 || e.button.button > 5) return {};
      return {kind_e::mouse_btn, int32_t(e.button.button)};
    case SDL_MOUSEWHEEL:
      if (e.wheel.x < 0) return {kind_e::mouse_btn, 262};
      if (e.wheel.x > 0) return {kind_e::mouse_btn, 6};
      if (e.wheel.y < 0) return {kind_e::mouse_btn, 263};
      if (e.wheel.y > 0) return {kind_e::mouse_btn, 7};
      return {};
    case SDL_JOYAXISMOTION:
      return axis(e.jaxis.which, e.jaxis.axis, e.jaxis.value);
    case SDL_CONTROLLERAXISMOTION:
      return axis(e.caxis.which, e.caxis.axis, e.caxis.value);
    case SDL_JOYHATMOTION:
      if (e.jhat.value == 0 || !device(e.jhat.which)) return {};
      return {kind_e::ctrlr_hat, int32_t(e.jhat.hat) * 16 + e.jhat.value};
    case SDL_JOYBUTTONDOWN:
      if (!device(e.jbutton.which)) return {};
      return {kind_e::ctrlr_btn, int32_t(e.jbutton.button)};
    case SDL_CONTROLLERBUTTONDOWN:
      if (!device(e.cbutton.which)) return {};
      return {kind_e::ctrlr_btn, int32_t(e.cbutton.button)};
    default:
      return {};
  }
}

}  // namespace

bool _offering() { return __any_input != nullptr; }

void _offer_event(const SDL_Event& e) {
  if (!__any_input) return;
  int32_t controller = -1;
  input_t in = event_input(e, &controller);
  if (in.kind != kind_e::none) __any_input(_input2str(in), controller);
}

void _text_event(const char* text) {
  if (__text_input) __text_input(text);
}

void _wheel_event(int32_t x, int32_t y) {
  __wheel_x = x;
  __wheel_y = y;
}

// ---------------------------------------------------------------- sampling

namespace {

// What one frame's sample reads, gathered once for every button.
struct frame_t {
  const uint8_t* keys;
  int numkeys;
  int32_t x, y;  // mouse in game-screen pixels
  uint32_t mask;
};

// A button's sample while its inputs are read: kept apart from the button,
// so that the loop over the inputs stays in registers.
struct reading_t {
  bool down = false;
  double value = 0;
  void press(double v) {
    down = true;
    value = std::max(value, v);
  }
};

void sample_mouse(reading_t& r, kind_e kind, int32_t v, const frame_t& f) {
  if (kind == kind_e::mouse_pos) {
    if (v == 0 || v == 1) {
      int32_t now = v == 0 ? f.x : f.y, last = v == 0 ? __mouse_last_x : __mouse_last_y;
      if (now != last) r.down = true;
      r.value = now;
    } else if (v == 2 || v == 3) {
      int32_t now = v == 2 ? f.x : f.y, last = v == 2 ? __mouse_last_x : __mouse_last_y;
      if (now != last) {
        r.down = true;
        r.value = double(now) - double(last);
      } else {
        r.value = std::max(r.value, 0.0);
      }
    }
  } else if (kind == kind_e::mouse_btn) {
    // Only the codes of the tables: the integer form can give any other.
    if (v >= 1 && v <= 5) {
      if (f.mask & (1u << (v - 1))) r.press(1.0);
    } else if ((v == 6 && __wheel_x > 0) || (v == 262 && __wheel_x < 0)) {
      r.press(std::fabs(double(__wheel_x)));
    } else if ((v == 7 && __wheel_y > 0) || (v == 263 && __wheel_y < 0)) {
      r.press(std::fabs(double(__wheel_y)));
    }
  }
}

void sample_controller(reading_t& r, const input_t& in, const ctrlr_t& c, int32_t controller) {
  const int32_t v = in.value;
  // A controller button named on a game controller reads through the
  // controller's own mapping, which also knows hats and half axes.
  if (c.is_gc && _is_named(v) &&
      (in.defined_as == kind_e::ctrlr_btn || (in.defined_as == kind_e::none && in.kind != kind_e::ctrlr_axis))) {
    if (SDL_GameControllerGetButton(c.gc, SDL_GameControllerButton((v >> 16) & 0xFF))) r.press(1.0);
  } else if (in.kind == kind_e::ctrlr_btn) {
    if (SDL_JoystickGetButton(c.joy, v & 0xFF)) r.press(1.0);
  } else if (in.kind == kind_e::ctrlr_axis) {
    double a = _get_axis(c.gc, c.joy, controller, v);
    r.value = std::max(r.value, a);
    if (a > 0.5) r.down = true;
  } else if (SDL_JoystickGetHat(c.joy, (v >> 4) & 0xF) & (v & 0xF)) {
    r.press(1.0);
  }
}

// Keys first: most inputs are keys, and a player without a controller skips
// its controller inputs at once.
void sample_button(button_t& b, const frame_t& f, const ctrlr_t* c, int32_t controller) {
  reading_t r;
  for (const input_t& in : b.inputs) {
    if (in.kind == kind_e::key) {
      // Scancodes come from ids, and the integer form can name any: only
      // those of the keyboard state are read.
      if (uint32_t(in.value) < uint32_t(f.numkeys) && f.keys[in.value]) r.press(1.0);
    } else if (in.kind >= kind_e::ctrlr_btn) {
      if (c && in.kind <= kind_e::ctrlr_hat) sample_controller(r, in, *c, controller);
    } else {
      sample_mouse(r, in.kind, in.value, f);
    }
  }
  b.prev = b.down;
  b.down = r.down;
  b.value = r.value;
}

void sample(const frame_t& f) {
  for (auto& kv : __axes)
    if (kv.second.timer < 0xFFFF) ++kv.second.timer;
  for (auto& pk : __players) {
    player_t& p = pk.second;
    const ctrlr_t* c = p.ctrlr >= 0 ? find_controller(p.ctrlr) : nullptr;
    for (auto& bk : p.buttons) sample_button(bk.second, f, c, p.ctrlr);
  }
}

}  // namespace

void update_input() {
  frame_t f;
  f.keys = __keyboard_state(&f.numkeys);
  if (!f.keys) f.numkeys = 0;
  read_mouse(&f.x, &f.y, &f.mask);
  sample(f);
  __mouse_last_x = f.x;
  __mouse_last_y = f.y;
}

// ---------------------------------------------------------------- life cycle

void init_input() {
  if (__init) return;
  SDL_StartTextInput();
  __axes.clear();
  for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i) _open_controller(i);
  _inverse_inp_map(ctrlr_btn_revmap, ctrlr_btn_map);
  _inverse_inp_map(ctrlr_axis_revmap, ctrlr_axis_map);
  _inverse_inp_map(mouse_btn_revmap, mouse_btn_map);
  _inverse_inp_map(mouse_pos_revmap, mouse_pos_map);
  _inverse_inp_map(key_revmap, key_map);
  __init = true;
  debug::log("Input system initialized.");
}

void reset_input() {
  for (auto& kv : __players)
    if (kv.first >= 0) kv.second.buttons.clear();
  __any_input = nullptr;
  __text_input = nullptr;
  // The platform calls need its video part; a reset before it started has
  // no cursor to show.
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_ShowCursor(SDL_ENABLE);
    SDL_SetRelativeMouseMode(SDL_FALSE);
  }
  __mouse_global = false;
  __exit_required = false;
}

void shutdown_input() {
  __players.clear();
  while (!__controllers.empty()) _close_controller(__controllers.begin()->first);
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
  __init = false;
  debug::log("Input system shut down.");
}

}  // namespace pimlo::input
