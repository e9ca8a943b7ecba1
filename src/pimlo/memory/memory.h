// Memory chunks, their named parts, and byte access by address into the
// current chunk of the current drawing state.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pimlo/base/bytes.h"

namespace pimlo::memory {

// One named request inside a chunk. The handle is a cell of its own that
// always holds the address of the part's first byte: owners read their bytes
// through it, so they keep working when the chunk moves.
struct part_t {
  std::string name;
  std::unique_ptr<uint8_t*> handle;
  uint32_t start = 0;
  uint32_t size = 0;
};

// Parts keyed and ordered by start (unsigned); no two share a start.
using parts_t = std::map<uint32_t, part_t>;

// One resizable block of bytes. Records never move once made (`chkstrt`
// hands out the address of `data`).
struct chunk_t {
  std::string name;
  uint8_t* data = nullptr;  // malloc'd, never cleared; may move on resize
  uint32_t size = 0;
  uint64_t room = 0;        // bytes allocated at data, size or more
  parts_t parts;
  std::unordered_map<uint8_t**, uint32_t> starts;  // each part's start by its handle
  // First-fit shortcut, so that parts made one after another do not each
  // walk all earlier ones: the parts starting below fit_key end (a part
  // without bytes counted as one) at most at fit_end, exactly, and no gap
  // before any of them is wider than fit_gap. A request wider than fit_gap
  // starts its walk at fit_key. All 0 is always true (nothing is skipped).
  uint64_t fit_key = 0, fit_end = 0, fit_gap = 0;
  ~chunk_t();
};

// Which chunk is current. Each draw-state record keeps a chunk of its own (the
// console switches chunk with its state), but every address is memory's: it
// reads and sets the current chunk through the current record's `chunk`
// field, and keeps every record's field on a live chunk when one is deleted.
// The draw states (gfx/state) hand each record's field down when they take
// it, and say which one is current; before that memory uses a field of its
// own.
extern chunk_t** __current;
// A record's field joins those kept on a live chunk (once per field).
void _keep_current(chunk_t** field);
// That field is now the current one.
void _use_current(chunk_t** field);
inline chunk_t* current() { return *__current; }

// Chunks and parts.
bool newchk(uint32_t size, const std::string& name);
void chunk(const std::string& name);
void delchk(const std::string& name);
void freemem();
bool modchk(uint32_t size);
uint8_t** reqchk(uint32_t addr, uint32_t size, const std::string& name, bool grow);
uint8_t** reqchk(uint32_t size, const std::string& name, uint32_t* out_addr, bool grow);
// The part of an owner (surface, window screen, font, bank): `size` bytes
// named name + suffix in the current chunk, growing it, at addr or, when addr
// is negative, at the first fit, addr then taking the address chosen (also
// when the request fails after it). A failure, a size past 32 bits among
// them, ends with the report "Could not create <kind> '<name>': " and why:
// "address 0 of the '_pimlo_' chunk is reserved." for byte 0 of the engine
// chunk (the placeholder pixel's), else "memory req failed."; null then.
uint8_t** reqpart(const char* kind, const std::string& name, const char* suffix, uint64_t size, int32_t& addr);
void unreq(const std::string& name);
// Releases exactly the part whose handle this is, in the current chunk: an
// owner frees its own bytes, never a namesake's.
void unreq(uint8_t** handle);
std::string chkinfo(int32_t* size = nullptr, int32_t* used = nullptr, int32_t* free = nullptr);
uint8_t* chkptr(uint32_t addr);
uint8_t** chkptr(const std::string& name);
uint8_t** chkstrt();
void lsreqs(std::vector<std::string>& names, std::vector<int32_t>& starts, std::vector<int32_t>& sizes);
void transfer(uint32_t dst, const std::string& chunk, uint32_t src, uint32_t len);

// Makes the named chunk current for the guard's life (an unknown name warns
// as `chunk` does and changes nothing) and the chunk that was current before
// current again at its end, also when a script error unwinds through it.
// Owners use it around releasing or exporting the bytes of their part.
struct chunk_guard_t {
  explicit chunk_guard_t(const std::string& name);
  ~chunk_guard_t();
  chunk_guard_t(const chunk_guard_t&) = delete;
  chunk_guard_t& operator=(const chunk_guard_t&) = delete;
  chunk_t* prev;
};

// The record of a chunk by name, or null; adds nothing to the table.
chunk_t* _find_chk(const std::string& name);
// Back to program start: no chunk at all, not shutting down. For tests only.
void _clear_all();

// Byte access. Every bound is tested in 64 bits, so an address near the top
// of the 32-bit range (a script's -1) never wraps into range.
inline uint8_t peek(uint32_t addr) {
  const chunk_t* c = *__current;
  return addr < c->size ? c->data[addr] : 0;
}
inline uint16_t peek2(uint32_t addr) {
  const chunk_t* c = *__current;
  if (uint64_t(addr) + 2 > c->size) return 0;
  return bytes::get_le16(c->data + addr);
}
inline uint32_t peek4(uint32_t addr) {
  const chunk_t* c = *__current;
  if (uint64_t(addr) + 4 > c->size) return 0;
  return bytes::get_le32(c->data + addr);
}
inline void poke(uint32_t addr, uint8_t value) {
  chunk_t* c = *__current;
  if (addr < c->size) c->data[addr] = value;
}
inline void poke2(uint32_t addr, uint16_t value) {
  chunk_t* c = *__current;
  if (uint64_t(addr) + 2 > c->size) return;
  bytes::put_le16(c->data + addr, value);
}
inline void poke4(uint32_t addr, uint32_t value) {
  chunk_t* c = *__current;
  if (uint64_t(addr) + 4 > c->size) return;
  bytes::put_le32(c->data + addr, value);
}
void memcpy(uint32_t dst, uint32_t src, uint32_t len);
void memset(uint32_t addr, uint32_t len, uint8_t value);
void memsbs(uint32_t addr, uint32_t len, uint8_t from, uint8_t to);
// Each byte equal to one of from[0..n) becomes the to byte of the first match.
void memsbs(uint32_t addr, uint32_t len, const uint8_t* from, const uint8_t* to, uint32_t n);
void wipe(uint8_t value);
void write(uint32_t addr, const std::string& hex, bool nibbles = false);
std::string read(uint32_t addr, uint32_t len, bool nibbles = false);

// Value of a hex digit: every character gives one (no parse, no rejection).
inline uint8_t digit(unsigned char c) { return uint8_t(((c & 15) + (c >> 6)) | ((c >> 3) & 8)); }

}  // namespace pimlo::memory

namespace pimlo::state {
// In every draw-state record (and memory's own field), `chunk` equal to old
// becomes new. Called when a chunk is deleted.
void replace_chk(memory::chunk_t* old_chunk, memory::chunk_t* new_chunk);
}  // namespace pimlo::state
