// Byte order: 16- and 32-bit values read from and written to byte buffers,
// little-endian (engine memory, bank cells) and big-endian (the game package
// and enc files). The caller checks that the bytes are there.
#pragma once
#include <cstdint>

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

inline uint32_t get_be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void put_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

}  // namespace pimlo::bytes
