// Enc files (the compressed files scripts write with encfile): a 4-byte
// big-endian length, then one zlib stream.
#include "fuzz_util.h"
#include "pimlo/file/file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pimlo::file::_dec(fuzz::text(data, size), "fuzz");
  return 0;
}
