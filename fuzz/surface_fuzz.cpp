// Surface data strings ("w:HEX" and "hw:HEX"). A surface made from one is
// exported and made again: both must have the same size and pixels. A text
// ending in ".png" names a file instead; PNG images have a target of their
// own.
#include <cstdlib>
#include <cstring>

#include "fuzz_util.h"
#include "pimlo/gfx/gfx.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::graphics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace gfx = pimlo::gfx;
  std::string text = fuzz::text(data, size);
  if (text.size() >= 4 && text.compare(text.size() - 4, 4, ".png") == 0) return 0;
  if (gfx::newsrf(text, "a", -1).empty()) return 0;
  gfx::target("a");
  gfx::newsrf(gfx::expsrf(), "b", -1);
  gfx::target();
  const gfx::surface_t* a = gfx::_getsrf("a");
  const gfx::surface_t* b = gfx::_getsrf("b");
  if (a->w > 0 && (!b || b->w != a->w || b->h != a->h || std::memcmp(*a->px, *b->px, size_t(a->w) * a->h) != 0))
    std::abort();
  gfx::delsrf("a");
  if (b) gfx::delsrf("b");
  return 0;
}
