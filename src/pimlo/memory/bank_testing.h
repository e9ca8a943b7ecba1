// The bank table, which only the tests read; only the tests and bank.cpp
// include this header.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>

#include "pimlo/memory/bank.h"

namespace pimlo::bank {

extern std::unordered_map<std::string, std::unique_ptr<bank_t>> __banks;  // every bank by name
extern bank_t* __curbnk;  // the current bank, or null

}  // namespace pimlo::bank
