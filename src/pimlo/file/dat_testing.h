// The open dat stores, which only the tests read; only the tests and dat.cpp
// include this header.
#pragma once
#include <string>
#include <unordered_map>

#include "pimlo/file/dat.h"

namespace pimlo::file {

extern std::unordered_map<std::string, dat_t> __datas;  // store name -> store

}  // namespace pimlo::file
