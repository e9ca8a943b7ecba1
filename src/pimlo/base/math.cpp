// Engine math with results fixed to the last bit on every platform: the
// polynomial cosine in turns, rounding helpers and the five-word random
// generator. The package scrambler seeds and draws from the same generator,
// so its steps and seeding constants are part of the package format.
// Main thread only. Build without FMA contraction and without fast math.
#include "pimlo/base/math.h"
#include "pimlo/base/math_testing.h"

#include <climits>
#include <cmath>

#include "pimlo/base/time.h"

namespace pimlo::math {

rng_t __rng;  // generator state; meaningless before the first seeding
int32_t sri = 0;         // clock reseeds so far, mixed into the next one

namespace {

constexpr double two52 = 4503599627370496.0;

// Signed 32-bit product that wraps like the hardware's, without the undefined
// signed overflow.
inline double wrapmul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace

// The angle is taken in single precision, so beyond 2^24 turns it has no
// fractional part left and the result is 1. The test on the double first keeps
// the conversion to float in range.
double __cosf7(double a) {
  double m = std::fabs(a);
  if (!(m < 16777216.0)) return 1.0;
  float f = static_cast<float>(m);
  if (f >= 16777216.0f) return 1.0;
  double frac = static_cast<double>(f) - std::trunc(static_cast<double>(f));
  double c = std::fabs(static_cast<double>(static_cast<float>(4 * frac - 2))) - 1;
  double c2 = c * c;
  double c3 = c * c2;
  double c5 = c2 * c3;
  constexpr double k1 = 1.5707963267948966, k3 = 0.6458141179187321;
  constexpr double k5 = 0.07923925545277477, k7 = 0.004221464328939106;
  return (k1 * c - (k7 * c2) * c5) + (k5 * c5 - k3 * c3);
}

double cos(double a) { return std::fmin(std::fmax(__cosf7(a), -1.0), 1.0); }
double sin(double a) { return std::fmin(std::fmax(__cosf7(a - 0.25), -1.0), 1.0); }

// The first argument is the x component. The factor is the engine's own
// rounding of 1/(2 pi), so the axes come out a hair short of 0.25 and 0.5.
double atan2(double x, double y) { return std::atan2(y, x) * 0.15915494309188485; }

double twv(double a) {
  double f = std::fmod(a, 1.0);
  if (f < 0) f += 1;
  return std::fabs(f - 0.5) * 4 - 1;
}

double warp(double a, double b, double c) {
  double h = 0.5 * c;
  double f = std::fmod((b - a) + h, c);
  if (f < 0) f += std::fabs(c);
  return f - h;
}

double dist(double x1, double y1, double x2, double y2) { return std::sqrt(sqrdist(x1, y1, x2, y2)); }
double dist(double dx, double dy) { return std::sqrt(sqrdist(dx, dy)); }
double sqrdist(double x1, double y1, double x2, double y2) {
  double dx = x1 - x2, dy = y1 - y2;
  return dx * dx + dy * dy;
}
double sqrdist(double dx, double dy) { return dx * dx + dy * dy; }
double lerp(double a, double b, double t) { return (1 - t) * a + t * b; }
double sqr(double a) { return a * a; }
double cub(double a) { return a * a * a; }
double pow(double a, double b) { return std::pow(a, b); }
double sqrt(double a) { return std::sqrt(a); }

// The rounding helpers truncate through a 64-bit integer; from 2^52 on every
// double is whole already, and infinities and NaN come back unchanged.
double flr(double a) {
  if (!(std::fabs(a) < two52)) return a;
  double t = static_cast<double>(static_cast<int64_t>(a));
  return t > a ? t - 1 : t;
}

double ceil(double a) {
  if (!(std::fabs(a) < two52)) return a;
  double t = static_cast<double>(static_cast<int64_t>(a));
  return a > t ? t + 1 : t;
}

// Halves go away from zero; the largest double below 0.5 is added rather than
// 0.5 itself, so that 0.49999999999999994 still rounds to 0.
double round(double a) {
  if (!(std::fabs(a) < two52)) return a;
  double t = static_cast<double>(static_cast<int64_t>(std::fabs(a) + 0.49999999999999994));
  return std::copysign(t, a);
}

double abs(double a) { return std::fabs(a); }
int32_t abs(int32_t a) { return a < 0 && a != INT32_MIN ? -a : a; }
double sgn(double a) { return std::copysign(1.0, a); }
double sgn(int32_t a) { return a < 0 ? -1 : 1; }

// A tiny negative a would give a + |b| == |b| after rounding; that is the
// next turn's 0, kept inside [0, |b|).
double mod(double a, double b) {
  double r = std::fmod(a, b);
  if (r < 0) {
    r += std::fabs(b);
    if (r == std::fabs(b)) r = 0;
  }
  return r;
}

void srand(uint32_t seed) {
  __rng.oldest = seed;
  __rng.second = (seed >> 1) + seed_a;
  __rng.third = (seed >> 3) + seed_b;
  __rng.newest = (seed >> 7) + seed_c;
  __rng.fourth = (seed >> 5) + seed_d;
}

// Mixes the calendar, the engine clock, the reseed count and the draw the
// current state would give next (peeked, not taken), so a sequence drawn by
// the package scrambler leaves no trace in what scripts see.
void srand() {
  int32_t sec = 0, min = 0, hour = 0, mday = 0, mon = 0, year = 0;
  time::ltime(&sec, &min, &hour, &mday, &mon, &year, nullptr);
  sri = static_cast<int32_t>(static_cast<uint32_t>(sri) + 1);
  double t = time::t();
  double o = (wrapmul(hour, 3600) + wrapmul(mday, 86400)) +
             (static_cast<double>(static_cast<uint32_t>(sri)) + wrapmul(min, 60)) +
             ((wrapmul(mon, 2592000) + wrapmul(year, 31104000)) + (sec + t * 1000));
  rng_t peek = __rng;
  srand(static_cast<uint32_t>(to_int(o)) ^ _step(peek));
}

uint32_t rnd() { return _step(__rng); }

double rnd(double x) { return rnd() * (x * rnd_k); }

uint32_t irnd(uint32_t n) { return rnd() % n; }

// Saturates to the int32 range: for |x| >= 2^31 the floored value does not
// fit, and NaN gives 0.
int32_t irnd(double x) {
  return trunc32(flr(rnd() * (x * rnd_k)));
}

}  // namespace pimlo::math
