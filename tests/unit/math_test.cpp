// Engine math to the last bit, and the random generator against draws
// computed by an independent reference with the engine's seeding constants.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "pimlo/base/math.h"
#include "pimlo/base/time.h"
#include "pimlo/base/math_testing.h"
#include "pimlo/base/time_testing.h"
#include "testutil.h"

namespace pm = pimlo::math;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Exact doubles: the polynomial is not the true cosine, and the arguments are
// taken in single precision, so cos(2.1) differs from cos(0.1).
TEST(MathTest, TrigTable) {
  struct row_t {
    const char* name;
    double (*fn)(double);
    double a, expected;
  };
  const row_t rows[] = {
      {"cos", pm::cos, 0, 1},
      {"cos", pm::cos, 0.25, 0},
      {"cos", pm::cos, 0.5, -1},
      {"cos", pm::cos, 0.1, 0.8090254391395002},
      {"cos", pm::cos, -0.1, 0.8090254391395002},
      {"cos", pm::cos, 2.1, 0.8090257693319526},
      {"cos", pm::cos, 1.0 / 3, -0.5000039454679088},
      {"cos", pm::cos, 0.125, 0.7071146452004362},
      {"cos", pm::cos, 1e9, 1},
      {"cos", pm::cos, 16777215.25, 1},
      {"cos", pm::cos, 16777215.75, 1},  // 2^24 once in single precision
      {"cos", pm::cos, nan, 1},
      {"cos", pm::cos, -inf, 1},
      {"sin", pm::sin, 0.25, 1},
      {"sin", pm::sin, 0.75, -1},
      {"sin", pm::sin, 0.1, 0.5877908904009592},
      {"sin", pm::sin, -0.1, -0.5877908904009592},
      {"twv", pm::twv, 0, 1},
      {"twv", pm::twv, 0.25, 0},
      {"twv", pm::twv, 0.5, -1},
      {"twv", pm::twv, -0.25, 0},
      {"twv", pm::twv, 0.1, 0.6000000000000001},
      {"twv", pm::twv, -1.3, -0.20000000000000018},
  };
  for (const row_t& r : rows) EXPECT_EQ(r.fn(r.a), r.expected) << r.name << "(" << r.a << ")";
  EXPECT_EQ(pm::__cosf7(0.1), 0.8090254391395002);
}

TEST(MathTest, AnglesDistancesInterpolation) {
  // atan2 takes x first, and its factor is a hair below 1/(2 pi).
  EXPECT_EQ(pm::atan2(1, 0), 0.0);
  EXPECT_EQ(pm::atan2(0, 1), 0.2499999999999835);
  EXPECT_EQ(pm::atan2(-1, 0), 0.499999999999967);
  EXPECT_EQ(pm::atan2(0, -1), -0.2499999999999835);
  EXPECT_EQ(pm::warp(0.9, 0.1, 1), 0.19999999999999996);
  EXPECT_EQ(pm::warp(0.1, 0.9, 1), -0.19999999999999996);
  EXPECT_EQ(pm::warp(350, 10, 360), 20.0);
  EXPECT_EQ(pm::warp(10, 350, 360), -20.0);
  EXPECT_EQ(pm::dist(1, 2, 4, 6), 5.0);
  EXPECT_EQ(pm::dist(-3, 4), 5.0);
  EXPECT_EQ(pm::sqrdist(1, 2, 4, 6), 25.0);
  EXPECT_EQ(pm::sqrdist(-3, 4), 25.0);
  EXPECT_EQ(pm::lerp(2, 4, 0.25), 2.5);
  EXPECT_EQ(pm::lerp(0, 10, 1.5), 15.0);  // not clamped
  EXPECT_EQ(pm::sqr(-3), 9.0);
  EXPECT_EQ(pm::cub(-3), -27.0);
}

TEST(MathTest, RoundingTable) {
  const double big = 4503599627370495.5;  // 2^52 - 0.5, the last double with a fraction
  struct row_t {
    double a, flr, ceil, round;
  };
  const row_t rows[] = {
      {0.5, 0, 1, 1},
      {-0.5, -1, -0, -1},
      {2.5, 2, 3, 3},
      {-2.5, -3, -2, -3},
      {1.5, 1, 2, 2},
      {-1.5, -2, -1, -2},
      {0.49999999999999994, 0, 1, 0},
      {-0.49999999999999994, -1, 0, -0.0},
      {-0.0, 0, 0, -0.0},
      {7, 7, 7, 7},
      {big, 4503599627370495.0, 4503599627370496.0, 4503599627370496.0},
      {-big, -4503599627370496.0, -4503599627370495.0, -4503599627370496.0},
      {4503599627370497.0, 4503599627370497.0, 4503599627370497.0, 4503599627370497.0},
      {1e300, 1e300, 1e300, 1e300},
      {inf, inf, inf, inf},
      {-inf, -inf, -inf, -inf},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(testing::Message() << "a " << r.a);
    EXPECT_EQ(pm::flr(r.a), r.flr);
    EXPECT_EQ(pm::ceil(r.a), r.ceil);
    EXPECT_EQ(pm::round(r.a), r.round);
    EXPECT_EQ(std::signbit(pm::round(r.a)), std::signbit(r.round));
  }
  EXPECT_TRUE(std::isnan(pm::flr(nan)));
  EXPECT_TRUE(std::isnan(pm::ceil(nan)));
  EXPECT_TRUE(std::isnan(pm::round(nan)));
}

// Doubles the engine does not control become integers without undefined
// behaviour: truncated toward zero inside the range, saturated outside it.
TEST(MathTest, DoublesToIntegers) {
  struct row_t {
    double d;
    int32_t t32;
    int64_t t64;
    bool coord;  // a coordinate
  } rows[] = {
      {2.9, 2, 2, true},
      {-2.9, -2, -2, true},
      {2147483647.5, INT32_MAX, 2147483647, true},
      {-2147483648.5, INT32_MIN, -2147483648LL, true},
      {3e9, INT32_MAX, 3000000000LL, true},
      {-3e9, INT32_MIN, -3000000000LL, true},
      {1e15, INT32_MAX, 1000000000000000LL, false},
      {1e19, INT32_MAX, 9000000000000000000LL, false},
      {-1e19, INT32_MIN, -9000000000000000000LL, false},
      {inf, INT32_MAX, 9000000000000000000LL, false},
      {-inf, INT32_MIN, -9000000000000000000LL, false},
      {nan, 0, 0, false},
  };
  for (const row_t& r : rows) {
    EXPECT_EQ(pm::trunc32(r.d), r.t32) << r.d;
    EXPECT_EQ(pm::trunc64(r.d), r.t64) << r.d;
    int64_t c = -7;
    EXPECT_EQ(pm::to_coord(r.d, &c), r.coord) << r.d;
    if (r.coord) {
      EXPECT_EQ(c, r.t64) << r.d;
    }
  }
  EXPECT_EQ(pm::trunc_wide(nan), INT64_MIN / 2);
  EXPECT_EQ(pm::trunc_wide(1e19), INT64_MAX / 2);
  EXPECT_EQ(pm::clamp32(int64_t(1) << 40), INT32_MAX);
  EXPECT_EQ(pm::clamp32(-(int64_t(1) << 40)), INT32_MIN);
  EXPECT_EQ(pm::clamp32(-5), -5);
}

TEST(MathTest, SignsAbsAndMod) {
  EXPECT_EQ(pm::sgn(0.0), 1.0);
  EXPECT_EQ(pm::sgn(-0.0), -1.0);
  EXPECT_EQ(pm::sgn(-inf), -1.0);
  EXPECT_EQ(pm::sgn(int32_t{0}), 1.0);
  EXPECT_EQ(pm::sgn(int32_t{-5}), -1.0);
  EXPECT_EQ(pm::abs(int32_t{-5}), 5);
  EXPECT_EQ(pm::abs(int32_t{INT32_MIN}), INT32_MIN);
  EXPECT_EQ(pm::abs(-2.5), 2.5);
  EXPECT_FALSE(std::signbit(pm::abs(-0.0)));
  EXPECT_FALSE(std::signbit(pm::abs(-nan)));
  EXPECT_EQ(pm::mod(-0.5, 1), 0.5);
  EXPECT_EQ(pm::mod(-5.5, 2), 0.5);
  EXPECT_EQ(pm::mod(5.5, -2), 1.5);
  EXPECT_EQ(pm::mod(7, 3), 1.0);
  // a + |b| rounds to |b| itself for a tiny negative a: kept inside [0, |b|).
  EXPECT_EQ(pm::mod(-1e-20, 1), 0.0);
  EXPECT_EQ(pm::mod(-1e-20, -4), 0.0);
}

using draws_t = std::vector<uint32_t>;

draws_t draws(int n) {
  draws_t out;
  for (int i = 0; i < n; i++) out.push_back(pm::rnd());
  return out;
}

void set_state(uint32_t x, uint32_t y, uint32_t z, uint32_t w, uint32_t v) {
  pm::__rng = {x, y, z, w, v};
}

// Package files depend on this sequence: it must never change.
TEST(MathTest, GeneratorGoldenSequence) {
  struct row_t {
    uint32_t seed;
    draws_t expected;
  };
  const row_t rows[] = {
      {0, {0xac4234b9, 0x1c74b8cb, 0x7a3a3094, 0xc80b65d3, 0x414c5e8e, 0x928d5150}},
      {1, {0x4cb29c8e, 0x61811720, 0xbac4556b, 0x48ced374, 0x9608439b, 0x173f5cf0}},
      {12345, {0xd2748242, 0x28748554, 0x532ad364, 0x19195649, 0x64663ee3, 0x079eafc1}},
      {0xdeadbeef, {0x2f312522, 0x196522b8, 0x6809dc7d, 0xa3f6dc0d, 0x93744aba, 0x58f024dc}},
      {0xffffffff, {0xf8b8a57a, 0x4a4fce89, 0x1208ba51, 0x1d274749, 0x8960c811, 0x2642e630}},
  };
  for (const row_t& r : rows) {
    pm::srand(99);
    draws(17);  // whatever came before, a seed alone decides the sequence
    pm::srand(r.seed);
    EXPECT_EQ(draws(6), r.expected) << "seed " << r.seed;
  }
}

TEST(MathTest, RangesFollowTheDraw) {
  const uint32_t first = 0x87e74ce4;  // the first draw after srand(7)
  pm::srand(7);
  EXPECT_EQ(pm::rnd(1), 0.5308731134354308);
  pm::srand(7);
  EXPECT_EQ(pm::rnd(10.5), 5.574167691072023);
  pm::srand(7);
  EXPECT_EQ(pm::irnd(1000u), first % 1000);
  pm::srand(7);
  EXPECT_EQ(pm::irnd(10.5), 5);
  pm::srand(7);
  EXPECT_EQ(pm::irnd(-10.0), -6);

  // The largest draw, 2^32 - 1: x itself is reached, and the floored value
  // saturates to the int32 range instead of overflowing from 2^31 on.
  struct row_t {
    double x;
    double rnd;
    int32_t irnd;
  };
  const row_t top[] = {
      {1, 1, 1},
      {5, 5, 5},
      {-5, -5, -5},
      {2147483648.0, 2147483648.0, INT32_MAX},
      {3e9, 3e9, INT32_MAX},
      {-3e9, -3e9, INT32_MIN},
  };
  for (const row_t& r : top) {
    SCOPED_TRACE(testing::Message() << "x " << r.x);
    set_state(0, 0, 0, 0, 0x3f03f03f);  // next draw: 0xffffffff
    EXPECT_EQ(pm::rnd(r.x), r.rnd);
    set_state(0, 0, 0, 0, 0x3f03f03f);
    EXPECT_EQ(pm::irnd(r.x), r.irnd);
  }
  set_state(0, 0, 0, 0, 0x3f03f03f);
  EXPECT_EQ(pm::irnd(nan), 0);
  // The draw 0 gives 0 whatever the sign of x.
  set_state(0, 0, 5, 0, 0);
  EXPECT_EQ(pm::irnd(-5.0), 0);
}

// Reseeding from the clock with a fixed calendar (UTC 2026-12-31 23:59:59)
// and a fixed engine clock. The year's product wraps as a signed 32-bit
// product, and the XOR takes the draw the state would give next without
// advancing it.
uint32_t __tick_now = 0;
uint32_t fake_tick() { return __tick_now; }
std::time_t fake_calendar(std::time_t* out) {
  if (out) *out = 1798761599;
  return 1798761599;
}

TEST(MathTest, ClockSeed) {
  testutil::scoped_tz_t tz("UTC0");
  auto saved_tick = pimlo::time::__tick;
  auto saved_calendar = pimlo::time::__calendar;
  pimlo::time::__tick = fake_tick;
  pimlo::time::__calendar = fake_calendar;
  pimlo::time::__start_time = 0;

  struct row_t {
    int32_t sri;
    uint32_t tick;
    uint32_t seed;  // the calendar and clock mix XOR the peeked draw 0x2f312522
    draws_t expected;
  };
  const row_t rows[] = {
      {41, 12345, 0x812ab140, {0xeecb0815, 0xc756be6e, 0x2126a429}},
      // T x 1000 puts the mix beyond int32: it counts as INT32_MIN
      {0, 0xffffffff, 0xaf312522, {0x3fa39587, 0xfcdc7493, 0x2683107d}},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(testing::Message() << "sri " << r.sri);
    pm::sri = r.sri;
    __tick_now = r.tick;
    pm::srand(0xdeadbeef);
    pm::srand();
    EXPECT_EQ(pm::sri, r.sri + 1);
    pm::rng_t state = pm::__rng;
    pm::srand(r.seed);
    EXPECT_EQ(std::vector<uint32_t>({state.oldest, state.second, state.third, state.fourth, state.newest}),
              std::vector<uint32_t>({pm::__rng.oldest, pm::__rng.second, pm::__rng.third, pm::__rng.fourth,
                                     pm::__rng.newest}));
    EXPECT_EQ(draws(3), r.expected);
  }

  pimlo::time::__tick = saved_tick;
  pimlo::time::__calendar = saved_calendar;
}

}  // namespace
