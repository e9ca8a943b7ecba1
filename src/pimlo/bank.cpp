// Banks (first cut: none exist yet).
#include "pimlo/bank.h"

namespace pimlo::bank {

void reset_banks() {}

}  // namespace pimlo::bank
