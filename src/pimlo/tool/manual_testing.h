// The manual's tables, which only the tests read; only the tests and manual.cpp
// include this header.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pimlo/tool/manual.h"

namespace pimlo::tool {

extern std::vector<std::unique_ptr<cat_t>> __cats;          // categories in file order
extern std::unordered_map<std::string, entry_t> __man_map;  // names of categories and signatures
extern std::vector<ver_t> __changelog;                      // versions in file order

}  // namespace pimlo::tool
