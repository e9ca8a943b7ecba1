// Hex text (write and read of memory bytes, the payload of every data
// string). The first 5 bytes pick the chunk's size, the address and the
// form; the rest is the text. What is read back and written again must leave
// the bytes as they were.
#include <cstdlib>
#include <vector>

#include "fuzz_util.h"
#include "pimlo/gfx/state.h"
#include "pimlo/memory/memory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::engine_memory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace memory = pimlo::memory;
  if (size < 5) return 0;
  uint32_t chunk_size = (uint32_t(data[0]) << 8 | data[1]) & 0xFFF;
  uint32_t addr = uint32_t(data[2]) << 8 | data[3];
  bool nibbles = data[4] & 1;
  std::string hex = fuzz::text(data + 5, size - 5);
  if (chunk_size == 0) chunk_size = 1;
  if (!memory::newchk(chunk_size, "fuzz")) return 0;
  memory::wipe(0x5A);
  memory::write(addr, hex, nibbles);
  std::string back = memory::read(addr, uint32_t(hex.size()), false);
  std::vector<uint8_t> before(memory::chkptr(0u), memory::chkptr(0u) + chunk_size);
  memory::write(addr, back, false);
  if (std::vector<uint8_t>(memory::chkptr(0u), memory::chkptr(0u) + chunk_size) != before) std::abort();
  memory::chunk("_pimlo_");
  memory::delchk("fuzz");
  return 0;
}
