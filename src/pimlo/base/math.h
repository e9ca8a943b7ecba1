// Engine math with fixed, platform-independent results: trigonometry in
// turns, rounding helpers, the random generator shared with the package
// scrambler, and the conversions of doubles to integers.
#pragma once
#include <cmath>
#include <cstdint>

namespace pimlo::math {

// The generator's seeding constants are part of the game package format: a
// package is only readable by an engine with the same four values. Never
// change them.
constexpr uint32_t seed_a = 0x9E3779B9u;
constexpr uint32_t seed_b = 0x7F4A7C15u;
constexpr uint32_t seed_c = 0x85EBCA6Bu;
constexpr uint32_t seed_d = 0xC2B2AE35u;
// Maps a 32-bit draw onto [0, 1]: (2^32 + 1) / 2^64.
constexpr double rnd_k = 0x1.00000001p-32;

// The generator's state: the last five words it made, oldest first. A step
// makes a new word from the oldest and the newest and shifts the others
// down; meaningless before the first seeding.
struct rng_t {
  uint32_t oldest, second, third, fourth, newest;
};
extern rng_t __rng;  // the engine's generator, shared by scripts and the package scrambler

double __cosf7(double a);
double cos(double a);
double sin(double a);
double atan2(double x, double y);
double twv(double a);
double warp(double a, double b, double c);
double dist(double x1, double y1, double x2, double y2);
double dist(double dx, double dy);
double sqrdist(double x1, double y1, double x2, double y2);
double sqrdist(double dx, double dy);
double lerp(double a, double b, double t);
double sqr(double a);
double cub(double a);
double pow(double a, double b);
double sqrt(double a);
double flr(double a);
double ceil(double a);
double round(double a);
double abs(double a);
int32_t abs(int32_t a);
double sgn(double a);
double sgn(int32_t a);
double mod(double a, double b);
void srand(uint32_t seed);
void srand();
uint32_t rnd();
double rnd(double x);
uint32_t irnd(uint32_t n);
int32_t irnd(double x);

// ---- Doubles to integers ----
// Converting a double outside the target's range is undefined behaviour, so
// every value the engine does not control is converted through one of these.

// The script API's signed integer: truncated toward zero; outside the signed
// 32-bit range (and NaN) -2147483648.
// Both script rules test the range on the double itself and let the
// conversion truncate: the same results as truncating first and testing the
// integral value (trunc(d) lies in [-2^31, 2^31 - 1] exactly when
// -2^31 - 1 < d < 2^31, and in (-2^63, 2^63) exactly when d does), without a
// rounding step on the path of every script argument.
inline int32_t to_int(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;  // NaN fails too
  return int32_t(d);
}
// The script API's unsigned integer: truncated toward zero to 64 bits, the
// low 32 bits kept (-1 gives 4294967295); outside the 64-bit range (and NaN),
// with no low bits to keep, 0.
inline uint32_t to_uint(double d) {
  if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return 0;
  return uint32_t(uint64_t(int64_t(d)));
}
// Truncated toward zero, clamped to the int32 range first; NaN gives 0.
inline int32_t trunc32(double v) {
  if (!(v == v)) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return int32_t(v);
}
// Truncated toward zero, clamped to +-9e18 first; NaN gives 0.
inline int64_t trunc64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.0e18) return int64_t(9000000000000000000);
  if (v <= -9.0e18) return -int64_t(9000000000000000000);
  return int64_t(v);
}
// A drawing edge that may lie far outside any target: truncated toward zero,
// beyond +-4e18 (and NaN, on the low side) half the int64 range, so that the
// clamping to the clip that follows cannot overflow.
inline int64_t trunc_wide(double d) {
  if (!(d > -4.0e18)) return INT64_MIN / 2;
  if (!(d < 4.0e18)) return INT64_MAX / 2;
  return int64_t(d);
}
// A coordinate truncated toward zero; false for NaN, infinities and values
// far beyond any surface (+-1e15).
inline bool to_coord(double d, int64_t* out) {
  if (!(d > -1.0e15 && d < 1.0e15)) return false;
  *out = int64_t(d);
  return true;
}
// An int64 clamped to the int32 range.
inline int32_t clamp32(int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

// One generator step on the given words, returning the draw. rnd() steps the
// engine's own words; the package scrambler steps a copy held in registers.
inline uint32_t _step(uint32_t& oldest, uint32_t& second, uint32_t& third, uint32_t& fourth, uint32_t& newest) {
  uint32_t t = oldest ^ (oldest >> 7);
  oldest = second;
  second = third;
  third = fourth;
  fourth = newest;
  newest = newest ^ (newest << 6) ^ t ^ (t << 13);
  return newest * (2 * second + 1);
}
inline uint32_t _step(rng_t& s) { return _step(s.oldest, s.second, s.third, s.fourth, s.newest); }

}  // namespace pimlo::math
