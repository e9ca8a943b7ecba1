// Bank data strings ("w:h:depth:HEX"). A bank made from one is exported and
// made again: the second export must be the first (for the dimensions the
// reader takes). A text ending in ".bnk"
// names a file instead. A bank of more than 64 KiB is skipped: the engine
// makes (and zero-fills) whatever size the text asks for, and large ones only
// cost time without reaching any more of the parser.
#include <cstdint>
#include <cstdlib>

#include "fuzz_util.h"
#include "pimlo/memory/bank.h"
#include "pimlo/memory/bank_testing.h"

namespace {

// The three numbers as the engine reads them (blanks, a sign, digits), each
// taken as an unsigned 32-bit value; an unreadable one counts as 0.
uint64_t declared_bytes(const std::string& text) {
  uint64_t product = 1;
  size_t from = 0;
  for (int field = 0; field < 3; ++field) {
    size_t colon = text.find(':', from);
    if (colon == std::string::npos) return 0;
    long long v = std::strtoll(text.substr(from, colon - from).c_str(), nullptr, 10);
    product *= uint64_t(uint32_t(v));
    if (product > (uint64_t(1) << 32)) return product;
    from = colon + 1;
  }
  return product;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::engine_memory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace bank = pimlo::bank;
  std::string text = fuzz::text(data, size);
  if (text.size() > 4 && text.compare(text.size() - 4, 4, ".bnk") == 0) return 0;
  if (declared_bytes(text) > (uint64_t(1) << 16)) return 0;
  if (!bank::newbnk("a", text, -1)) return 0;
  std::string first = bank::expbnk("a");
  // The writer prints a width or height of 2^31 or more, which the reader
  // refuses (a bank of no cells, or of 2 GiB and more): no round trip there.
  const bank::bank_t* a = bank::__banks["a"].get();
  bool readable = a->w <= INT32_MAX && a->h <= INT32_MAX;
  if (readable && (!bank::newbnk("b", first, -1) || bank::expbnk("b") != first)) std::abort();
  bank::reset_banks();
  return 0;
}
