// The loaded package, which only the tests read; only the tests and project.cpp
// include this header.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "pimlo/file/project.h"

namespace pimlo::file {

extern std::unique_ptr<unsigned char[]> __data;  // decompressed payload; null while none is loaded
extern uint64_t __data_size;                     // its length in bytes
extern std::unordered_map<std::string, _dat_chunk_t> __map;  // file name -> where it lies
extern std::string __data_file;  // the package name start-up gave

}  // namespace pimlo::file
