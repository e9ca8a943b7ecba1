// Input ids: the five name tables and their reverse tables (filled by
// init_input), the id parser with its one warning per malformed id, the
// writer, the integer form and the text cleaner. Globals: the ten tables.
// Called by input.cpp (button definitions, the controls text, the any-input
// hook), the input script API (inpnum), the console and the input fuzz target.
#include "pimlo/input/ids.h"

#include <SDL.h>

#include <algorithm>

#include "pimlo/base/bytes.h"
#include "pimlo/base/debug.h"

namespace pimlo::input {

namespace {
// The keycode of a key that produces no character: its scancode, marked.
constexpr int32_t keycode(SDL_Scancode s) { return int32_t(SDL_SCANCODE_TO_KEYCODE(s)); }
}  // namespace

// The codes are SDL's SDL_GameControllerButton numbers, since binding and sampling cast them
// straight to that enum. The four pad directions are stored as one word because the parser joins
// "dpad" and the direction before it looks here. Codes 15 to 19 have no name, so an input holding
// one is written in the integer form.
const std::unordered_map<std::string, int32_t> ctrlr_btn_map = {
    {"a", 0},          {"b", 1},          {"x", 2},        {"y", 3},          {"back", 4},       {"guide", 5},
    {"start", 6},      {"lstickb", 7},    {"rstickb", 8},  {"lshoulder", 9},  {"rshoulder", 10}, {"dpadup", 11},
    {"dpaddown", 12},  {"dpadleft", 13},  {"dpadright", 14}, {"touchpad", 20},
};
// Game-controller axis number, plus 0x100 for the negative direction.
const std::unordered_map<std::string, int32_t> ctrlr_axis_map = {
    {"lstickright", 0}, {"lstickleft", 256}, {"lstickdown", 1}, {"lstickup", 257}, {"rstickright", 2},
    {"rstickleft", 258}, {"rstickdown", 3},  {"rstickup", 259}, {"ltrigger", 4},   {"rtrigger", 5},
};
// 1 to 5 are SDL's mouse button numbers, which sampling turns into bit (code - 1) of the button
// mask. 6 and 7 are the horizontal and vertical wheel, and 0x100 marks the negative direction: 262
// is 6 + 256, 263 is 7 + 256.
const std::unordered_map<std::string, int32_t> mouse_btn_map = {
    {"lb", 1},          {"mb", 2},          {"rb", 3},         {"xb1", 4},       {"xb2", 5},
    {"scrollright", 6}, {"scrollleft", 262}, {"scrolldown", 7}, {"scrollup", 263},
};
// x and y sample the position itself, dx and dy its change since the previous frame's sample.
const std::unordered_map<std::string, int32_t> mouse_pos_map = {{"x", 0}, {"y", 1}, {"dx", 2}, {"dy", 3}};
// The lower-case names of the keys' scancodes, each with the keycode the key
// gives on a US layout. "anypress" is parsed apart.
const std::unordered_map<std::string, int32_t> key_map = {
    {"0", '0'}, {"1", '1'}, {"2", '2'}, {"3", '3'}, {"4", '4'}, {"5", '5'}, {"6", '6'}, {"7", '7'}, {"8", '8'},
    {"9", '9'}, {"a", 'a'}, {"b", 'b'}, {"c", 'c'}, {"d", 'd'}, {"e", 'e'}, {"f", 'f'}, {"g", 'g'}, {"h", 'h'},
    {"i", 'i'}, {"j", 'j'}, {"k", 'k'}, {"l", 'l'}, {"m", 'm'}, {"n", 'n'}, {"o", 'o'}, {"p", 'p'}, {"q", 'q'},
    {"r", 'r'}, {"s", 's'}, {"t", 't'}, {"u", 'u'}, {"v", 'v'}, {"w", 'w'}, {"x", 'x'}, {"y", 'y'}, {"z", 'z'},
    {"ac_back", keycode(SDL_SCANCODE_AC_BACK)}, {"ac_bookmarks", keycode(SDL_SCANCODE_AC_BOOKMARKS)},
    {"ac_forward", keycode(SDL_SCANCODE_AC_FORWARD)}, {"ac_home", keycode(SDL_SCANCODE_AC_HOME)},
    {"ac_refresh", keycode(SDL_SCANCODE_AC_REFRESH)}, {"ac_search", keycode(SDL_SCANCODE_AC_SEARCH)},
    {"ac_stop", keycode(SDL_SCANCODE_AC_STOP)}, {"again", keycode(SDL_SCANCODE_AGAIN)},
    {"alterase", keycode(SDL_SCANCODE_ALTERASE)}, {"apostrophe", 39},
    {"application", keycode(SDL_SCANCODE_APPLICATION)}, {"audiomute", keycode(SDL_SCANCODE_AUDIOMUTE)},
    {"audionext", keycode(SDL_SCANCODE_AUDIONEXT)}, {"audioplay", keycode(SDL_SCANCODE_AUDIOPLAY)},
    {"audioprev", keycode(SDL_SCANCODE_AUDIOPREV)}, {"audiostop", keycode(SDL_SCANCODE_AUDIOSTOP)}, {"backslash", 92},
    {"backspace", 8}, {"brightnessdown", keycode(SDL_SCANCODE_BRIGHTNESSDOWN)},
    {"brightnessup", keycode(SDL_SCANCODE_BRIGHTNESSUP)}, {"calculator", keycode(SDL_SCANCODE_CALCULATOR)},
    {"cancel", keycode(SDL_SCANCODE_CANCEL)}, {"capslock", keycode(SDL_SCANCODE_CAPSLOCK)},
    {"clear", keycode(SDL_SCANCODE_CLEAR)}, {"clearagain", keycode(SDL_SCANCODE_CLEARAGAIN)}, {"comma", 44},
    {"computer", keycode(SDL_SCANCODE_COMPUTER)}, {"copy", keycode(SDL_SCANCODE_COPY)},
    {"crsel", keycode(SDL_SCANCODE_CRSEL)}, {"currencysubunit", keycode(SDL_SCANCODE_CURRENCYSUBUNIT)},
    {"currencyunit", keycode(SDL_SCANCODE_CURRENCYUNIT)}, {"cut", keycode(SDL_SCANCODE_CUT)},
    {"decimalseparator", keycode(SDL_SCANCODE_DECIMALSEPARATOR)}, {"delete", 127},
    {"displayswitch", keycode(SDL_SCANCODE_DISPLAYSWITCH)}, {"down", keycode(SDL_SCANCODE_DOWN)},
    {"eject", keycode(SDL_SCANCODE_EJECT)}, {"end", keycode(SDL_SCANCODE_END)}, {"equals", 61}, {"escape", 27},
    {"execute", keycode(SDL_SCANCODE_EXECUTE)}, {"exsel", keycode(SDL_SCANCODE_EXSEL)},
    {"f1", keycode(SDL_SCANCODE_F1)}, {"f10", keycode(SDL_SCANCODE_F10)}, {"f11", keycode(SDL_SCANCODE_F11)},
    {"f12", keycode(SDL_SCANCODE_F12)}, {"f13", keycode(SDL_SCANCODE_F13)}, {"f14", keycode(SDL_SCANCODE_F14)},
    {"f15", keycode(SDL_SCANCODE_F15)}, {"f16", keycode(SDL_SCANCODE_F16)}, {"f17", keycode(SDL_SCANCODE_F17)},
    {"f18", keycode(SDL_SCANCODE_F18)}, {"f19", keycode(SDL_SCANCODE_F19)}, {"f2", keycode(SDL_SCANCODE_F2)},
    {"f20", keycode(SDL_SCANCODE_F20)}, {"f21", keycode(SDL_SCANCODE_F21)}, {"f22", keycode(SDL_SCANCODE_F22)},
    {"f23", keycode(SDL_SCANCODE_F23)}, {"f24", keycode(SDL_SCANCODE_F24)}, {"f3", keycode(SDL_SCANCODE_F3)},
    {"f4", keycode(SDL_SCANCODE_F4)}, {"f5", keycode(SDL_SCANCODE_F5)}, {"f6", keycode(SDL_SCANCODE_F6)},
    {"f7", keycode(SDL_SCANCODE_F7)}, {"f8", keycode(SDL_SCANCODE_F8)}, {"f9", keycode(SDL_SCANCODE_F9)},
    {"find", keycode(SDL_SCANCODE_FIND)}, {"grave", 96}, {"help", keycode(SDL_SCANCODE_HELP)},
    {"home", keycode(SDL_SCANCODE_HOME)}, {"insert", keycode(SDL_SCANCODE_INSERT)},
    {"kbdillumdown", keycode(SDL_SCANCODE_KBDILLUMDOWN)}, {"kbdillumtoggle", keycode(SDL_SCANCODE_KBDILLUMTOGGLE)},
    {"kbdillumup", keycode(SDL_SCANCODE_KBDILLUMUP)}, {"kp_0", keycode(SDL_SCANCODE_KP_0)},
    {"kp_00", keycode(SDL_SCANCODE_KP_00)}, {"kp_000", keycode(SDL_SCANCODE_KP_000)},
    {"kp_1", keycode(SDL_SCANCODE_KP_1)}, {"kp_2", keycode(SDL_SCANCODE_KP_2)}, {"kp_3", keycode(SDL_SCANCODE_KP_3)},
    {"kp_4", keycode(SDL_SCANCODE_KP_4)}, {"kp_5", keycode(SDL_SCANCODE_KP_5)}, {"kp_6", keycode(SDL_SCANCODE_KP_6)},
    {"kp_7", keycode(SDL_SCANCODE_KP_7)}, {"kp_8", keycode(SDL_SCANCODE_KP_8)}, {"kp_9", keycode(SDL_SCANCODE_KP_9)},
    {"kp_a", keycode(SDL_SCANCODE_KP_A)}, {"kp_ampersand", keycode(SDL_SCANCODE_KP_AMPERSAND)},
    {"kp_at", keycode(SDL_SCANCODE_KP_AT)}, {"kp_b", keycode(SDL_SCANCODE_KP_B)},
    {"kp_backspace", keycode(SDL_SCANCODE_KP_BACKSPACE)}, {"kp_binary", keycode(SDL_SCANCODE_KP_BINARY)},
    {"kp_c", keycode(SDL_SCANCODE_KP_C)}, {"kp_clear", keycode(SDL_SCANCODE_KP_CLEAR)},
    {"kp_clearentry", keycode(SDL_SCANCODE_KP_CLEARENTRY)}, {"kp_colon", keycode(SDL_SCANCODE_KP_COLON)},
    {"kp_comma", keycode(SDL_SCANCODE_KP_COMMA)}, {"kp_d", keycode(SDL_SCANCODE_KP_D)},
    {"kp_dblampersand", keycode(SDL_SCANCODE_KP_DBLAMPERSAND)},
    {"kp_dblverticalbar", keycode(SDL_SCANCODE_KP_DBLVERTICALBAR)}, {"kp_decimal", keycode(SDL_SCANCODE_KP_DECIMAL)},
    {"kp_divide", keycode(SDL_SCANCODE_KP_DIVIDE)}, {"kp_e", keycode(SDL_SCANCODE_KP_E)},
    {"kp_enter", keycode(SDL_SCANCODE_KP_ENTER)}, {"kp_equals", keycode(SDL_SCANCODE_KP_EQUALS)},
    {"kp_equalsas400", keycode(SDL_SCANCODE_KP_EQUALSAS400)}, {"kp_exclam", keycode(SDL_SCANCODE_KP_EXCLAM)},
    {"kp_f", keycode(SDL_SCANCODE_KP_F)}, {"kp_greater", keycode(SDL_SCANCODE_KP_GREATER)},
    {"kp_hash", keycode(SDL_SCANCODE_KP_HASH)}, {"kp_hexadecimal", keycode(SDL_SCANCODE_KP_HEXADECIMAL)},
    {"kp_leftbrace", keycode(SDL_SCANCODE_KP_LEFTBRACE)}, {"kp_leftparen", keycode(SDL_SCANCODE_KP_LEFTPAREN)},
    {"kp_less", keycode(SDL_SCANCODE_KP_LESS)}, {"kp_memadd", keycode(SDL_SCANCODE_KP_MEMADD)},
    {"kp_memclear", keycode(SDL_SCANCODE_KP_MEMCLEAR)}, {"kp_memdivide", keycode(SDL_SCANCODE_KP_MEMDIVIDE)},
    {"kp_memmultiply", keycode(SDL_SCANCODE_KP_MEMMULTIPLY)}, {"kp_memrecall", keycode(SDL_SCANCODE_KP_MEMRECALL)},
    {"kp_memstore", keycode(SDL_SCANCODE_KP_MEMSTORE)}, {"kp_memsubtract", keycode(SDL_SCANCODE_KP_MEMSUBTRACT)},
    {"kp_minus", keycode(SDL_SCANCODE_KP_MINUS)}, {"kp_multiply", keycode(SDL_SCANCODE_KP_MULTIPLY)},
    {"kp_octal", keycode(SDL_SCANCODE_KP_OCTAL)}, {"kp_percent", keycode(SDL_SCANCODE_KP_PERCENT)},
    {"kp_period", keycode(SDL_SCANCODE_KP_PERIOD)}, {"kp_plus", keycode(SDL_SCANCODE_KP_PLUS)},
    {"kp_plusminus", keycode(SDL_SCANCODE_KP_PLUSMINUS)}, {"kp_power", keycode(SDL_SCANCODE_KP_POWER)},
    {"kp_rightbrace", keycode(SDL_SCANCODE_KP_RIGHTBRACE)}, {"kp_rightparen", keycode(SDL_SCANCODE_KP_RIGHTPAREN)},
    {"kp_space", keycode(SDL_SCANCODE_KP_SPACE)}, {"kp_tab", keycode(SDL_SCANCODE_KP_TAB)},
    {"kp_verticalbar", keycode(SDL_SCANCODE_KP_VERTICALBAR)}, {"kp_xor", keycode(SDL_SCANCODE_KP_XOR)},
    {"lalt", keycode(SDL_SCANCODE_LALT)}, {"lctrl", keycode(SDL_SCANCODE_LCTRL)},
    {"left", keycode(SDL_SCANCODE_LEFT)}, {"leftbracket", 91}, {"lgui", keycode(SDL_SCANCODE_LGUI)},
    {"lshift", keycode(SDL_SCANCODE_LSHIFT)}, {"mail", keycode(SDL_SCANCODE_MAIL)},
    {"mediaselect", keycode(SDL_SCANCODE_MEDIASELECT)}, {"menu", keycode(SDL_SCANCODE_MENU)}, {"minus", 45},
    {"mode", keycode(SDL_SCANCODE_MODE)}, {"mute", keycode(SDL_SCANCODE_MUTE)},
    {"numlockclear", keycode(SDL_SCANCODE_NUMLOCKCLEAR)}, {"oper", keycode(SDL_SCANCODE_OPER)},
    {"out", keycode(SDL_SCANCODE_OUT)}, {"pagedown", keycode(SDL_SCANCODE_PAGEDOWN)},
    {"pageup", keycode(SDL_SCANCODE_PAGEUP)}, {"paste", keycode(SDL_SCANCODE_PASTE)},
    {"pause", keycode(SDL_SCANCODE_PAUSE)}, {"period", 46}, {"power", keycode(SDL_SCANCODE_POWER)},
    {"printscreen", keycode(SDL_SCANCODE_PRINTSCREEN)}, {"prior", keycode(SDL_SCANCODE_PRIOR)},
    {"ralt", keycode(SDL_SCANCODE_RALT)}, {"rctrl", keycode(SDL_SCANCODE_RCTRL)}, {"return", 13},
    {"return2", keycode(SDL_SCANCODE_RETURN2)}, {"rgui", keycode(SDL_SCANCODE_RGUI)},
    {"right", keycode(SDL_SCANCODE_RIGHT)}, {"rightbracket", 93}, {"rshift", keycode(SDL_SCANCODE_RSHIFT)},
    {"scrolllock", keycode(SDL_SCANCODE_SCROLLLOCK)}, {"select", keycode(SDL_SCANCODE_SELECT)}, {"semicolon", 59},
    {"separator", keycode(SDL_SCANCODE_SEPARATOR)}, {"slash", 47}, {"sleep", keycode(SDL_SCANCODE_SLEEP)},
    {"space", 32}, {"stop", keycode(SDL_SCANCODE_STOP)}, {"sysreq", keycode(SDL_SCANCODE_SYSREQ)}, {"tab", 9},
    {"thousandsseparator", keycode(SDL_SCANCODE_THOUSANDSSEPARATOR)}, {"undo", keycode(SDL_SCANCODE_UNDO)},
    {"unknown", 0}, {"up", keycode(SDL_SCANCODE_UP)}, {"volumedown", keycode(SDL_SCANCODE_VOLUMEDOWN)},
    {"volumeup", keycode(SDL_SCANCODE_VOLUMEUP)}, {"www", keycode(SDL_SCANCODE_WWW)}, {"anypress", 65},
};
// The reverse tables, code to name, filled by init_input.
std::unordered_map<int32_t, std::string> ctrlr_btn_revmap;
// Its keys include the direction bit and so go up to 259; a lookup must keep nine bits of the
// code, not eight.
std::unordered_map<int32_t, std::string> ctrlr_axis_revmap;
std::unordered_map<int32_t, std::string> mouse_btn_revmap;
std::unordered_map<int32_t, std::string> mouse_pos_revmap;
// Keyed by keycode, not by the scancode an input_t holds, so the writer converts first. "anypress"
// sits under keycode 65, while its input holds scancode 65; that converts to the F8 keycode, so
// the input is written "k:f8".
std::unordered_map<int32_t, std::string> key_revmap;

namespace {

// Needed because code 0 is a real element: "a" shifted by 16 would still be 0 and pass for raw
// button 0. With the bit it is 0x08000000, and _is_named sees 0x800. It is the top bit of the 28
// the integer form keeps for the value, so it survives that conversion.
constexpr int32_t named_bit = 0x08000000;  // marks a value that names a controller element
// For a hat, 255 is hat 15 with all four mask bits set, the most that the two four-bit fields can
// hold.
constexpr int32_t max_raw = 0xFF;          // highest raw button, axis or hat value an id may give

// Uses find, not operator[], so that asking for an unknown code adds no entry to the table. An
// empty result means "no name", which is also what every code gives until init_input has filled
// the tables.
std::string lookup(const std::unordered_map<int32_t, std::string>& rev, int32_t code) {
  auto it = rev.find(code);
  return it == rev.end() ? std::string() : it->second;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Only chooses which of two warnings a failed stick id gets; the name tables decide what is
// accepted.
bool is_direction(const std::string& s) { return s == "left" || s == "right" || s == "up" || s == "down"; }

// The shift binds tighter than the or: "dpadleft", code 13, becomes 0x080D0000. The low 16 bits
// stay 0 until binding writes the raw element there.
input_t named_button(int32_t code) { return {kind_e::ctrlr_btn, named_bit | code << 16}; }
// Axis codes need nine bits, so the direction lands in bit 24: "rstickup", 259 or 0x103, becomes
// 0x09030000. Binding later copies that bit down to 0x100, where sampling looks for it.
input_t named_axis(int32_t code) { return {kind_e::ctrlr_axis, named_bit | code << 16}; }

}  // namespace

// A colon as second character selects the prefixed form, and anything else must be the integer
// form. Matching is exact, with no trimming or case folding: defbtn cleans its text beforehand,
// while inpnum passes its argument on unchanged.
input_t _str2input(const std::string& id) {
  // Logs and hands back an empty input in one step, so every failing path is a single return.
  // Callers recognise failure by kind none; defbtn leaves such an input out of the button.
  auto reject = [&id](const std::string& why) {
    debug::w_log("Malformed input id '" + id + "': " + why);
    return input_t{};
  };
  const std::string form = "must be '[k/m/c]:[key/button/[axis:direction]]'.";
  const std::string directions = " should be either left, right, up or down.";
  if (id.empty()) return reject(form);
  if (id.size() >= 2 && id[1] == ':') {
    std::string rest = id.substr(2);
    // Only the first colon splits: "c:lstick:left" gives "lstick" and "left", and a further colon
    // stays in the second part, where no table word matches it.
    size_t colon = rest.find(':');
    std::string first = colon == std::string::npos ? rest : rest.substr(0, colon);
    std::string second = colon == std::string::npos ? "" : rest.substr(colon + 1);
    switch (id[0]) {
      case 'k': {
        // 65 is taken as a scancode directly: the F8 key.
        if (rest == "anypress") return {kind_e::key, 65};
        // Looks up the whole rest, colon included, so "k:a:b" is rejected as an unknown key.
        auto it = key_map.find(rest);
        if (it == key_map.end()) return reject(rest + " is not a known key.");
        // The table gives a keycode, but keys are sampled by scancode, so the layout in force at
        // parse time picks the physical key. On a French layout "k:a" becomes the key that is Q on
        // a US keyboard. The stored scancode does not follow a later layout change.
        return {kind_e::key, int32_t(SDL_GetScancodeFromKey(SDL_Keycode(it->second)))};
      }
      case 'm': {
        if (colon == std::string::npos) {
          // Positions are tried before buttons, but the order has no effect as the two tables
          // share no name.
          if (auto it = mouse_pos_map.find(rest); it != mouse_pos_map.end()) return {kind_e::mouse_pos, it->second};
          if (auto it = mouse_btn_map.find(rest); it != mouse_btn_map.end()) return {kind_e::mouse_btn, it->second};
          return reject(rest + " is not a known mouse input.");
        }
        if (first != "scroll") return reject(first + " is not a known directional mouse input.");
        // Joined before the lookup: "m:scroll:up" finds "scrollup", 263. An empty direction leaves
        // just "scroll", which is no entry and is rejected.
        auto it = mouse_btn_map.find("scroll" + second);
        if (it == mouse_btn_map.end()) return reject(second + directions);
        return {kind_e::mouse_btn, it->second};
      }
      case 'c': {
        if (colon != std::string::npos) {
          if (first == "dpad") {
            // The joined word is a button name: "c:dpad:up" finds "dpadup", code 11. The undivided
            // "c:dpadup" reaches the same entry through the button lookup further down.
            auto it = ctrlr_btn_map.find("dpad" + second);
            if (it == ctrlr_btn_map.end()) return reject(second + directions);
            return named_button(it->second);
          }
          if (first == "hat") {
            int64_t n = 0;
            // A hat value is a hat number times 16 plus its mask: anything
            // beyond one byte would spill into the bits that mark a named
            // input. What follows the digits is ignored.
            if (!bytes::parse_dec(second, 0, max_raw, &n)) return reject("bad hat id, should be a number.");
            // "c:hat:18" is hat 1 with mask 2, as 18 = 1 x 16 + 2; sampling splits the byte again
            // in the same way.
            return {kind_e::ctrlr_hat, int32_t(n)};
          }
          // Stick names are stored joined, so "lstick" and "left" find "lstickleft", 256.
          auto it = ctrlr_axis_map.find(first + second);
          if (it != ctrlr_axis_map.end()) return named_axis(it->second);
          // With a valid direction the first word must be at fault; otherwise the direction is
          // blamed, even if both are wrong.
          if (is_direction(second)) return reject(first + " is not a known stick or dpad.");
          return reject(second + directions);
        }
        // Triggers are axes that move one way only, so they are written without a direction and
        // need catching before the button lookup, whose table lacks them. at() cannot throw here,
        // as both names are in the axis table.
        if (rest == "ltrigger" || rest == "rtrigger") return named_axis(ctrlr_axis_map.at(rest));
        if (auto it = ctrlr_btn_map.find(rest); it != ctrlr_btn_map.end()) return named_button(it->second);
        const std::string unknown = rest + " is not a known controller button.";
        int64_t n = 0;
        size_t end = 0;
        // Raw numbers stay within one byte, like the platform's own: a larger
        // one would read as a named input or another axis direction.
        if (!bytes::parse_dec(rest, 0, max_raw, &n, &end)) return reject(unknown);
        // What follows the number decides the kind: "c:3" is raw button 3, "c:3+" raw axis 3, and
        // "c:3-" the same axis in its negative direction, 3 | 0x100 = 259. Any other ending is
        // rejected.
        std::string tail = rest.substr(end);
        if (tail.empty()) return {kind_e::ctrlr_btn, int32_t(n)};
        if (tail == "-") return {kind_e::ctrlr_axis, int32_t(n) | 0x100};
        if (tail == "+") return {kind_e::ctrlr_axis, int32_t(n)};
        return reject(unknown);
      }
      default:
        return reject(form);
    }
  }
  // The integer form: decimal digits only (no blank, no sign), any number
  // of them, up to the signed 64-bit limit, cut to 32 bits.
  if (!std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) return reject(form);
  int64_t n = 0;
  if (!bytes::parse_dec(id, 0, INT64_MAX, &n)) return reject(form);
  // 268435460 is 0x10000004: kind 1, a key, with scancode 4. A number whose low 32 bits are below
  // 0x10000000 decodes to kind none without a warning, since reject is not involved.
  return _int2input(uint32_t(n));
}

// Names come from the reverse tables, so init_input must have run; before that they are all empty.
// Kinds none and 7 to 15 give "", and the three controller kinds leave the switch for the shared
// code below it.
std::string _input2str(const input_t& in) {
  const int32_t v = in.value;
  switch (in.kind) {
    case kind_e::key:
      // The parser's key step backwards, again through the current layout. A key whose keycode is
      // not in the table, such as an accented letter, comes out as a bare "k:".
      return "k:" + lookup(key_revmap, int32_t(SDL_GetKeyFromScancode(SDL_Scancode(v))));
    case kind_e::mouse_pos:
      return "m:" + lookup(mouse_pos_revmap, v);
    case kind_e::mouse_btn: {
      std::string name = lookup(mouse_btn_revmap, v);
      // Puts back the colon the parser took out: 263 is "scrollup", written "m:scroll:up". 6 is
      // the length of "scroll".
      if (starts_with(name, "scroll")) return "m:scroll:" + name.substr(6);
      return "m:" + name;
    }
    case kind_e::ctrlr_btn:
    case kind_e::ctrlr_axis:
    case kind_e::ctrlr_hat:
      break;
    default:
      return "";
  }
  // Writes the form the parser reads as a raw axis: 259 gives "c:3-". Also the fallback for a
  // named axis whose code has no name.
  auto raw_axis = [](int32_t value) {
    return "c:" + std::to_string(value & 0xFF) + ((value & 0x100) ? "-" : "+");
  };
  if (!_is_named(v)) {
    if (in.kind == kind_e::ctrlr_btn) return "c:" + std::to_string(v);
    if (in.kind == kind_e::ctrlr_axis) return raw_axis(v);
    return "c:hat:" + std::to_string(v);
  }
  // Named: written by the name it was defined with, whatever the binding made of it.
  kind_e as = in.defined_as != kind_e::none ? in.defined_as : in.kind;
  if (as == kind_e::ctrlr_axis) {
    // The mask keeps the eight code bits and the direction, and drops named_bit: 0x09030000 shifts
    // to 0x903, and 0x1FF leaves 0x103, "rstickup".
    std::string name = lookup(ctrlr_axis_revmap, (v >> 16) & 0x1FF);
    // Reached by codes such as 260, the negative direction of a trigger, which the table does not
    // have; the low bits are written instead.
    if (name.empty()) return raw_axis(v);
    // Splits after the sixth letter only when letters two to six spell "stick": "rstickup" becomes
    // "c:rstick:up", while "ltrigger" stays one word.
    if (name.size() > 6 && name.compare(1, 5, "stick") == 0) return "c:" + name.substr(0, 6) + ":" + name.substr(6);
    return "c:" + name;
  }
  std::string name = lookup(ctrlr_btn_revmap, (v >> 16) & 0xFF);
  // A button of a code no name has (only the integer form makes one) is
  // written in the integer form, which reads back to the same input.
  if (name.empty())
    return in.kind == kind_e::ctrlr_btn && as == kind_e::ctrlr_btn ? std::to_string(_input2int(in)) : "c:";
  if (starts_with(name, "dpad")) return "c:dpad:" + name.substr(4);
  return "c:" + name;
}

// A malformed id gives 0, because the empty input has kind 0 and value 0. "k:space" gives
// 0x1000002C: kind 1 above scancode 44.
uint32_t inpnum(const std::string& id) { return _input2int(_str2input(id)); }

// The top four bits are the kind and the low 28 the value, so the value is never negative. Kinds 7
// to 15 pass through unchanged, which lets _input2int return exactly the number given here.
input_t _int2input(uint32_t n) { return {kind_e((n >> 28) & 15), int32_t(n & 0x0FFFFFFF)}; }

// Masking keeps a value from spilling into the kind bits, and the kind is made unsigned before the
// shift because 8 and above reach the top bit. defined_as is not carried, so a bound input loses
// the name it was defined with.
uint32_t _input2int(const input_t& in) { return uint32_t(in.kind) << 28 | (uint32_t(in.value) & 0x0FFFFFFF); }

// Line feeds stay, because controls splits its lines on them after this call; dropping carriage
// returns lets it take text with Windows line ends. controls passes lower as false so that button
// names keep their case, and defbtn then lower-cases the ids alone.
void _makesafe_str(std::string& text, bool lower) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r') continue;
    // Plain ASCII arithmetic, independent of the locale; bytes above 127 are copied as they are.
    if (lower && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    out += c;
  }
  text.swap(out);
}

// Adds to rev without emptying it, so filling the tables again after a shutdown just rewrites the
// same pairs.
void _inverse_inp_map(std::unordered_map<int32_t, std::string>& rev,
                      const std::unordered_map<std::string, int32_t>& fwd) {
  // If two names shared a code, the last one visited would win, in the unspecified order of an
  // unordered_map. Codes must therefore stay unique within each forward table for the written name
  // to be predictable.
  for (const auto& kv : fwd) rev[kv.second] = kv.first;
}

}  // namespace pimlo::input
