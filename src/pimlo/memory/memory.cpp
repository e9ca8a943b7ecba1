// Memory chunks and their parts: the chunk table; making, selecting, resizing
// and deleting chunks; reserving parts at an address or the first fit (owners
// through reqpart, with their failure report) and the queries on them; byte
// access and hex text on the current chunk (the hottest readers are inline in
// memory.h). Globals: the chunk table, the shut-down flag and the draw-state
// fields that hold the current chunk. Called by the engine core, the draw
// states, the owners of parts (surfaces, window screens, fonts, banks), the
// console and the script API.
#include "pimlo/memory/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "pimlo/base/bytes.h"
#include "pimlo/base/debug.h"

namespace pimlo::memory {

std::unordered_map<std::string, std::unique_ptr<chunk_t>> __chunks;  // every chunk by name
bool __shuttingdown = false;  // set by freemem; only then may the engine chunk go
chunk_t* __own_field = nullptr;          // the current chunk while no draw state exists
chunk_t** __current = &__own_field;      // the field that holds the current chunk
std::vector<chunk_t**> __kept;           // the draw states' fields, kept on live chunks

namespace {

const char* const engine_chunk = "_pimlo_";
constexpr uint64_t addr_limit = 0xFFFFFFFFull;  // no part may end past this

std::string hx(uint64_t v) { return debug::hex(int32_t(uint32_t(v)), true, true); }

// Points every handle of the chunk at its part again, after the bytes moved.
void rehandle(chunk_t* c) {
  for (auto& [start, part] : c->parts) *part.handle = c->data + start;
}

// Reallocates the chunk to `room` bytes (at least size) and gives it `size`
// bytes, logging a move; false, with nothing changed, when that fails.
bool reallocate(chunk_t* c, uint32_t size, uint64_t room) {
  auto* bytes = static_cast<uint8_t*>(std::realloc(c->data, size_t(room)));
  if (!bytes) return false;
  if (bytes != c->data) {
    debug::log("Relocating chunk '" + c->name + "' for resizing.");
    c->data = bytes;
    rehandle(c);
  }
  c->size = size;
  c->room = room;
  return true;
}

// Growth for a new part. The bytes are allocated half as large again as
// needed, so that parts made one after another move the chunk (and rewrite
// every handle) a few times in all rather than once each; the chunk's size
// is still exactly what the part needs, and its new bytes are not cleared.
bool grow_for_part(chunk_t* c, uint32_t size) {
  if (size <= c->room) {
    c->size = size;
    return true;
  }
  uint64_t room = std::min<uint64_t>(std::max<uint64_t>(size, c->room + c->room / 2), addr_limit);
  if (room > size && reallocate(c, size, room)) return true;
  if (reallocate(c, size, size)) return true;
  debug::r_log("Failed to resize '" + c->name + "' to " + std::to_string(size) + " bytes.");
  return false;
}

// Bytes a part stands for in the first fit: one at least, since a start
// cannot be shared even by a part without bytes.
uint64_t fit_size(uint32_t size) { return size ? size : 1; }

// A part placed or removed below the shortcut's key, other than by the first
// fit itself, may open or close any gap there: the shortcut starts over.
void forget_fit(chunk_t* c, uint64_t start) {
  if (start < c->fit_key) c->fit_key = c->fit_end = c->fit_gap = 0;
}

// Places the part exactly at addr (see reqchk), leaving the shortcut alone.
uint8_t** place(chunk_t* c, uint32_t addr, uint32_t size, const std::string& name, bool grow) {
  if (c->parts.count(addr)) return nullptr;
  uint64_t end = uint64_t(addr) + size;
  if (end > c->size) {
    // A part ending past the 32-bit range could never be addressed: refused
    // as a chunk that cannot hold it, whether growth is allowed or not.
    if (!grow || end > addr_limit) {
      debug::r_log("Chunk '" + c->name + "' is not big enough (" + hx(c->size) + " bytes) to occupy " + hx(size) +
                   " bytes at " + hx(addr) + ".");
      return nullptr;
    }
    // The name is read again after the resize: a failed resize ends a script
    // call, and no copy of anything must be needed past it.
    if (!grow_for_part(c, uint32_t(end))) {
      debug::r_log("Could not resize '" + c->name + "' chunk to " + hx(end) + " bytes to fit new req '" + name + "'.");
      return nullptr;
    }
    debug::log("Resized '" + c->name + "' to " + hx(end) + " bytes to fit new '" + name + "' req.");
  }
  part_t& p = c->parts[addr];
  p.name = name;
  p.handle = std::make_unique<uint8_t*>(c->data + addr);
  p.start = addr;
  p.size = size;
  c->starts[p.handle.get()] = addr;
  debug::log("Correctly requested '" + name + "' " + hx(size) + " bytes at " + hx(addr) + " in chunk '" + c->name + "'.");
  return p.handle.get();
}

// Removes a part, keeping the shortcut true.
void erase_part(chunk_t* c, parts_t::iterator it) {
  forget_fit(c, it->first);
  c->starts.erase(it->second.handle.get());
  c->parts.erase(it);
}

}  // namespace

chunk_t::~chunk_t() { std::free(data); }

bool newchk(uint32_t size, const std::string& name) {
  if (__chunks.count(name)) {
    debug::r_log("There already exists a memory chunk with the name '" + name + "'.");
    return false;
  }
  // A chunk of 0 bytes is valid; malloc(0) may give null, which is no failure.
  auto* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!bytes) {
    debug::r_log("Could not create memory chunk '" + name + "': memory allocation failed.");
    return false;
  }
  auto c = std::make_unique<chunk_t>();
  c->name = name;
  c->data = bytes;
  c->size = size;
  c->room = size ? size : 1;
  __chunks.emplace(name, std::move(c));
  chunk(name);
  debug::log("Created new memory chunk '" + name + "'.");
  return true;
}

void chunk(const std::string& name) {
  if (name.empty()) return;
  chunk_t* c = _find_chk(name);
  if (!c) {
    debug::w_log("Attempt to use inexistant chunk '" + name + "'.");
    return;
  }
  *__current = c;
}

void _keep_current(chunk_t** field) {
  if (std::find(__kept.begin(), __kept.end(), field) == __kept.end()) __kept.push_back(field);
}

void _use_current(chunk_t** field) { __current = field; }

void delchk(const std::string& name) {
  if (name == engine_chunk && !__shuttingdown) {
    debug::r_log("The '" + name + "' chunk may only be freed internally, from shutting down.");
    return;
  }
  auto it = __chunks.find(name);
  if (it == __chunks.end()) {
    debug::r_log("Could not delete inexistant chunk '" + name + "'.");
    return;
  }
  // Every part belongs to a live surface, font or bank, which reads through
  // its handle: freeing the cell under it would leave it reading freed memory.
  if (!__shuttingdown && !it->second->parts.empty()) {
    debug::r_log("Could not delete chunk '" + name + "': its part '" + it->second->parts.begin()->second.name +
                 "' is still in use.");
    return;
  }
  std::unique_ptr<chunk_t> gone = std::move(it->second);
  __chunks.erase(it);
  chunk_t* next = __chunks.empty() ? nullptr : __chunks.begin()->second.get();
  state::replace_chk(gone.get(), next);
  std::string logged = gone->name;
  gone.reset();  // bytes, parts and their handle cells
  debug::log("Deleted memory chunk '" + logged + "'.");
}

void freemem() {
  __shuttingdown = true;
  while (!__chunks.empty()) {
    std::string name = __chunks.begin()->first;
    delchk(name);
  }
}

bool modchk(uint32_t size) {
  chunk_t* c = *__current;
  if (size == 0) {
    debug::r_log("Failed to resize '" + c->name + "' to 0 bytes.");
    return false;
  }
  // A part cut off by a shrink would let its owner write past the chunk.
  if (!__shuttingdown) {
    for (auto& [start, part] : c->parts) {
      if (uint64_t(start) + part.size > size) {
        debug::r_log("Could not resize '" + c->name + "' to " + std::to_string(size) + " bytes: its part '" +
                     part.name + "' would be cut off.");
        return false;
      }
    }
  }
  if (!reallocate(c, size, size)) {
    debug::r_log("Failed to resize '" + c->name + "' to " + std::to_string(size) + " bytes.");
    return false;
  }
  return true;
}

uint8_t** reqchk(uint32_t addr, uint32_t size, const std::string& name, bool grow) {
  chunk_t* c = *__current;
  uint8_t** handle = place(c, addr, size, name, grow);
  if (handle) forget_fit(c, addr);
  return handle;
}

uint8_t** reqchk(uint32_t size, const std::string& name, uint32_t* out_addr, bool grow) {
  chunk_t* c = *__current;
  // The walk goes in start order, the candidate passing the furthest end so
  // far, up to the first part that leaves room before it; it starts at the
  // shortcut's key when no gap below that can be wide enough.
  const uint64_t need = fit_size(size);
  auto it = c->parts.begin();
  uint64_t cand = 0, widest = 0;  // widest: the widest gap walked past
  if (need > c->fit_gap) {
    it = c->fit_key > addr_limit ? c->parts.end() : c->parts.lower_bound(uint32_t(c->fit_key));
    cand = c->fit_end;
    widest = c->fit_gap;
  }
  for (; it != c->parts.end(); ++it) {
    uint64_t start = it->first;
    if (start >= cand + need) break;
    if (start > cand) widest = std::max(widest, start - cand);
    cand = std::max(cand, start + fit_size(it->second.size));
  }
  if (out_addr) *out_addr = uint32_t(cand > addr_limit ? addr_limit : cand);
  if (cand + size > addr_limit) {
    debug::r_log("Chunk '" + c->name + "' is not big enough (" + hx(c->size) + " bytes) to occupy " + hx(size) +
                 " bytes at " + hx(cand) + ".");
    return nullptr;
  }
  uint8_t** handle = place(c, uint32_t(cand), size, name, grow);
  if (!handle) return nullptr;
  // Every part before the one the walk stopped at (and the new one) now
  // lies below the key; the new part ends furthest of them.
  if (cand < c->fit_key) {
    c->fit_end = std::max(c->fit_end, cand + need);
  } else {
    c->fit_key = it == c->parts.end() ? cand + 1 : uint64_t(it->first);
    c->fit_end = cand + need;
    c->fit_gap = widest;
  }
  return handle;
}

uint8_t** reqpart(const char* kind, const std::string& name, const char* suffix, uint64_t size, int32_t& addr) {
  uint8_t** handle = nullptr;
  if (size <= addr_limit) {
    if (addr < 0) {
      uint32_t at = 0;
      handle = reqchk(uint32_t(size), name + suffix, &at, true);
      addr = int32_t(at);
    } else {
      handle = reqchk(uint32_t(addr), uint32_t(size), name + suffix, true);
    }
  }
  if (!handle) {
    // Byte 0 of the engine chunk is the placeholder pixel's: a request
    // there is told why it can never succeed.
    const chunk_t* c = *__current;
    std::string why = "memory req failed";
    if (addr == 0 && c && c->name == engine_chunk && c->parts.count(0))
      why = "address 0 of the '" + c->name + "' chunk is reserved";
    debug::r_log("Could not create " + std::string(kind) + " '" + name + "': " + why + ".");
  }
  return handle;
}

void unreq(const std::string& name) {
  chunk_t* c = *__current;
  for (auto it = c->parts.begin(); it != c->parts.end(); ++it) {
    if (it->second.name == name) {
      erase_part(c, it);
      return;
    }
  }
}

void unreq(uint8_t** handle) {
  if (!handle) return;
  chunk_t* c = *__current;
  // A handle already released, or of another chunk, finds nothing here.
  auto at = c->starts.find(handle);
  if (at != c->starts.end()) erase_part(c, c->parts.find(at->second));
}

std::string chkinfo(int32_t* size, int32_t* used, int32_t* free) {
  const chunk_t* c = *__current;
  if (!c) {
    if (size) *size = 0;
    if (used) *used = 0;
    if (free) *free = 0;
    return "";
  }
  uint32_t u = 0;
  if (!c->parts.empty()) {
    const part_t& last = c->parts.rbegin()->second;
    u = last.start + last.size;  // part ends never pass 32 bits
  }
  if (size) *size = int32_t(c->size);
  if (used) *used = int32_t(u);
  if (free) *free = int32_t(c->size - u);
  return c->name;
}

uint8_t* chkptr(uint32_t addr) { return (*__current)->data + addr; }

uint8_t** chkptr(const std::string& name) {
  for (auto& [start, part] : (*__current)->parts)
    if (part.name == name) return part.handle.get();
  return nullptr;
}

uint8_t** chkstrt() { return &(*__current)->data; }

void lsreqs(std::vector<std::string>& names, std::vector<int32_t>& starts, std::vector<int32_t>& sizes) {
  const parts_t& parts = (*__current)->parts;
  names.resize(parts.size());
  starts.resize(parts.size());
  sizes.resize(parts.size());
  size_t i = 0;
  for (auto& [start, part] : parts) {
    names[i] = part.name;
    starts[i] = int32_t(start);
    sizes[i] = int32_t(part.size);
    ++i;
  }
}

void transfer(uint32_t dst, const std::string& chunk, uint32_t src, uint32_t len) {
  const chunk_t* from = _find_chk(chunk);
  if (!from) return;
  chunk_t* to = *__current;
  uint64_t n;
  if (from == to) {
    uint32_t m = dst > src ? dst : src;
    if (m > to->size) return;
    n = std::min<uint64_t>(len, to->size - m);
  } else {
    if (src > from->size || dst > to->size) return;
    n = std::min<uint64_t>({len, uint64_t(to->size) - dst, uint64_t(from->size) - src});
  }
  if (n) std::memmove(to->data + dst, from->data + src, size_t(n));
}

// Byte access. Each range is clipped at the chunk's end; nothing here grows a
// chunk or reports anything.

void memcpy(uint32_t dst, uint32_t src, uint32_t len) {
  chunk_t* c = *__current;
  uint32_t m = dst > src ? dst : src;
  if (m > c->size) return;
  uint32_t n = std::min(len, c->size - m);
  if (n) std::memmove(c->data + dst, c->data + src, n);
}

void memset(uint32_t addr, uint32_t len, uint8_t value) {
  chunk_t* c = *__current;
  if (addr > c->size) return;
  uint32_t n = std::min(len, c->size - addr);
  if (n) std::memset(c->data + addr, value, n);
}

void memsbs(uint32_t addr, uint32_t len, uint8_t from, uint8_t to) {
  chunk_t* c = *__current;
  if (addr > c->size) return;
  uint8_t* p = c->data + addr;
  uint8_t* end = p + std::min(len, c->size - addr);
  for (; p < end; ++p)
    if (*p == from) *p = to;
}

void memsbs(uint32_t addr, uint32_t len, const uint8_t* from, const uint8_t* to, uint32_t n) {
  chunk_t* c = *__current;
  if (!from || !to || n == 0 || addr > c->size) return;
  // One table of all 256 bytes, the first match of each kept, so every byte
  // is looked up once and replaced at most once.
  uint8_t map[256];
  bool set[256] = {};
  for (int i = 0; i < 256; ++i) map[i] = uint8_t(i);
  for (uint32_t i = 0; i < n; ++i) {
    if (set[from[i]]) continue;
    set[from[i]] = true;
    map[from[i]] = to[i];
  }
  uint8_t* p = c->data + addr;
  uint8_t* end = p + std::min(len, c->size - addr);
  for (; p < end; ++p) *p = map[*p];
}

void wipe(uint8_t value) {
  chunk_t* c = *__current;
  if (c->size) std::memset(c->data, value, c->size);
}

void write(uint32_t addr, const std::string& hex, bool nibbles) {
  chunk_t* c = *__current;
  if (addr >= c->size) return;
  uint64_t room = c->size - addr;
  uint8_t* p = c->data + addr;
  const auto* t = reinterpret_cast<const unsigned char*>(hex.data());
  if (nibbles) {
    size_t n = size_t(std::min<uint64_t>(hex.size(), room));
    for (size_t i = 0; i < n; ++i) p[i] = digit(t[i]);
  } else {
    size_t n = size_t(std::min<uint64_t>(hex.size(), 2 * room)) / 2;
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t(digit(t[2 * i]) << 4 | digit(t[2 * i + 1]));
  }
}

std::string read(uint32_t addr, uint32_t len, bool nibbles) {
  const chunk_t* c = *__current;
  if (addr >= c->size || len == 0) return "";
  size_t n = std::min(len, c->size - addr);
  const uint8_t* p = c->data + addr;
  std::string out(nibbles ? n : 2 * n, '\0');
  if (nibbles) {
    for (size_t i = 0; i < n; ++i) out[i] = bytes::hex_digits[p[i] & 15];
  } else {
    for (size_t i = 0; i < n; ++i) {
      out[2 * i] = bytes::hex_digits[p[i] >> 4];
      out[2 * i + 1] = bytes::hex_digits[p[i] & 15];
    }
  }
  return out;
}

// Both ways by record, not through `chunk`: a chunk named "" can become
// current (when a deletion repairs the states) and hold parts, but `chunk`
// never selects it by its name.
chunk_guard_t::chunk_guard_t(const std::string& name) : prev(*__current) {
  if (chunk_t* c = _find_chk(name))
    *__current = c;
  else
    debug::w_log("Attempt to use inexistant chunk '" + name + "'.");
}

chunk_guard_t::~chunk_guard_t() { *__current = prev; }

chunk_t* _find_chk(const std::string& name) {
  auto it = __chunks.find(name);
  return it == __chunks.end() ? nullptr : it->second.get();
}

void _clear_all() {
  for (auto& [name, c] : __chunks) state::replace_chk(c.get(), nullptr);
  __chunks.clear();
  __shuttingdown = false;
  __own_field = nullptr;
  __current = &__own_field;
  __kept.clear();
}

}  // namespace pimlo::memory

namespace pimlo::state {

// The draw states' repair for a deleted chunk. It lives with memory, which
// holds the records' chunk fields (see memory.h); the other repairs live
// with the draw states (gfx/state).
void replace_chk(memory::chunk_t* old_chunk, memory::chunk_t* new_chunk) {
  if (memory::__own_field == old_chunk) memory::__own_field = new_chunk;
  for (memory::chunk_t** field : memory::__kept)
    if (*field == old_chunk) *field = new_chunk;
}

}  // namespace pimlo::state
