// Set-up shared by the fuzz targets, and the PNG targets' size guard.
#include "fuzz_util.h"

#include <lodepng.h>

#include <cstdio>
#include <cstdlib>

#include "pimlo/base/debug.h"
#include "pimlo/core/core.h"
#include "pimlo/base/quit.h"
#include "pimlo/gfx/state.h"
#include "pimlo/file/project.h"
#include "pimlo/memory/memory.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/splash.h"
#include "pimlo/gfx/text.h"
#include "pimlo/gfx/window.h"
#include "pimlo/input/input.h"
#include "pimlo/audio/audio.h"
#include "pimlo/base/debug_testing.h"

namespace fuzz {

namespace {
volatile uint32_t __sink;  // what read_sound read, so that the reads happen
void no_box(const std::string&, const std::string&) {}
}  // namespace

void quiet() {
  if (!std::freopen("/dev/null", "w", stdout)) std::perror("/dev/null");
  pimlo::debug::__box_hook = no_box;
  pimlo::link_modules();  // the engine's own wiring, as every program on it has
}

void engine_memory() {
  quiet();
  // A state that already exists means an earlier call did the set-up, so the state and the chunk
  // are made once; quiet has run again by then.
  if (pimlo::__state) return;
  pimlo::state::newstate();
  pimlo::memory::newchk(1, "_pimlo_");
}

void graphics() {
  engine_memory();
  pimlo::gfx::init_text();
  pimlo::gfx::init_gfx();
  pimlo::gfx::init_windows();
}

bool package(const std::string& name, const std::string& bytes) {
  namespace file = pimlo::file;
  std::string payload, sealed;
  file::_prj_header(payload, "fuzz", "", "");
  file::_prj_entry(payload, 0, name, bytes);
  // Sealing gives 0 on success and opening gives a problem text, empty when there is none; a
  // payload that fails to seal is never opened. The package stays open on success, and the caller
  // ends it with closeprj.
  return file::_prj_seal(payload, 0, sealed, 1) == 0 && file::_openprj(sealed).empty();
}

void read_sound(const pimlo::audio::sample_t& sound) {
  if (sound.frames > 0 && sound.freq <= 0) std::abort();
  uint32_t sum = 0;  // wraps
  // Two samples per frame: 3 frames read indexes 0 to 5.
  for (size_t i = 0; i < size_t(sound.frames) * 2; ++i) sum += uint16_t(sound.data[i]);
  __sink = sum;
}

bool png_too_large(const uint8_t* data, size_t size) {
  unsigned w = 0, h = 0;
  lodepng::State header;
  // An unreadable header gives false, so such bytes still reach the decoder. The product is taken
  // in 64 bits, as 65536 x 65536 would wrap to 0 in 32; 256 x 256 just passes, 257 x 256 is too
  // large.
  return lodepng_inspect(&w, &h, &header, data, size) == 0 && uint64_t(w) * h > (uint64_t(1) << 16);
}

}  // namespace fuzz
