// PNG glyph strips made into fonts: the strip is served from a game package,
// as a game's would be, and cut into the glyphs of a fixed character list.
// A strip whose header declares more than 64 Ki pixels is skipped
// (fuzz::png_too_large says why).
#include "fuzz_util.h"
#include "pimlo/file/project.h"
#include "pimlo/gfx/text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::graphics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace file = pimlo::file;
  if (size == 0) return 0;  // an empty package entry sends the loader to the disk
  if (fuzz::png_too_large(data, size)) return 0;
  if (!fuzz::package("f.png", fuzz::text(data, size))) return 0;
  if (!pimlo::gfx::newfnt_png("f.png", u"ABCabc0123!?\u00e9\u4e2d", "s", -1).empty()) pimlo::gfx::delfnt("s");
  file::closeprj();
  return 0;
}
