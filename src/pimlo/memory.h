// Memory chunks and their named parts.
#pragma once
#include <cstdint>
#include <string>

namespace pimlo::memory {

struct chunk_t;

void newchk(uint32_t size, const std::string& name);
void freemem();

}  // namespace pimlo::memory
