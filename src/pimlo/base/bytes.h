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

// What the C library's decimal readers see in a text: blanks, an optional
// sign, then digits up to the first other byte. The digits' value is exact up
// to 2^64 - 1; past it `over` is set and the value means nothing.
struct dec_t {
  bool digits = false;    // at least one digit follows the blanks and the sign
  bool negative = false;  // the sign was '-'
  bool over = false;      // the digits' value passes 2^64 - 1
  uint64_t magnitude = 0;
  size_t end = 0;  // just past the last digit; 0 without digits, as the C library's end pointer
};

inline dec_t read_dec(const std::string& text) {
  dec_t d;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  d.negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  size_t first = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    uint64_t digit = uint64_t(text[i] - '0');
    if (d.over || d.magnitude > (UINT64_MAX - digit) / 10)
      d.over = true;
    else
      d.magnitude = d.magnitude * 10 + digit;
  }
  d.digits = i > first;
  d.end = d.digits ? i : 0;
  return d;
}

// A decimal number as the C library's strtoll reads one (see dec_t), within
// [lo, hi]: false without digits, past the signed 64-bit range (refused, never
// wrapped) or outside [lo, hi]. Either way `out` receives what strtoll would
// return (0 without digits, its nearest limit past the range) and `end`, when
// given, where strtoll would stop (0 without digits), so that a caller who
// goes on after a refusal goes on with the C library's value.
inline bool parse_dec(const std::string& text, int64_t lo, int64_t hi, int64_t* out, size_t* end = nullptr) {
  const dec_t d = read_dec(text);
  const uint64_t limit = d.negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  const bool over = d.over || d.magnitude > limit;
  int64_t n;
  if (over)
    n = d.negative ? INT64_MIN : INT64_MAX;
  else if (!d.negative)
    n = int64_t(d.magnitude);
  else
    n = d.magnitude == limit ? INT64_MIN : -int64_t(d.magnitude);
  *out = n;
  if (end) *end = d.end;
  return d.digits && !over && n >= lo && n <= hi;
}

// The same as strtoull reads it, for the whole unsigned 64-bit range. As in
// the C library, a '-' negates the number modulo 2^64 ("-1" reads as
// 2^64 - 1), and past 2^64 - 1 `out` receives 2^64 - 1 whatever the sign.
inline bool parse_dec(const std::string& text, uint64_t lo, uint64_t hi, uint64_t* out, size_t* end = nullptr) {
  const dec_t d = read_dec(text);
  const uint64_t n = d.over ? UINT64_MAX : d.negative ? 0 - d.magnitude : d.magnitude;
  *out = n;
  if (end) *end = d.end;
  return d.digits && !d.over && n >= lo && n <= hi;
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
