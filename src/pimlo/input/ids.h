// Input ids: the short texts that name one physical input ("k:space",
// "m:lb", "c:lstick:left", ...), their record input_t, the five name tables
// they draw their words from, the parser and the writer, and the 32-bit
// integer form. Text work only, no device is read (key names do go through
// the platform's key map); button definitions, the controls text, the
// any-input hook, scripts (inpnum) and the console reach it through input.h.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace pimlo::input {

// What an input reads; the numbers are those of the integer form, whose
// kinds 7 to 15 name nothing (they are kept, read as nothing and written
// as "").
enum class kind_e : int32_t {
  none = 0,
  key = 1,         // value: scancode
  mouse_pos = 2,   // value: 0 x, 1 y, 2 dx, 3 dy
  mouse_btn = 3,   // value: button 1-5, or a wheel direction (6/7, +0x100 for the negative one)
  ctrlr_btn = 4,   // value: joystick button
  ctrlr_axis = 5,  // value: joystick axis, +0x100 for the negative direction
  ctrlr_hat = 6,   // value: hat number x 16 + direction mask
};

// One physical input. A controller value is named when (int32)value >> 16 is
// not 0: bits 16-23 (16-24 for axes) hold the controller code, bits 0-15 the
// raw element the binding found on the player's controller.
struct input_t {
  kind_e kind = kind_e::none;
  int32_t value = 0;
  // A bound named input: the kind it was defined with (button or axis).
  // Binding may turn a button into an axis or hat input and back; this keeps
  // which controller name it stands for. none until bound.
  kind_e defined_as = kind_e::none;
};

// Whether a controller value names a game-controller element (see input_t).
inline bool _is_named(int32_t value) { return (value >> 16) != 0; }

// ---- Name tables: forward tables are constant; init_input fills the reverse ones ----
extern const std::unordered_map<std::string, int32_t> ctrlr_btn_map;
extern const std::unordered_map<std::string, int32_t> ctrlr_axis_map;
extern const std::unordered_map<std::string, int32_t> mouse_btn_map;
extern const std::unordered_map<std::string, int32_t> mouse_pos_map;
extern const std::unordered_map<std::string, int32_t> key_map;
extern std::unordered_map<int32_t, std::string> ctrlr_btn_revmap;
extern std::unordered_map<int32_t, std::string> ctrlr_axis_revmap;
extern std::unordered_map<int32_t, std::string> mouse_btn_revmap;
extern std::unordered_map<int32_t, std::string> mouse_pos_revmap;
extern std::unordered_map<int32_t, std::string> key_revmap;

// ---- Input ids ----
input_t _str2input(const std::string& id);  // kind 0 after one warning for a malformed id
std::string _input2str(const input_t& in);
uint32_t inpnum(const std::string& id);
input_t _int2input(uint32_t n);
uint32_t _input2int(const input_t& in);
// Removes every space, tab and carriage return; with lower, also lower-cases
// A-Z. Button definitions clean their ids with it first.
void _makesafe_str(std::string& text, bool lower);
void _inverse_inp_map(std::unordered_map<int32_t, std::string>& rev,
                      const std::unordered_map<std::string, int32_t>& fwd);

}  // namespace pimlo::input
