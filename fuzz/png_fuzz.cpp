// PNG images made into surfaces: the image is served from a game package, as
// a game's would be, decoded and mapped to the nearest palette colours. An
// image whose header declares more than 64 Ki pixels is skipped
// (fuzz::png_too_large says why).
#include "fuzz_util.h"
#include "pimlo/file/project.h"
#include "pimlo/gfx/gfx.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::graphics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace file = pimlo::file;
  if (size == 0) return 0;  // an empty package entry sends the loader to the disk
  if (fuzz::png_too_large(data, size)) return 0;
  if (!fuzz::package("f.png", fuzz::text(data, size))) return 0;
  if (!pimlo::gfx::newsrf("f.png", "s", -1).empty()) pimlo::gfx::delsrf("s");
  file::closeprj();
  return 0;
}
