// Banks: the bank table and the current bank, making banks from dimensions
// or from a bank data string or file, cell access, export and deletion. Each
// bank's bytes are the part "<name>_bnk" of the chunk current when it was
// made; cell access goes through the part's handle, never through the chunk.
// Called by the script API and by the engine reset (reset_banks).
#include "pimlo/memory/bank.h"
#include "pimlo/memory/bank_testing.h"

#include <algorithm>
#include <cstring>

#include "pimlo/base/bytes.h"
#include "pimlo/base/debug.h"
#include "pimlo/file/file.h"
#include "pimlo/file/project.h"
#include "pimlo/memory/memory.h"

namespace pimlo::bank {

std::unordered_map<std::string, std::unique_ptr<bank_t>> __banks;  // every bank by name
bank_t* __curbnk = nullptr;  // the bank the unnamed calls use; null when none

namespace {

bank_t* find(const std::string& name) {
  auto it = __banks.find(name);
  return it == __banks.end() ? nullptr : it->second.get();
}

// Reads one field of a data string: leading white space, an optional sign,
// then decimal digits; what follows them is ignored. False without digits or
// outside the signed 32-bit range.
bool read_field(const std::string& text, size_t from, size_t to, uint32_t& out) {
  int64_t v = 0;
  if (!bytes::parse_dec(text.substr(from, to - from), INT32_MIN, INT32_MAX, &v)) return false;
  out = uint32_t(int32_t(v));
  return true;
}

bool ends_with_bnk(const std::string& text) { return text.size() > 4 && bytes::ends_with(text, ".bnk"); }

}  // namespace

bank_t* _newbnk_t(const std::string& name, uint32_t w, uint32_t h, uint32_t depth, int32_t& addr) {
  if (bank_t* old = find(name)) {
    debug::w_log("Bank '" + name + "' already exists, deleting it.");
    _delbnk_t(old);
  }
  if (depth != 1 && depth != 2 && depth != 4) {
    debug::w_log("Could not create bank '" + name + "': depth needs to be either 1, 2 or 4.");
    return nullptr;
  }
  // A product past 32 bits would wrap into a small part while the cell
  // offsets stay large: refused like any request the chunk cannot meet.
  uint64_t size = uint64_t(w) * h * depth;
  uint8_t** handle = memory::reqpart("bank", name, "_bnk", size, addr);
  if (!handle) return nullptr;
  auto b = std::make_unique<bank_t>();
  b->name = name;
  b->w = w;
  b->h = h;
  b->depth = depth;
  b->data = handle;
  b->size = uint32_t(size);
  b->chunk = memory::chkinfo();
  b->addr = addr;
  if (size) std::memset(*handle, 0, size_t(size));
  bank_t* made = b.get();
  __banks[name] = std::move(b);
  __curbnk = made;
  return made;
}

bool newbnk(const std::string& name, uint32_t w, uint32_t h, uint32_t depth, int32_t addr) {
  return _newbnk_t(name, w, h, depth, addr) != nullptr;
}

bool newbnk(const std::string& name, const std::string& data, int32_t addr) {
  std::string loaded;
  const std::string* text = &data;
  if (ends_with_bnk(data)) {
    // Unlike other resources, a bank file on disk wins over the package.
    loaded = file::read_resource(data, "", file::resmode_e::bank).bytes;
    text = &loaded;
  }
  size_t c1 = text->find(':');
  size_t c2 = c1 == std::string::npos ? c1 : text->find(':', c1 + 1);
  size_t c3 = c2 == std::string::npos ? c2 : text->find(':', c2 + 1);
  uint32_t w = 0, h = 0, depth = 0;
  if (c3 == std::string::npos || !read_field(*text, 0, c1, w) || !read_field(*text, c1 + 1, c2, h) ||
      !read_field(*text, c2 + 1, c3, depth)) {
    debug::r_log("Couldn't make bank '" + name + "': data string is misformatted.");
    return false;
  }
  bank_t* b = _newbnk_t(name, w, h, depth, addr);
  if (!b) return false;
  // Only the bank's own bytes: digits past them would spill over whatever
  // lies after the bank in its chunk.
  size_t digits = std::min<uint64_t>(text->size() - c3 - 1, 2 * uint64_t(b->size));
  memory::write(uint32_t(b->addr), text->substr(c3 + 1, digits));
  return true;
}

void _delbnk_t(bank_t* b) {
  {
    memory::chunk_guard_t in(b->chunk);
    // By identity: a namesake part in the same chunk is not ours to free.
    memory::unreq(b->data);
  }
  if (__curbnk == b) __curbnk = nullptr;
  __banks.erase(__banks.find(b->name));
}

void delbnk() {
  if (__curbnk) _delbnk_t(__curbnk);
}

void delbnk(const std::string& name) {
  bank_t* b = find(name);
  if (!b) {
    debug::w_log("Could not delete inexistant bank '" + name + "'.");
    return;
  }
  _delbnk_t(b);
  debug::log("Deleted bank '" + name + "'.");
}

void reset_banks() {
  while (!__banks.empty()) {
    std::string name = __banks.begin()->first;
    delbnk(name);
  }
  __curbnk = nullptr;
}

std::string bank() { return __curbnk ? __curbnk->name : ""; }

void bank(const std::string& name) {
  if (__curbnk && __curbnk->name == name) return;
  bank_t* b = find(name);
  if (!b) {
    debug::w_log("Bank '" + name + "' doesn't exist.");
    return;
  }
  __curbnk = b;
}

void bnksize(uint32_t* w, uint32_t* h, uint32_t* depth) {
  if (w) *w = __curbnk ? __curbnk->w : 0;
  if (h) *h = __curbnk ? __curbnk->h : 0;
  if (depth) *depth = __curbnk ? __curbnk->depth : 0;
}

void _bset(bank_t* b, uint32_t x, uint32_t y, uint32_t value, int32_t index) {
  if (!b || x >= b->w || y >= b->h) return;
  uint8_t* p = *b->data + (uint64_t(x) + uint64_t(y) * b->w) * b->depth;
  if (b->depth == 1) {
    p[0] = uint8_t(value);
  } else if (uint32_t(index) < b->depth) {
    p[index] = uint8_t(value);
  } else if (b->depth == 2) {
    bytes::put_le16(p, uint16_t(value));
  } else {
    bytes::put_le32(p, value);
  }
}

uint32_t _bget(const bank_t* b, uint32_t x, uint32_t y, int32_t index) {
  if (!b || x >= b->w || y >= b->h) return 0;
  const uint8_t* p = *b->data + (uint64_t(x) + uint64_t(y) * b->w) * b->depth;
  if (b->depth == 1) return p[0];
  if (uint32_t(index) < b->depth) return p[index];
  return b->depth == 2 ? bytes::get_le16(p) : bytes::get_le32(p);
}

void bset(uint32_t x, uint32_t y, uint32_t value, int32_t index) { _bset(__curbnk, x, y, value, index); }

void bset(const std::string& name, uint32_t x, uint32_t y, uint32_t value, int32_t index) {
  _bset(find(name), x, y, value, index);
}

uint32_t bget(uint32_t x, uint32_t y, int32_t index) { return _bget(__curbnk, x, y, index); }

uint32_t bget(const std::string& name, uint32_t x, uint32_t y, int32_t index) {
  return _bget(find(name), x, y, index);
}

std::string _expbnk(const bank_t* b) {
  std::string hex;
  {
    memory::chunk_guard_t in(b->chunk);
    hex = memory::read(uint32_t(b->addr), b->size);
  }
  return std::to_string(b->w) + ":" + std::to_string(b->h) + ":" + std::to_string(b->depth) + ":" + hex;
}

std::string expbnk() {
  if (!__curbnk) {
    debug::w_log("Tried to export inexistant bank.");
    return "";
  }
  return _expbnk(__curbnk);
}

std::string expbnk(const std::string& name) {
  bank_t* b = find(name);
  if (!b) {
    debug::w_log("Tried to export inexistant bank '" + name + "'.");
    return "";
  }
  return _expbnk(b);
}

}  // namespace pimlo::bank
