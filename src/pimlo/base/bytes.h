// Byte order: 16- and 32-bit values read from and written to byte buffers,
// little-endian (engine memory, bank cells, dat files, zips) and big-endian
// (the game package, enc files, PNG chunks, icons). The caller checks that
// the bytes are there. Also the few byte-text helpers every layer shares: a
// suffix test, the hex digits, a decimal reader with an explicit range and a
// hexadecimal field reader (the font data string's fields).
#pragma once
#include <cstdint>
#include <string>

namespace pimlo::bytes {

// Upper-case hexadecimal digits, for every hex text the engine writes.
constexpr char hex_digits[] = "0123456789ABCDEF";

inline uint16_t get_le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

inline uint32_t get_le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void put_le16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

inline void put_le32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

inline uint16_t get_be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

inline void put_be16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

inline uint32_t get_be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void put_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Appends v as 4 big-endian bytes.
inline void append_be32(std::string& out, uint32_t v) {
  uint8_t b[4];
  put_be32(b, v);
  out.append(reinterpret_cast<const char*>(b), 4);
}

// Whether s ends with tail, byte for byte (case counts).
inline bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A decimal number as the C library reads one: blanks, an optional sign, then
// digits up to the first other byte, which `end` receives. False without
// digits or outside [lo, hi] (so a number too long for any type is refused,
// never wrapped).
inline bool parse_dec(const std::string& text, int64_t lo, int64_t hi, int64_t* out, size_t* end = nullptr) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  size_t first = i;
  // From 2^59 on the number is out of every range this engine asks for (and
  // one more digit still fits 63 bits).
  uint64_t v = 0;
  bool over = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (v >= (uint64_t(1) << 59)) over = true;
    if (!over) v = v * 10 + uint64_t(text[i] - '0');
  }
  if (i == first || over) return false;
  int64_t n = negative ? -int64_t(v) : int64_t(v);
  if (n < lo || n > hi) return false;
  *out = n;
  if (end) *end = i;
  return true;
}

// A hexadecimal field, the whole of text[from, to): digits only, either case,
// no blank or sign. False when it is empty, holds any other byte or exceeds
// 0x7FFFFFFF (the signed 32-bit range).
inline bool parse_hex(const std::string& text, size_t from, size_t to, int64_t* out) {
  if (from >= to || to > text.size()) return false;
  int64_t v = 0;
  for (size_t i = from; i < to; ++i) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return false;
    v = v * 16 + d;
    if (v > 0x7FFFFFFF) return false;
  }
  *out = v;
  return true;
}

}  // namespace pimlo::bytes
