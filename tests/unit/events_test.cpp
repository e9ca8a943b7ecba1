// The event pump (core/events): wheel amounts that belong to one frame, no
// sampling once quitting is requested, the any-input offer with its 16-event
// cap and its guard when a hook unwinds or pumps itself, typed text, and
// controllers that arrive before their first events are offered.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "pimlo/base/quit.h"
#include "pimlo/input/input.h"
#include "pimlo/core/events.h"
#include "input_fixture.h"
#include "testutil.h"

using namespace pimlo;
using namespace inputtest;

namespace {

// The input fixture, named for the pump.
struct EventPumpTest : InputTest {};

TEST_F(EventPumpTest, WheelAmountsBelongToOneFrame) {
  input::defbtn("up", 0, "m:scroll:up");
  input::defbtn("down", 0, "m:scroll:down");
  input::defbtn("left", 0, "m:scroll:left");
  input::defbtn("right", 0, "m:scroll:right");
  auto wheel = [](int x, int y) {
    SDL_Event e = event(SDL_MOUSEWHEEL);
    e.wheel.x = x;
    e.wheel.y = y;
    push(e);
  };
  struct {
    std::vector<std::pair<int, int>> events;
    bool up, down, left, right;
    double v_up, v_down;
  } frames[] = {
      {{{0, 3}, {0, -2}}, true, false, false, false, 2, 0},  // the later event wins
      {{}, false, false, false, false, 0, 0},
      {{{-1, 5}}, false, true, true, false, 0, 5},
      {{{4, 0}}, false, false, false, true, 0, 0},
  };
  int i = 0;
  for (const auto& f : frames) {
    for (auto& ev : f.events) wheel(ev.first, ev.second);
    pimlo::update_events();
    EXPECT_EQ(input::btn("up", 0), f.up) << i;
    EXPECT_EQ(input::btn("down", 0), f.down) << i;
    EXPECT_EQ(input::btn("left", 0), f.left) << i;
    EXPECT_EQ(input::btn("right", 0), f.right) << i;
    EXPECT_EQ(input::btnv("up", 0), f.v_up) << i;
    EXPECT_EQ(input::btnv("down", 0), f.v_down) << i;
    ++i;
  }
}

TEST_F(EventPumpTest, QuitFreezesButtonsAndResetKeepsTheConsolePlayer) {
  input::defbtn("a", 0, "k:a");
  input::defbtn("key", -999, "k:a");
  __keys[SDL_SCANCODE_A] = 1;
  pimlo::update_events();
  ASSERT_TRUE(input::btnp("a", 0));
  push(event(SDL_QUIT));
  __keys[SDL_SCANCODE_A] = 0;
  pimlo::update_events();
  EXPECT_TRUE(input::quitting());
  EXPECT_TRUE(cap.has("  . Quitting required."));
  // Nothing sampled while quitting: the press still reads as fresh.
  EXPECT_TRUE(input::btnp("a", 0));
  EXPECT_TRUE(input::btnp("key", -999));

  input::getinp(record_input);
  input::txtinp(record_text);
  input::mouse_global(true);
  input::mouse_show(false);
  input::reset_input();
  EXPECT_FALSE(input::quitting());
  EXPECT_FALSE(input::mouse_global());
  EXPECT_TRUE(input::mouse_show());
  EXPECT_FALSE(input::mouse_lock());
  EXPECT_EQ(input::__players.count(0), 1u);
  EXPECT_TRUE(input::__players[0].buttons.empty());
  EXPECT_EQ(input::defbtn("key", -999), "key>k:a");
  // Both hooks are off.
  SDL_Event t = event(SDL_TEXTINPUT);
  std::strcpy(t.text.text, "x");
  push(t);
  SDL_Event k = event(SDL_KEYDOWN);
  k.key.keysym.scancode = SDL_SCANCODE_A;
  push(k);
  pimlo::update_events();
  EXPECT_TRUE(__calls.empty());
  EXPECT_TRUE(__texts.empty());
}

TEST_F(EventPumpTest, EventsOfferedToTheAnyInputHook) {
  // Controller events name their device by its instance id, the hook by its
  // controller number: a device that came and went first sets the two apart.
  // A plain joystick: on a game controller the platform would add its own
  // controller event to each joystick event pushed here.
  detach(attach(SDL_JOYSTICK_TYPE_UNKNOWN));
  const SDL_JoystickID pad = attach(SDL_JOYSTICK_TYPE_UNKNOWN);
  pimlo::update_events();
  ASSERT_EQ(input::_ctrlr_number(pad), 0);
  ASSERT_NE(pad, 0);
  auto key = [](SDL_Scancode s) {
    SDL_Event e = event(SDL_KEYDOWN);
    e.key.keysym.scancode = s;
    return e;
  };
  auto mbutton = [](uint8_t b) {
    SDL_Event e = event(SDL_MOUSEBUTTONDOWN);
    e.button.button = b;
    return e;
  };
  auto wheel = [](int x, int y) {
    SDL_Event e = event(SDL_MOUSEWHEEL);
    e.wheel.x = x;
    e.wheel.y = y;
    return e;
  };
  auto jaxis = [pad](uint32_t type, uint8_t axis, int16_t v) {
    SDL_Event e = event(type);
    if (type == SDL_JOYAXISMOTION) {
      e.jaxis.which = pad;
      e.jaxis.axis = axis;
      e.jaxis.value = v;
    } else {
      e.caxis.which = pad;
      e.caxis.axis = axis;
      e.caxis.value = v;
    }
    return e;
  };
  auto hat = [pad](uint8_t h, uint8_t v) {
    SDL_Event e = event(SDL_JOYHATMOTION);
    e.jhat.which = pad;
    e.jhat.hat = h;
    e.jhat.value = v;
    return e;
  };
  auto jbutton = [](uint32_t type, uint8_t b, SDL_JoystickID which) {
    SDL_Event e = event(type);
    e.jbutton.which = which;  // same layout for both types
    e.jbutton.button = b;
    return e;
  };
  struct {
    SDL_Event e;
    std::vector<call_t> calls;
  } cases[] = {
      {key(SDL_SCANCODE_A), {{"k:a", -1}}},
      {mbutton(1), {{"m:lb", -1}}},
      {mbutton(5), {{"m:xb2", -1}}},
      {mbutton(6), {}},  // an extra button past the second has no id
      {wheel(-1, 5), {{"m:scroll:left", -1}}},
      {wheel(0, -1), {{"m:scroll:up", -1}}},
      {wheel(0, 0), {}},
      {jaxis(SDL_JOYAXISMOTION, 0, 24575), {}},
      {jaxis(SDL_JOYAXISMOTION, 0, 24576), {{"c:0+", 0}}},
      {jaxis(SDL_JOYAXISMOTION, 1, -24576), {}},
      {jaxis(SDL_JOYAXISMOTION, 1, -24577), {{"c:1-", 0}}},
      {jaxis(SDL_CONTROLLERAXISMOTION, 3, -30000), {{"c:3-", 0}}},
      {hat(0, 0), {}},
      {hat(1, SDL_HAT_UP), {{"c:hat:17", 0}}},
      {hat(0, SDL_HAT_RIGHTDOWN), {{"c:hat:6", 0}}},
      {jbutton(SDL_JOYBUTTONDOWN, 2, pad), {{"c:2", 0}}},
      {jbutton(SDL_CONTROLLERBUTTONDOWN, 5, pad), {{"c:5", 0}}},
      {jbutton(SDL_JOYBUTTONDOWN, 2, pad + 100), {}},  // no such controller open
      {event(SDL_KEYUP), {}},
  };
  input::getinp(record_input);
  int i = 0;
  for (const auto& c : cases) {
    __calls.clear();
    push(c.e);
    pimlo::update_events();
    EXPECT_EQ(__calls, c.calls) << "case " << i++;
  }
}

void clear_on_first(const std::string& id, int32_t c) {
  __calls.push_back({id, c});
  input::getinp(nullptr);
}

TEST_F(EventPumpTest, AtMostSixteenEventsOfTheInputRangeAreOffered) {
  input::getinp(record_input);
  SDL_Event w = event(SDL_MOUSEWHEEL);
  w.wheel.y = 1;
  for (int i = 0; i < 20; ++i) push(w);
  pimlo::update_events();
  EXPECT_EQ(__calls.size(), 16u);
  EXPECT_EQ(__calls[0], (call_t{"m:scroll:down", -1}));

  // Motion and text take their slots too; a key after sixteen of them is
  // not offered.
  __calls.clear();
  for (int i = 0; i < 16; ++i) push(event(SDL_MOUSEMOTION));
  SDL_Event k = event(SDL_KEYDOWN);
  k.key.keysym.scancode = SDL_SCANCODE_B;
  push(k);
  pimlo::update_events();
  EXPECT_TRUE(__calls.empty());

  // A hook that clears itself ends the offer.
  input::getinp(clear_on_first);
  for (int i = 0; i < 3; ++i) push(k);
  pimlo::update_events();
  EXPECT_EQ(__calls, (std::vector<call_t>{{"k:b", -1}}));
}

void unwind_on_call(const std::string& id, int32_t c) {
  __calls.push_back({id, c});
  throw std::runtime_error("the hook unwound");  // as a script error inside a script call does
}

TEST_F(EventPumpTest, AnEventIsOfferedOnceEvenWhenTheHookUnwinds) {
  input::defbtn("down", 0, "m:scroll:down");
  input::getinp(unwind_on_call);
  SDL_Event w = event(SDL_MOUSEWHEEL);
  w.wheel.y = 1;
  push(w);
  SDL_Event k = event(SDL_KEYDOWN);
  k.key.keysym.scancode = SDL_SCANCODE_B;
  push(k);
  EXPECT_THROW(pimlo::update_events(), std::runtime_error);
  EXPECT_EQ(__calls, (std::vector<call_t>{{"m:scroll:down", -1}}));
  // The next pass offers only the key the hook has not seen, and still
  // handles the wheel event for sampling.
  __calls.clear();
  input::getinp(record_input);
  pimlo::update_events();
  EXPECT_EQ(__calls, (std::vector<call_t>{{"k:b", -1}}));
  EXPECT_TRUE(input::btn("down", 0));
  EXPECT_EQ(input::btnv("down", 0), 1);
}

// A hook that runs a frame step of its own (the pump inside it): each event
// still reaches it once.
void pump_inside(const std::string& id, int32_t c) {
  __calls.push_back({id, c});
  pimlo::update_events();
}

TEST_F(EventPumpTest, AHookThatPumpsSeesEachEventOnce) {
  input::getinp(pump_inside);
  SDL_Event k = event(SDL_KEYDOWN);
  for (SDL_Scancode s : {SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_C}) {
    k.key.keysym.scancode = s;
    push(k);
  }
  pimlo::update_events();
  EXPECT_EQ(__calls, (std::vector<call_t>{{"k:a", -1}, {"k:b", -1}, {"k:c", -1}}));
}

// Text taken out of the queue for an offer that unwound belongs to the
// program that ended: a reset forgets it.

TEST_F(EventPumpTest, AResetForgetsTheEventsOfAnUnwoundOffer) {
  input::getinp(unwind_on_call);
  SDL_Event t = event(SDL_TEXTINPUT);  // skipped by the offer, taken out with the key
  std::strcpy(t.text.text, "old");
  push(t);
  SDL_Event k = event(SDL_KEYDOWN);
  k.key.keysym.scancode = SDL_SCANCODE_B;
  push(k);
  EXPECT_THROW(pimlo::update_events(), std::runtime_error);
  pimlo::reset_events();
  input::getinp(nullptr);
  input::txtinp(record_text);
  pimlo::update_events();
  EXPECT_TRUE(__texts.empty());
  input::txtinp(nullptr);
}

TEST_F(EventPumpTest, TypedTextReachesTheTextHook) {
  input::txtinp(record_text);
  SDL_Event t = event(SDL_TEXTINPUT);
  std::strcpy(t.text.text, "\xC3\xA9t\xC3\xA9");
  push(t);
  pimlo::update_events();
  EXPECT_EQ(__texts, std::vector<std::string>{"\xC3\xA9t\xC3\xA9"});
  input::txtinp(nullptr);
  push(t);
  pimlo::update_events();
  EXPECT_EQ(__texts.size(), 1u);
}

TEST_F(EventPumpTest, AControllerArrivesBeforeItsFirstEventsAreOffered) {
  input::getinp(record_input);
  // A device that came and went first: instance ids and controller numbers
  // part ways, as after any unplugging.
  // A plain joystick: a game controller's triggers report their rest at
  // arrival, which would be offered too.
  detach(attach(SDL_JOYSTICK_TYPE_UNKNOWN));
  pimlo::update_events();
  const SDL_JoystickID pad = attach(SDL_JOYSTICK_TYPE_UNKNOWN);
  // Plugged in with a button held: its press is queued in the same frame as
  // its arrival.
  int index = 0;
  while (SDL_JoystickGetDeviceInstanceID(index) != pad) ++index;
  SDL_Joystick* held = SDL_JoystickOpen(index);
  ASSERT_NE(held, nullptr) << SDL_GetError();
  SDL_JoystickSetVirtualButton(held, 3, SDL_PRESSED);
  pimlo::update_events();
  EXPECT_EQ(input::ctrlr_list(), std::vector<int32_t>{0});
  EXPECT_EQ(__calls, (std::vector<call_t>{{"c:3", 0}}));

  // Pressed and unplugged in one frame: the controller is gone from the
  // list, and so its press is not offered under any number.
  __calls.clear();
  SDL_JoystickSetVirtualButton(held, 3, SDL_RELEASED);
  pimlo::update_events();
  SDL_JoystickSetVirtualButton(held, 2, SDL_PRESSED);
  SDL_JoystickUpdate();
  detach(pad);
  pimlo::update_events();
  EXPECT_TRUE(input::ctrlr_list().empty());
  EXPECT_TRUE(__calls.empty()) << ::testing::PrintToString(__calls);
  SDL_JoystickClose(held);
}

}  // namespace
