// Banks of 1-, 2- and 4-byte cells.
#pragma once

namespace pimlo::bank {

void reset_banks();

}  // namespace pimlo::bank
