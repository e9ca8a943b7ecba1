// Font data strings ("space|code=WWHHYYoff|...|HEX"): a font made from one
// is selected, exported and deleted.
#include "fuzz_util.h"
#include "pimlo/gfx/text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::graphics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace gfx = pimlo::gfx;
  if (gfx::newfnt(fuzz::text(data, size), "a", -1).empty()) return 0;
  gfx::font("a");
  gfx::expfnt();
  gfx::delfnt("a");
  return 0;
}
