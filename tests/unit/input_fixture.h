// The input tests' fixture: input started with video and game controllers
// (SDL's virtual joysticks), the keyboard read through the sampling seam,
// and the two input hooks recorded. Shared by the input and event-pump tests.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pimlo/input/input.h"
#include "pimlo/input/input_testing.h"
#include "testutil.h"

namespace inputtest {

using namespace pimlo;

// Keyboard seen by sampling: a heap array exactly as long as the platform's,
// so that a read past its end is caught by the address checker.
inline std::vector<uint8_t> __keys(SDL_NUM_SCANCODES);
inline const uint8_t* test_keys(int* n) {
  *n = int(__keys.size());
  return __keys.data();
}

struct call_t {
  std::string id;
  int32_t controller;
  bool operator==(const call_t& o) const { return id == o.id && controller == o.controller; }
};
inline std::ostream& operator<<(std::ostream& os, const call_t& c) { return os << c.id << "/" << c.controller; }
inline std::vector<call_t> __calls;       // any-input hook calls
inline std::vector<std::string> __texts;  // text-input hook calls
inline void record_input(const std::string& id, int32_t c) { __calls.push_back({id, c}); }
inline void record_text(const std::string& t) { __texts.push_back(t); }

struct InputTest : ::testing::Test {
  testutil::capture_t cap;
  std::vector<SDL_JoystickID> attached;
  void SetUp() override {
    // Video gives the keymap; game controllers give the virtual devices.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    input::init_input();
    std::fill(__keys.begin(), __keys.end(), 0);
    input::__keyboard_state = test_keys;
    __calls.clear();
    __texts.clear();
    cap.lines.clear();
  }
  void TearDown() override {
    input::shutdown_input();
    input::reset_input();
    input::__keyboard_state = SDL_GetKeyboardState;
    for (SDL_JoystickID id : attached) {
      for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  // A virtual device; the next pump opens it.
  SDL_JoystickID attach(SDL_JoystickType type, uint16_t vendor = 0, uint16_t product = 0,
                        int (*rumble)(void*, Uint16, Uint16) = nullptr) {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = Uint16(type);
    d.naxes = 6;
    d.nbuttons = 15;
    d.nhats = 1;
    d.vendor_id = vendor;
    d.product_id = product;
    d.name = "test pad";
    d.Rumble = rumble;
    int i = SDL_JoystickAttachVirtualEx(&d);
    EXPECT_GE(i, 0) << SDL_GetError();
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    attached.push_back(id);
    return id;
  }
  static void detach(SDL_JoystickID id) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  }
  static SDL_Joystick* joy(int32_t controller) { return input::__controllers.at(controller).joy; }
  static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  static SDL_Event event(uint32_t type) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    return e;
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& l : cap.lines)
      if (l.rfind(" !! ", 0) == 0) out.push_back(l.substr(4));
    return out;
  }
  static std::set<std::string> lines_of(const std::string& text) {
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.insert(l);
    return out;
  }
};

}  // namespace inputtest
