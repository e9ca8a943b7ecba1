// Input in process: the input id both ways over every name table, the
// controls text, button states over frames (keyboard through the sampling
// seam, controllers through SDL's virtual joysticks), controllers arriving
// and leaving, bindings and axis calibration, rumble, and the mouse mapped
// through the placement of the screen in its window. The event pump's own
// tests are in events_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <stdexcept>

#include "pimlo/base/quit.h"
#include "pimlo/gfx/state.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/splash.h"
#include "pimlo/gfx/text.h"
#include "pimlo/gfx/window.h"
#include "pimlo/input/input.h"
#include "pimlo/core/events.h"
#include "pimlo/input/input_testing.h"
#include "input_fixture.h"
#include "testutil.h"

using namespace pimlo;
using namespace inputtest;

namespace {

// ---------------------------------------------------------------- input ids

TEST_F(InputTest, AcceptedIdsParseAndWriteBack) {
  struct case_t {
    const char* id;
    int32_t kind, value;
    uint32_t num;
    const char* written;
  } cases[] = {
      {"k:anypress", 1, 65, 0x10000041, "k:f8"},
      {"k:f8", 1, 65, 268435521, "k:f8"},
      {"k:a", 1, 4, 0x10000004, "k:a"},
      {"k:kp_enter", 1, 88, 0x10000058, "k:kp_enter"},
      {"k:apostrophe", 1, 52, 0x10000034, "k:apostrophe"},
      {"m:x", 2, 0, 0x20000000, "m:x"},
      {"m:dy", 2, 3, 0x20000003, "m:dy"},
      {"m:lb", 3, 1, 0x30000001, "m:lb"},
      {"m:scrollup", 3, 263, 0x30000107, "m:scroll:up"},
      {"m:scroll:left", 3, 262, 0x30000106, "m:scroll:left"},
      {"c:a", 4, 0x08000000, 0x48000000, "c:a"},
      {"c:touchpad", 4, 0x08140000, 0x48140000, "c:touchpad"},
      {"c:dpad:up", 4, 0x080B0000, 1208680448, "c:dpad:up"},
      {"c:ltrigger", 5, 0x08040000, 1476657152, "c:ltrigger"},
      {"c:ltrig:ger", 5, 0x08040000, 1476657152, "c:ltrigger"},
      {"c:lstick:left", 5, 0x09000000, 1493172224, "c:lstick:left"},
      {"c:rstick:up", 5, 0x09030000, 0x59030000, "c:rstick:up"},
      {"c:hat:17", 6, 17, 0x60000011, "c:hat:17"},
      {"c:hat:2abc", 6, 2, 0x60000002, "c:hat:2"},
      {"c:3", 4, 3, 0x40000003, "c:3"},
      {"c:3-", 5, 0x103, 0x50000103, "c:3-"},
      {"c:3+", 5, 3, 0x50000003, "c:3+"},
      {"c:255", 4, 255, 0x400000FF, "c:255"},
      {"c:hat:255", 6, 255, 0x600000FF, "c:hat:255"},
      {"c: +7-", 5, 0x107, 0x50000107, "c:7-"},  // the raw number reads like strtol
      {"268435460", 1, 4, 268435460, "k:a"},
      {"99999999999", 4, 0x0876E7FF, 1215752191, "1215752191"},
      {"1152921504875282436", 1, 4, 0x10000004, "k:a"},  // 2^60 + 0x10000004
      {"0000000000000000000000000005", 0, 5, 5, ""},
      {"4026531840", 15, 0, 4026531840u, ""},
      {"9223372036854775807", 15, 0x0FFFFFFF, 4294967295u, ""},
  };
  for (const auto& c : cases) {
    cap.lines.clear();
    input::input_t in = input::_str2input(c.id);
    EXPECT_EQ(int32_t(in.kind), c.kind) << c.id;
    EXPECT_EQ(in.value, c.value) << c.id;
    EXPECT_EQ(input::inpnum(c.id), c.num) << c.id;
    std::string w = input::_input2str(in);
    EXPECT_EQ(w, c.written) << c.id;
    if (!w.empty()) {
      input::input_t again = input::_str2input(w);
      EXPECT_EQ(again.kind, in.kind) << c.id;
      EXPECT_EQ(again.value, in.value) << c.id;
    }
    EXPECT_TRUE(warnings().empty()) << c.id;
  }
}

TEST_F(InputTest, MalformedIdsGiveOneWarningEach) {
  const std::string form = "must be '[k/m/c]:[key/button/[axis:direction]]'.";
  struct case_t {
    const char* id;
    std::string why;
  } cases[] = {
      {"", form},
      {"x:a", form},
      {"abc", form},
      {"-5", form},
      {"9223372036854775808", form},
      {"k:A", "A is not a known key."},
      {"k:", " is not a known key."},
      {"m:foo", "foo is not a known mouse input."},
      {"m:wheel:up", "wheel is not a known directional mouse input."},
      {"m:scroll:in", "in should be either left, right, up or down."},
      {"c:lstickleft", "lstickleft is not a known controller button."},
      {"c:lstick:forward", "forward should be either left, right, up or down."},
      {"c:lstack:up", "lstack is not a known stick or dpad."},
      {"c:dpad:in", "in should be either left, right, up or down."},
      {"c:hat:x", "bad hat id, should be a number."},
      {"c:3x", "3x is not a known controller button."},
      // Raw numbers beyond one byte would spill into the named bits or
      // another axis direction.
      {"c:65536", "65536 is not a known controller button."},
      {"c:256", "256 is not a known controller button."},
      {"c:300-", "300- is not a known controller button."},
      {"c:-1", "-1 is not a known controller button."},
      {"c:hat:256", "bad hat id, should be a number."},
      {"c:hat:-1", "bad hat id, should be a number."},
  };
  for (const auto& c : cases) {
    cap.lines.clear();
    input::input_t in = input::_str2input(c.id);
    EXPECT_EQ(in.kind, input::kind_e::none) << c.id;
    EXPECT_EQ(in.value, 0) << c.id;
    EXPECT_EQ(warnings(), std::vector<std::string>{"Malformed input id '" + std::string(c.id) + "': " + c.why})
        << c.id;
  }
}

TEST_F(InputTest, EveryNameOfEveryTableRoundTrips) {
  EXPECT_EQ(input::key_map.size(), 220u);
  std::set<int32_t> scancodes;
  for (const auto& kv : input::key_map) {
    if (kv.first == "anypress") continue;
    std::string id = "k:" + kv.first;
    input::input_t in = input::_str2input(id);
    ASSERT_EQ(in.kind, input::kind_e::key) << id;
    EXPECT_EQ(input::_input2str(in), id);
    EXPECT_TRUE(scancodes.insert(in.value).second) << id << " shares its key";
    if (kv.first != "unknown") {
      EXPECT_NE(in.value, 0) << id;
    }
  }
  // The rule of the key table on a few keys, by their platform scancodes.
  struct {
    const char* name;
    int32_t keycode;
    SDL_Scancode scancode;
  } keys[] = {{"f1", 0x4000003A, SDL_SCANCODE_F1},         {"lctrl", 0x400000E0, SDL_SCANCODE_LCTRL},
              {"kp_enter", 0x40000058, SDL_SCANCODE_KP_ENTER}, {"www", 0x40000108, SDL_SCANCODE_WWW},
              {"grave", 96, SDL_SCANCODE_GRAVE},           {"delete", 127, SDL_SCANCODE_DELETE},
              {"return", 13, SDL_SCANCODE_RETURN},         {"0", 48, SDL_SCANCODE_0}};
  for (const auto& k : keys) {
    EXPECT_EQ(input::key_map.at(k.name), k.keycode) << k.name;
    EXPECT_EQ(input::_str2input(std::string("k:") + k.name).value, int32_t(k.scancode)) << k.name;
  }

  struct table_t {
    const std::unordered_map<std::string, int32_t>* map;
    size_t size;
    std::string (*id)(const std::string& name);
  } tables[] = {
      {&input::ctrlr_btn_map, 16,
       [](const std::string& n) { return n.rfind("dpad", 0) == 0 ? "c:dpad:" + n.substr(4) : "c:" + n; }},
      {&input::ctrlr_axis_map, 10,
       [](const std::string& n) {
         return n.compare(1, 5, "stick") == 0 ? "c:" + n.substr(0, 6) + ":" + n.substr(6) : "c:" + n;
       }},
      {&input::mouse_btn_map, 9,
       [](const std::string& n) { return n.rfind("scroll", 0) == 0 ? "m:scroll:" + n.substr(6) : "m:" + n; }},
      {&input::mouse_pos_map, 4, [](const std::string& n) { return "m:" + n; }},
  };
  for (const auto& t : tables) {
    EXPECT_EQ(t.map->size(), t.size);
    for (const auto& kv : *t.map) {
      std::string id = t.id(kv.first);
      input::input_t in = input::_str2input(id);
      EXPECT_NE(in.kind, input::kind_e::none) << id;
      EXPECT_EQ(input::_input2str(in), id);
    }
  }
  EXPECT_TRUE(warnings().empty());
}

TEST_F(InputTest, WriterFallbacks) {
  struct {
    int32_t kind, value;  // as in the integer form
    const char* written;
  } cases[] = {
      {0, 5, ""},
      {7, 1, ""},
      {15, 0, ""},
      {1, SDL_SCANCODE_NONUSHASH, "k:"},  // a key that no name of the table produces
      {4, 0x08FF0000, "1224671232"},     // named button of an unknown code: the integer form
      {6, 0x08FF0000, "c:"},
      {5, 0x08FF0102, "c:2-"},  // named axis of an unknown code: the raw bits
      {3, 263, "m:scroll:up"},
      {5, 0, "c:0+"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(input::_input2str({input::kind_e(c.kind), c.value}), c.written) << c.kind << " " << c.value;
  EXPECT_EQ(input::_str2input("1224671232").value, 0x08FF0000);
  std::string s = " A\tB\r\nc";
  input::_makesafe_str(s, true);
  EXPECT_EQ(s, "ab\nc");
  s = " A\tB\r\nc";
  input::_makesafe_str(s, false);
  EXPECT_EQ(s, "AB\nc");
}

// ---------------------------------------------------------------- definitions

TEST_F(InputTest, DefinitionsAndTheControlsText) {
  input::defbtn("jump", 0, "k:a,,k:b");
  EXPECT_EQ(input::__players[0].buttons["jump"].inputs.size(), 2u);
  EXPECT_EQ(warnings().size(), 1u);
  input::defbtn("Jump", 0, " K:SPACE ");
  EXPECT_EQ(input::defbtn("Jump", 0), "Jump>k:space");
  input::defbtn("none", 0, "");
  EXPECT_EQ(input::defbtn("none", 0), "");
  EXPECT_EQ(input::defbtn("missing", 0), "");

  // The writer's text, read back for another player, defines the same.
  std::string text = input::controls(0);
  EXPECT_EQ(lines_of(text), (std::set<std::string>{"jump>k:a,k:b", "Jump>k:space"}));
  EXPECT_NE(text.back(), '\n');
  cap.lines.clear();
  input::controls(text, 1);
  EXPECT_TRUE(cap.has("  . Defined 2 buttons for player 1."));
  EXPECT_EQ(lines_of(input::controls(1)), lines_of(text));

  // Blanks go everywhere, names included; lines without ">" do not count.
  cap.lines.clear();
  input::controls("  fire > k:z , c:b\r\nfire\n\nbad>junk", 2);
  EXPECT_TRUE(cap.has("  . Defined 2 buttons for player 2."));
  EXPECT_EQ(input::defbtn("fire", 2), "fire>k:z,c:b");
  EXPECT_EQ(input::defbtn("bad", 2), "");
  EXPECT_EQ(input::controls(9), "");

  // Queries look names up exactly and do not create players.
  cap.lines.clear();
  EXPECT_FALSE(input::btn("jUMP", 0));
  EXPECT_FALSE(input::btnp("x", 3));
  EXPECT_EQ(input::btnv("x", 3), 0);
  EXPECT_EQ(cap.lines, (std::vector<std::string>{"ERR Button jUMP for player 0 doesn't exist.",
                                                 "ERR Player 3 doesn't exist.", "ERR Player 3 doesn't exist."}));
}

// ---------------------------------------------------------------- sampling

TEST_F(InputTest, KeyButtonOverFrames) {
  input::defbtn("jump", 0, "k:space,k:a");
  struct frame_t {
    bool space, a;
    bool btn, btnp, btnr;
    double v;
  } frames[] = {
      {false, false, false, false, false, 0}, {true, false, true, true, false, 1},
      {true, true, true, false, false, 1},    {false, true, true, false, false, 1},
      {false, false, false, false, true, 0},  {false, false, false, false, false, 0},
  };
  int i = 0;
  for (const auto& f : frames) {
    __keys[SDL_SCANCODE_SPACE] = f.space;
    __keys[SDL_SCANCODE_A] = f.a;
    pimlo::update_events();
    EXPECT_EQ(input::btn("jump", 0), f.btn) << "frame " << i;
    EXPECT_EQ(input::btnp("jump", 0), f.btnp) << "frame " << i;
    EXPECT_EQ(input::btnr("jump", 0), f.btnr) << "frame " << i;
    EXPECT_EQ(input::btnv("jump", 0), f.v) << "frame " << i;
    ++i;
  }
}

TEST_F(InputTest, CodesOutsideTheDeviceTablesAreNeverPressed) {
  // Integer forms: a scancode past the keyboard state, mouse button codes 0
  // and 232, a mouse position code 4, a controller button of a player
  // without controller.
  input::defbtn("odd", 0, "268436000,805306368,805306600,536870916,c:0");
  ASSERT_EQ(input::__players[0].buttons["odd"].inputs.size(), 5u);
  std::fill(__keys.begin(), __keys.end(), 1);
  for (int i = 0; i < 3; ++i) {
    pimlo::update_events();
    EXPECT_FALSE(input::btn("odd", 0));
    EXPECT_EQ(input::btnv("odd", 0), 0);
  }
}

// ---------------------------------------------------------------- controllers

TEST_F(InputTest, ControllersArriveAndLeave) {
  input::defbtn("fire", 0, "c:a,c:dpad:up");
  SDL_JoystickID a = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
  pimlo::update_events();
  EXPECT_TRUE(cap.has("  . Game controller 0 opened and assigned to player 0."));
  EXPECT_EQ(input::ctrlr_which(0), 0);
  // Named inputs bound to the device's elements (the default mapping of a
  // virtual pad: buttons in order), and still written by their names.
  const auto& in = input::__players[0].buttons["fire"].inputs;
  EXPECT_EQ(in[1].kind, input::kind_e::ctrlr_btn);
  EXPECT_EQ(in[1].value & 0xFFFF, 11);
  EXPECT_EQ(input::defbtn("fire", 0), "fire>c:a,c:dpad:up");
  EXPECT_EQ(input::ctrlr_type(0), "virtual");
  EXPECT_EQ(input::ctrlr_name(0), "test pad");

  // A plain joystick goes to the first player without a controller; a third
  // device finds none.
  input::defbtn("x", 2, "k:x");
  SDL_JoystickID b = attach(SDL_JOYSTICK_TYPE_UNKNOWN);
  pimlo::update_events();
  EXPECT_TRUE(cap.has("  . Game controller 1 opened and assigned to player 2."));
  EXPECT_EQ(input::ctrlr_type(1), "unknown");
  attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
  pimlo::update_events();
  EXPECT_TRUE(cap.has("  . Game controller 2 opened."));
  EXPECT_EQ(input::ctrlr_list(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(input::ctrlr_type(7), "not connected");
  EXPECT_EQ(input::ctrlr_name(7), "not connected");
  input::ctrlr_assign(5, 1);
  EXPECT_EQ(input::ctrlr_which(1), -1);

  // Unplugging the controller of players 0 and 2.
  input::ctrlr_assign(0, 2);
  cap.lines.clear();
  detach(a);
  pimlo::update_events();
  EXPECT_EQ(std::set<std::string>(cap.lines.begin(), cap.lines.end()),
            (std::set<std::string>{" !! Player 0's controller was disconnected.",
                                   " !! Player 2's controller was disconnected.", "  . Game controller 0 closed."}));
  EXPECT_EQ(cap.lines.back(), "  . Game controller 0 closed.");
  EXPECT_EQ(input::ctrlr_which(0), -1);
  EXPECT_EQ(input::ctrlr_which(2), -1);

  // Plugged in again: the device index it arrives under is the number of a
  // controller still open, yet it is a new device and opens.
  cap.lines.clear();
  attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
  pimlo::update_events();
  EXPECT_TRUE(cap.has("  . Game controller 0 opened and assigned to player 0.")) << ::testing::PrintToString(cap.lines);
  EXPECT_EQ(input::ctrlr_count(), 3);

  // The any-input hook names devices by their controller numbers.
  pimlo::update_events();  // the new device's first readings
  input::getinp(record_input);
  SDL_Event e = event(SDL_JOYBUTTONDOWN);
  e.jbutton.which = input::__controllers.at(1).id;
  e.jbutton.button = 3;
  push(e);
  pimlo::update_events();
  EXPECT_EQ(__calls, (std::vector<call_t>{{"c:3", 1}}));
  (void)b;
}

TEST_F(InputTest, ControllerButtonOverFrames) {
  input::defbtn("fire", 0, "c:a");
  input::defbtn("raw", 0, "c:1");
  attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
  pimlo::update_events();
  ASSERT_EQ(input::ctrlr_which(0), 0);
  struct {
    bool held;
    bool btn, btnp, btnr;
  } frames[] = {{false, false, false, false}, {true, true, true, false}, {true, true, false, false},
                {false, false, false, true},  {false, false, false, false}};
  int i = 0;
  for (const auto& f : frames) {
    SDL_JoystickSetVirtualButton(joy(0), 0, f.held);
    SDL_JoystickSetVirtualButton(joy(0), 1, f.held);
    pimlo::update_events();
    for (const char* name : {"fire", "raw"}) {
      EXPECT_EQ(input::btn(name, 0), f.btn) << name << " frame " << i;
      EXPECT_EQ(input::btnp(name, 0), f.btnp) << name << " frame " << i;
      EXPECT_EQ(input::btnr(name, 0), f.btnr) << name << " frame " << i;
    }
    ++i;
  }
}

TEST_F(InputTest, NamedInputsFollowTheControllersOwnMapping) {
  // A pad whose A button is the positive half of axis 2, whose dpad is a
  // hat and whose left trigger is a button.
  SDL_JoystickID id = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x1234, 0x5678);
  int index = 0;
  while (SDL_JoystickGetDeviceInstanceID(index) != id) ++index;
  char guid[64];
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
  std::string mapping = std::string(guid) +
                        ",test pad,a:+a2,b:b1,dpup:h0.1,lefttrigger:b6,righttrigger:a5,leftx:a0,lefty:a1,"
                        "platform:Linux";
  ASSERT_GE(SDL_GameControllerAddMapping(mapping.c_str()), 0) << SDL_GetError();
  input::defbtn("jump", 0, "c:a");
  input::defbtn("up", 0, "c:dpad:up");
  input::defbtn("zl", 0, "c:ltrigger");
  pimlo::update_events();
  ASSERT_EQ(input::ctrlr_which(0), 0);
  const auto& buttons = input::__players[0].buttons;
  EXPECT_EQ(buttons.at("up").inputs[0].kind, input::kind_e::ctrlr_hat);
  EXPECT_EQ(buttons.at("zl").inputs[0].kind, input::kind_e::ctrlr_btn);
  // Saved controls name the controller's buttons, not the elements found.
  EXPECT_EQ(lines_of(input::controls(0)), (std::set<std::string>{"jump>c:a", "up>c:dpad:up", "zl>c:ltrigger"}));

  struct {
    int16_t axis0, axis2;
    uint8_t hat;
    bool trigger;
    bool jump, up, zl;
  } frames[] = {
      {0, 30000, SDL_HAT_CENTERED, false, true, false, false},
      {30000, 0, SDL_HAT_UP, true, false, true, true},
      {30000, 0, SDL_HAT_LEFTUP, true, false, true, true},  // a held trigger stays held
      {0, 0, SDL_HAT_LEFT, false, false, false, false},
  };
  int i = 0;
  for (const auto& f : frames) {
    SDL_JoystickSetVirtualAxis(joy(0), 0, f.axis0);
    SDL_JoystickSetVirtualAxis(joy(0), 2, f.axis2);
    SDL_JoystickSetVirtualHat(joy(0), 0, f.hat);
    SDL_JoystickSetVirtualButton(joy(0), 6, f.trigger);
    pimlo::update_events();
    EXPECT_EQ(input::btn("jump", 0), f.jump) << "frame " << i;
    EXPECT_EQ(input::btn("up", 0), f.up) << "frame " << i;
    EXPECT_EQ(input::btn("zl", 0), f.zl) << "frame " << i;
    ++i;
  }
}

TEST_F(InputTest, AxisCalibration) {
  input::defbtn("r", 0, "c:0+");
  input::defbtn("r2", 0, "c:0+");  // the same calibration, read twice a frame
  input::defbtn("l", 0, "c:0-");
  attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
  pimlo::update_events();
  ASSERT_EQ(input::ctrlr_which(0), 0);
  struct {
    int16_t v;
    double r, r2, l;
  } frames[] = {
      {1000, 0, 0, 0},
      {9000, (9000.0 - 1000.0) / (16383.0 - 1000.0), (9000.0 - 1000.0) / (16383.0 - 1000.0), 0},
      {30000, 1, 1, 0},
      {0, 0, 0, 0},
      {-20000, 0, 0, 1},
      {-20000, 0, 0, 0},  // the same reading again becomes the rest point
  };
  int i = 0;
  for (const auto& f : frames) {
    SDL_JoystickSetVirtualAxis(joy(0), 0, f.v);
    pimlo::update_events();
    EXPECT_DOUBLE_EQ(input::btnv("r", 0), f.r) << "frame " << i;
    EXPECT_DOUBLE_EQ(input::btnv("r2", 0), f.r2) << "frame " << i;
    EXPECT_DOUBLE_EQ(input::btnv("l", 0), f.l) << "frame " << i;
    ++i;
  }
  // A calibration whose largest reading became its rest point, read again
  // in the same frame at that reading: nothing to measure in, not 0/0.
  input::__axes.clear();
  SDL_JoystickSetVirtualAxis(joy(0), 0, 20000);
  pimlo::update_events();
  pimlo::update_events();
  const input::axis_t& a = input::__axes.at(0);
  ASSERT_EQ(a.max, a.rest);
  EXPECT_EQ(input::_get_axis(nullptr, joy(0), 0, 0), 0.0);
}

std::vector<std::pair<Uint16, Uint16>> __rumbles;
int record_rumble(void*, Uint16 low, Uint16 high) {
  __rumbles.push_back({low, high});
  return 0;
}

TEST_F(InputTest, RumbleAndTypeWords) {
  attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x28DE, 0x1205, record_rumble);
  attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x28DE, 0x1102);
  pimlo::update_events();
  EXPECT_EQ(input::ctrlr_type(0), "SteamDeck");
  EXPECT_EQ(input::ctrlr_type(1), "SteamController");
  EXPECT_TRUE(input::ctrlr_hasrumble(0));
  EXPECT_FALSE(input::ctrlr_hasrumble(1));
  ASSERT_EQ(input::ctrlr_which(0), 0);
  __rumbles.clear();
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct {
    double low, high, seconds;
    bool rumbles;
    Uint16 l, h;
  } cases[] = {
      {2.0, -1.0, 0.5, true, 65535, 0},
      {0.5, 0.25, 1, true, 32767, 16383},
      {1, 1, -1, false, 0, 0},
      {1, 1, nan, false, 0, 0},
      {1, 1, inf, false, 0, 0},
      {nan, 1, 1, false, 0, 0},
      {1, inf, 1, false, 0, 0},
  };
  for (const auto& c : cases) {
    __rumbles.clear();
    input::rumble(0, c.low, c.high, c.seconds);
    if (c.rumbles) {
      EXPECT_EQ(__rumbles, (std::vector<std::pair<Uint16, Uint16>>{{c.l, c.h}})) << c.low << " " << c.seconds;
    } else {
      EXPECT_TRUE(__rumbles.empty()) << c.low << " " << c.high << " " << c.seconds;
    }
  }
  // A player without a controller is made and nothing happens.
  input::rumble(4, 1, 1, 1);
  EXPECT_EQ(input::ctrlr_which(4), -1);
}

// ---------------------------------------------------------------- mouse mapping

struct MouseTest : InputTest {
  testutil::virtual_clock_t clock;  // a first window's splash takes no wall time
  void SetUp() override {
    InputTest::SetUp();
    testutil::keep_gl_loaded();
    testutil::fresh_engine_memory();
    gfx::init_text();
    gfx::init_gfx();
    gfx::init_windows();
  }
  void TearDown() override {
    testutil::pin_loaded_libraries();
    gfx::shutdown_windows();
    gfx::shutdown_gfx();
    gfx::shutdown_text();
    testutil::clear_engine_memory();
    InputTest::TearDown();
  }
};

TEST_F(MouseTest, WindowPixelsMapThroughThePlacementOfTheScreen) {
  struct {
    int w, h;      // screen
    int W, H;      // window
    const char* smode;
    double sx, sy;
    int cx, cy;    // cursor in the window
    int x, y;      // game-screen pixel
  } cases[] = {
      // letterboxed at 3: the picture is 192 x 96 from (4, 2)
      {64, 32, 200, 100, "intscale", 0, 0, 100, 50, 32, 16},
      {64, 32, 200, 100, "intscale", 0, 0, 4, 2, 0, 0},
      {64, 32, 200, 100, "intscale", 0, 0, 3, 1, 0, 0},  // truncated toward zero
      {64, 32, 200, 100, "intscale", 0, 0, 0, 0, -1, 0},
      {64, 32, 200, 100, "intscale", 0, 0, 199, 99, 65, 32},
      // a window smaller than its screen shows it uncut, centred
      {64, 32, 50, 20, "intscale", 0, 0, 0, 0, 7, 6},
      {64, 32, 50, 20, "intscale", 0, 0, 25, 10, 32, 16},
      // 3.125: 200 x 100 from (0, 10)
      {64, 32, 200, 120, "scale", 0, 0, 100, 60, 32, 16},
      {64, 32, 200, 120, "scale", 0, 0, 199, 10, 63, 0},
      {64, 32, 128, 128, "stretch", 0, 0, 127, 127, 63, 31},
      // "fixed" fills the window on this path, whatever its scale
      {100, 100, 500, 300, "fixed", 2, 2, 0, 0, 0, 0},
      {100, 100, 500, 300, "fixed", 2, 2, 250, 150, 50, 50},
      {100, 100, 500, 300, "fixed", 0, 0, 250, 150, 50, 50},
      {100, 100, 500, 300, "fixed", 2, 0, 499, 299, 99, 99},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(gfx::newwin("m", c.w, c.h, 1, "resize", "stretch", -1, false));
    testutil::pin_loaded_libraries();
    gfx::winlay(0, 0, c.W, c.H);
    gfx::scrmode(c.smode, c.sx, c.sy);
    int32_t x = -99, y = -99;
    EXPECT_TRUE(input::_mouse_to_screen(c.cx, c.cy, &x, &y));
    EXPECT_EQ(x, c.x) << c.smode << " " << c.W << "x" << c.H << " at " << c.cx << "," << c.cy;
    EXPECT_EQ(y, c.y) << c.smode << " " << c.W << "x" << c.H << " at " << c.cx << "," << c.cy;
    gfx::delwin("m");
  }
  int32_t x = -99, y = -99;
  EXPECT_FALSE(input::_mouse_to_screen(1, 1, &x, &y));  // no window
  EXPECT_EQ(x, -99);
}

TEST_F(MouseTest, SetposLandsOnThePixelAndSamplingKeepsUnmappablePositions) {
  input::defbtn("x", 0, "m:x");
  input::defbtn("y", 0, "m:y");
  // Global mode without any window: the position stays where it was.
  input::mouse_global(true);
  input::mouse_setpos(10, 10);
  pimlo::update_events();
  EXPECT_EQ(input::btnv("x", 0), 0);
  EXPECT_FALSE(input::btn("x", 0));

  ASSERT_TRUE(gfx::newwin("m", 64, 32, 1, "resize", "intscale", -1, false));
  testutil::pin_loaded_libraries();
  gfx::winlay(0, 0, 200, 100);
  // No desktop warp here: the cursor moves in the window, letterbox included.
  input::mouse_setpos(10, 5);
  int cx = 0, cy = 0;
  SDL_GetMouseState(&cx, &cy);
  EXPECT_EQ(cx, 34);
  EXPECT_EQ(cy, 17);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(input::_mouse_to_screen(cx, cy, &x, &y));
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 5);
  // Far outside the screen: clamped, never an overflowing conversion.
  input::mouse_setpos(INT32_MAX, INT32_MIN);
  input::mouse_global(false);
  input::mouse_setpos(1, 1);  // unfocused and not global: nothing
  SDL_GetMouseState(&cx, &cy);
  EXPECT_NE(cx, 7);
  gfx::delwin("m");
}

}  // namespace
