// Input ids ("k:", "m:" and "c:" forms and the integer form) and the controls
// text, which is lines of "name>id,id,...": one reader serves both. Each id
// of the text (cut at commas and line ends) is read alone; one in a text form
// that reads must be written as a text that reads back to the same input. The
// whole text is then defined as the controls of player 0, exported, and the
// export defined for player 1: when every input of player 0 reads back from
// its written form, both players export the same lines. (The integer form
// reaches inputs no text names, such as a key code without a name, which are
// written in a form that does not read back.)
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_util.h"
#include "pimlo/input/input.h"

namespace {

namespace input = pimlo::input;

bool reads_back(const input::input_t& in) {
  input::input_t back = input::_str2input(input::_input2str(in));
  return back.kind == in.kind && back.value == in.value;
}

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at <= text.size();) {
    size_t nl = std::min(text.find('\n', at), text.size());
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet();
  // The key names go through the platform's key map, which its video part
  // sets up; the dummy driver (which must be asked for by name) opens no
  // window.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
  if (SDL_VideoInit("dummy") != 0) {
    std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
    std::abort();
  }
  input::init_input();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  for (size_t at = 0; at <= text.size();) {
    size_t end = std::min(text.find_first_of(",\n", at), text.size());
    std::string id = text.substr(at, end - at);
    at = end + 1;
    input::input_t in = input::_str2input(id);
    if (in.kind != input::kind_e::none && id.size() >= 2 && id[1] == ':' && !reads_back(in)) std::abort();
  }

  input::controls_clear();
  input::controls(text, 0);
  const std::string exported = input::controls(0);
  input::controls(exported, 1);
  for (const auto& [name, button] : input::__players[0].buttons)
    for (const auto& in : button.inputs)
      if (!reads_back(in)) return 0;
  if (sorted_lines(input::controls(1)) != sorted_lines(exported)) std::abort();
  return 0;
}
