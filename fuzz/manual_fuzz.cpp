// The manual text (man.dat): held under "manual" in the engine's own dat
// store, where the exporter's template store puts it, and read by the
// manual's start-up into categories, function entries and changelog
// versions. Every text made from it is then made: the overview, the page of
// every name, the changelog of every version and the whole dump.
#include "fuzz_util.h"
#include "pimlo/file/dat.h"
#include "pimlo/tool/manual.h"
#include "pimlo/tool/manual_testing.h"
#include "pimlo/file/dat_testing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace tool = pimlo::tool;
  pimlo::file::__datas["pimlo"].values["manual"] = fuzz::text(data, size);
  tool::init_manual();
  tool::man(false);
  for (const auto& entry : tool::__man_map) tool::man(entry.first, false);
  tool::man("not a name", false);
  tool::changelog();
  for (const auto& v : tool::__changelog) tool::changelog(v.version);
  tool::changelog("v");
  tool::_mantxt();
  tool::shutdown_manual();
  return 0;
}
