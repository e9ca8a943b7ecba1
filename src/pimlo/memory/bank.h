// Banks: named grids of 1-, 2- or 4-byte cells whose bytes are a part of a
// memory chunk, made from dimensions or from a bank data string or file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace pimlo::bank {

struct bank_t {
  std::string name;
  uint32_t w = 0;                // width in cells
  uint32_t h = 0;                // height in cells
  uint32_t depth = 0;            // bytes per cell: 1, 2 or 4
  uint8_t** data = nullptr;      // handle of the part "<name>_bnk"; cells row by row, little-endian
  uint32_t size = 0;             // w * h * depth
  std::string chunk;             // the chunk that holds the part
  int32_t addr = 0;              // the part's start in that chunk
};

bool newbnk(const std::string& name, uint32_t w, uint32_t h, uint32_t depth, int32_t addr);
// From a bank data string "w:h:depth:HEX", or from a bank file when the text
// ends in ".bnk" (read from disk first, then from the game package).
bool newbnk(const std::string& name, const std::string& data, int32_t addr);
// Makes, zero-fills, enters and selects the record; addr < 0 asks for the
// first fit and receives the address chosen. Null when refused.
bank_t* _newbnk_t(const std::string& name, uint32_t w, uint32_t h, uint32_t depth, int32_t& addr);
void _delbnk_t(bank_t* b);
void delbnk();
void delbnk(const std::string& name);
void reset_banks();
std::string bank();
void bank(const std::string& name);
void bnksize(uint32_t* w = nullptr, uint32_t* h = nullptr, uint32_t* depth = nullptr);
// Index 0 to depth - 1 picks one byte of a 2- or 4-byte cell; any other
// index the whole cell. Out of range, unknown or no bank: nothing, or 0.
void bset(uint32_t x, uint32_t y, uint32_t value, int32_t index = -1);
void bset(const std::string& name, uint32_t x, uint32_t y, uint32_t value, int32_t index = -1);
uint32_t bget(uint32_t x, uint32_t y, int32_t index = -1);
uint32_t bget(const std::string& name, uint32_t x, uint32_t y, int32_t index = -1);
void _bset(bank_t* b, uint32_t x, uint32_t y, uint32_t value, int32_t index);
uint32_t _bget(const bank_t* b, uint32_t x, uint32_t y, int32_t index);
std::string expbnk();
std::string expbnk(const std::string& name);
std::string _expbnk(const bank_t* b);

}  // namespace pimlo::bank
