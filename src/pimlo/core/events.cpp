// The event pump: takes the platform's queued events and hands each to the
// module it concerns (input, the windows, the console), then has input
// sample. Globals: the offered events a hook unwound from, and a count of the
// drains. Called by the frame step and, through gfx::__above.pump, by the
// start-up splash.
#include "pimlo/core/events.h"

#include <SDL.h>

#include <deque>
#include <vector>

#include "pimlo/base/guard.h"
#include "pimlo/base/quit.h"
#include "pimlo/gfx/window.h"
#include "pimlo/input/input.h"
#include "pimlo/tool/console.h"

namespace pimlo {

namespace {
// Events the any-input hook was offered, taken out of the platform's queue
// when a hook call unwound (a script error or stop inside a script call):
// the next drain handles them first and they are never offered again.
std::deque<SDL_Event> __offered;
// Drains begun so far: an offer whose hook ran a whole pump of its own finds
// its events handled already.
uint32_t __drains = 0;

bool is_device_event(uint32_t type) {
  return type == SDL_JOYDEVICEADDED || type == SDL_JOYDEVICEREMOVED || type == SDL_CONTROLLERDEVICEADDED ||
         type == SDL_CONTROLLERDEVICEREMOVED;
}

void handle_device(const SDL_Event& e) {
  switch (e.type) {
    case SDL_JOYDEVICEADDED:
      input::_open_controller(e.jdevice.which);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      input::_open_controller(e.cdevice.which);
      break;
    case SDL_JOYDEVICEREMOVED:
      input::_close_controller(input::_ctrlr_number(e.jdevice.which));
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      input::_close_controller(input::_ctrlr_number(e.cdevice.which));
      break;
    default:
      break;
  }
}

// Takes the arrivals and removals out of the queue, in their order, and
// handles them before anything is offered: the controller number the
// any-input hook gets must name a controller that ctrlr("list") holds.
void handle_devices() {
  std::vector<SDL_Event> devices;
  // The filter runs under the queue's lock: it only copies.
  SDL_FilterEvents(
      [](void* out, SDL_Event* e) {
        if (!is_device_event(e->type)) return 1;
        static_cast<std::vector<SDL_Event>*>(out)->push_back(*e);
        return 0;
      },
      &devices);
  for (const SDL_Event& e : devices) handle_device(e);
}

// Offers up to 16 pending events of the input range to the any-input hook,
// leaving them queued. The hook is asked for again before every call: it may
// replace or clear itself.
void offer_events() {
  // A hook that runs a frame step of its own: that pass only handles the
  // queue, or the events this offer still holds would reach the hook twice.
  static bool offering = false;
  if (offering) return;
  restore_t flag(offering, true);
  SDL_Event events[16];
  int n = SDL_PeepEvents(events, 16, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_CONTROLLERBUTTONDOWN);
  // Each event the hook was called for (and those skipped before it) counts
  // as offered from the moment its call begins. When the hook unwinds
  // instead of returning, the guard takes them out of the queue, so that no
  // event reaches the hook twice.
  int looked = 0;  // events of the peek looked at so far
  on_exit_t offer([&looked, drains = __drains] {
    // A pump inside the hook has handled them already.
    if (looked == 0 || drains != __drains) return;
    SDL_Event taken[16];
    int got = SDL_PeepEvents(taken, looked, SDL_GETEVENT, SDL_KEYDOWN, SDL_CONTROLLERBUTTONDOWN);
    for (int i = 0; i < got; ++i) __offered.push_back(taken[i]);
  });
  for (int i = 0; i < n && input::_offering(); ++i) {
    looked = i + 1;
    input::_offer_event(events[i]);
  }
  offer.dismiss();  // returned: the events stay queued for the drain
}

void handle_event(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      input::quit();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE)
        gfx::_window_close_react(e.window.windowID);
      else if (e.window.event == SDL_WINDOWEVENT_RESIZED)
        gfx::_window_size_react(e.window.windowID, e.window.data1, e.window.data2);
      break;
    case SDL_TEXTINPUT:
      input::_text_event(e.text.text);
      tool::console_input(e.text.text);
      break;
    case SDL_MOUSEWHEEL:
      input::_wheel_event(e.wheel.x, e.wheel.y);
      break;
    default:
      // Arrivals and removals that came while this drain ran.
      if (is_device_event(e.type)) handle_device(e);
      break;
  }
}

// Every queued event, each taken out before it is handled: a handler that
// unwinds (a close reaction or text hook ending a script call) leaves the
// rest for the next pump.
void drain_events() {
  ++__drains;
  while (!__offered.empty()) {
    SDL_Event e = __offered.front();
    __offered.pop_front();
    handle_event(e);
  }
  // The queue was filled once at the start of the pump: polling would fill it
  // again for every event, and even an empty poll costs as much as the rest
  // of the frame step.
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle_event(e);
}

}  // namespace

void update_events() {
  SDL_PumpEvents();
  handle_devices();
  if (input::_offering()) offer_events();
  input::_wheel_event(0, 0);
  drain_events();
  if (!input::quitting()) input::update_input();
}

void reset_events() { __offered.clear(); }

}  // namespace pimlo
