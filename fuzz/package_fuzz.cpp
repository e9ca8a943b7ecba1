// The game package (data.pmk): its bytes as they lie on disk, scrambled and
// compressed; then the same bytes taken as a payload and sealed by the
// engine's own writer, so that the field reader sees them past the scrambler
// and zlib. Every file a package that opens holds is served once.
#include "fuzz_util.h"
#include "pimlo/file/project.h"
#include "pimlo/file/project_testing.h"

namespace {

void serve(const std::string& problem) {
  namespace file = pimlo::file;
  if (!problem.empty()) return;
  for (const auto& entry : file::__map) file::getprj(entry.first);
  file::closeprj();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes = fuzz::text(data, size);
  serve(pimlo::file::_openprj(bytes));
  std::string sealed;
  if (pimlo::file::_prj_seal(bytes, 0x5EED, sealed, 1) == 0) serve(pimlo::file::_openprj(sealed));
  return 0;
}
