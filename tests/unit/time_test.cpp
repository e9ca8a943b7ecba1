// Frame pacing, statistics and the clock against a fake millisecond clock.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "pimlo/base/time.h"
#include "pimlo/base/time_testing.h"
#include "testutil.h"

namespace ptime = pimlo::time;

namespace {

// The fake clock: the tick is `__now`; a delay records what was asked and
// advances the tick by it plus `__oversleep`.
uint32_t __now = 0;
uint32_t __oversleep = 0;
std::vector<uint32_t> __delays;
std::time_t __epoch = 0;

uint32_t fake_tick() { return __now; }
void fake_delay(uint32_t ms) {
  __delays.push_back(ms);
  __now += ms + __oversleep;
}
std::time_t fake_calendar(std::time_t* out) {
  if (out) *out = __epoch;
  return __epoch;
}

class TimeTest : public testing::Test {
 protected:
  void SetUp() override {
    ptime::__tick = fake_tick;
    ptime::__delay = fake_delay;
    ptime::__calendar = fake_calendar;
    __now = 1000;
    __oversleep = 0;
    __delays.clear();
    std::memset(ptime::__real_frame_time_buffer, 0, sizeof ptime::__real_frame_time_buffer);
    std::memset(ptime::__frame_time_buffer, 0, sizeof ptime::__frame_time_buffer);
    ptime::__ft_idx = 0;
    testutil::capture_t capture;
    ptime::init_time();
  }
  void TearDown() override {
    ptime::__tick = saved_tick_;
    ptime::__delay = saved_delay_;
    ptime::__calendar = saved_calendar_;
  }
  ptime::tick_fn_t saved_tick_ = ptime::__tick;
  ptime::delay_fn_t saved_delay_ = ptime::__delay;
  ptime::calendar_fn_t saved_calendar_ = ptime::__calendar;

  // One frame step whose work takes `work` ms.
  void frame(uint32_t work) {
    __now += work;
    ptime::update_time();
  }
};

TEST_F(TimeTest, InitStartsClockAndLogs) {
  __now = 4242;
  testutil::capture_t capture;
  ptime::init_time();
  EXPECT_TRUE(capture.has("  . Time system initialized."));
  EXPECT_EQ(ptime::dt(), 0.033);
  EXPECT_EQ(ptime::__frame_time, 16u);
  EXPECT_EQ(ptime::__last_time, 4242u);  // the first frame measures from here
  EXPECT_EQ(ptime::t(), 0.0);
  frame(5);
  EXPECT_EQ(ptime::dt(), 0.016);
}

TEST_F(TimeTest, UpdateTimeTable) {
  struct row_t {
    uint32_t last, now, frame_time, oversleep;
    std::vector<uint32_t> delays;
    uint32_t new_last, real, paced;
    double dt;
  };
  const row_t rows[] = {
      // shorter than the target: sleeps the rest
      {1000, 1005, 16, 0, {11}, 1016, 5, 16, 0.016},
      // exactly the target or longer: no sleep
      {1000, 1016, 16, 0, {}, 1016, 16, 16, 0.016},
      {1000, 1040, 16, 0, {}, 1040, 40, 40, 0.04},
      // pacing off
      {1000, 1000, 0, 0, {}, 1000, 0, 0, 0.0},
      {1000, 1005, 0, 0, {}, 1005, 5, 5, 0.005},
      // the delay overshoots: the frame is measured to where it really ended
      {1000, 1005, 16, 3, {11}, 1019, 5, 19, 0.019},
      // across the tick's wrap
      {0xFFFFFFF0u, 5, 16, 0, {}, 5, 21, 21, 0.021},
      {0xFFFFFFFAu, 2, 16, 0, {8}, 10, 8, 16, 0.016},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(testing::Message() << "last " << r.last << " now " << r.now << " frame " << r.frame_time);
    __delays.clear();
    __now = r.now;
    __oversleep = r.oversleep;
    ptime::__last_time = r.last;
    ptime::__frame_time = r.frame_time;
    int32_t i = (ptime::__ft_idx + 1) & 63;
    ptime::update_time();
    EXPECT_EQ(__delays, r.delays);
    EXPECT_EQ(ptime::__last_time, r.new_last);
    EXPECT_EQ(ptime::__ft_idx, i);
    EXPECT_EQ(ptime::__real_frame_time_buffer[i], r.real);
    EXPECT_EQ(ptime::__frame_time_buffer[i], r.paced);
    EXPECT_EQ(ptime::dt(), r.dt);
  }
}

// An oversleep is not made up by a shorter next frame, and a long frame is
// not followed by a short one.
TEST_F(TimeTest, LostTimeIsNotMadeUp) {
  __oversleep = 3;
  for (int i = 0; i < 3; i++) frame(5);
  EXPECT_EQ(__delays, (std::vector<uint32_t>{11, 11, 11}));
  EXPECT_EQ(ptime::dt(), 0.019);
  __oversleep = 0;
  __delays.clear();
  frame(40);
  frame(5);
  EXPECT_EQ(__delays, (std::vector<uint32_t>{11}));
  EXPECT_EQ(ptime::dt(), 0.016);
}

TEST_F(TimeTest, FpslimitTable) {
  const uint32_t rows[][2] = {{0, 0},   {1, 1000},    {30, 33},   {59, 16},       {60, 16},
                              {1000, 1}, {1001, 0}, {2000, 0}, {UINT32_MAX, 0}};
  for (const auto& r : rows) {
    ptime::fpslimit(r[0]);
    EXPECT_EQ(ptime::__frame_time, r[1]) << "fps " << r[0];
  }
}

TEST_F(TimeTest, FreezeHidesThePauseSleepDoesNot) {
  ptime::sleep(1);
  frame(5);
  EXPECT_EQ(__delays.front(), 1000u);
  EXPECT_EQ(ptime::dt(), 1.0050000000000001);

  __delays.clear();
  ptime::freeze(1);
  frame(5);
  EXPECT_EQ(__delays, (std::vector<uint32_t>{1000, 11}));
  EXPECT_EQ(ptime::dt(), 0.016);
}

// Durations are truncated to whole milliseconds; nothing waits for zero,
// negative or NaN durations, and huge ones are clamped before the conversion
// (sleep to the delay's unsigned range, freeze to its signed 32-bit count).
TEST_F(TimeTest, SleepAndFreezeDurations) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct row_t {
    double s;
    uint32_t sleep_ms, freeze_ms;
  };
  const row_t rows[] = {
      {1, 1000, 1000},
      {0.0015, 1, 1},
      {0.0009, 0, 0},
      {0, 0, 0},
      {-1, 0, 0},
      {nan, 0, 0},
      {-inf, 0, 0},
      {3e6, 3000000000u, 2147483647u},
      {1e300, UINT32_MAX, 2147483647u},
      {inf, UINT32_MAX, 2147483647u},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(testing::Message() << "seconds " << r.s);
    __delays.clear();
    ptime::__last_time = 500;
    ptime::sleep(r.s);
    EXPECT_EQ(__delays, r.sleep_ms ? std::vector<uint32_t>{r.sleep_ms} : std::vector<uint32_t>{});
    EXPECT_EQ(ptime::__last_time, 500u);
    __delays.clear();
    ptime::freeze(r.s);
    EXPECT_EQ(__delays, r.freeze_ms ? std::vector<uint32_t>{r.freeze_ms} : std::vector<uint32_t>{});
    EXPECT_EQ(ptime::__last_time, 500u + r.freeze_ms);
  }
}

TEST_F(TimeTest, FpsAndAftFromTheRings) {
  EXPECT_EQ(ptime::fps(), 64000.0);
  EXPECT_EQ(ptime::aft(), 0.0);
  for (int i = 0; i < 64; i++) frame(5);
  EXPECT_EQ(ptime::fps(), 62.4390243902439);  // 64000 / (64 * 16 + 1)
  EXPECT_EQ(ptime::aft(), 0.005);
  // Whole milliseconds: a real-ring sum of 1000 averages 15 ms, not 15.625.
  std::memset(ptime::__real_frame_time_buffer, 0, sizeof ptime::__real_frame_time_buffer);
  ptime::__real_frame_time_buffer[3] = 1000;
  EXPECT_EQ(ptime::aft(), 0.015);
}

TEST_F(TimeTest, ResetRestartsClockAndKeepsRings) {
  for (int i = 0; i < 64; i++) frame(5);
  ptime::fpslimit(0);
  frame(5);
  double dt = ptime::dt();
  uint32_t last = ptime::__last_time;
  int32_t idx = ptime::__ft_idx;
  double fps = ptime::fps(), aft = ptime::aft();
  __now += 777;
  ptime::reset_time();
  EXPECT_EQ(ptime::__frame_time, 16u);
  EXPECT_EQ(ptime::t(), 0.0);
  EXPECT_EQ(ptime::dt(), dt);
  EXPECT_EQ(ptime::__last_time, last);
  EXPECT_EQ(ptime::__ft_idx, idx);
  EXPECT_EQ(ptime::fps(), fps);
  EXPECT_EQ(ptime::aft(), aft);
}

// t() is the unsigned tick difference times 0.001 (not divided by 1000, which
// differs in the last bit), also across the tick's wrap.
TEST_F(TimeTest, ClockSecondsAndWrap) {
  __now = 5000;
  ptime::reset_time();
  __now = 6005;
  EXPECT_EQ(ptime::t(), 1.0050000000000001);
  __now = 0xFFFFFF00u;
  ptime::reset_time();
  __now = 0x100;
  EXPECT_EQ(ptime::t(), 0.512);
}

TEST_F(TimeTest, CalendarFields) {
  testutil::scoped_tz_t tz("EST5");
  __epoch = 1798761599;  // 2026-12-31 23:59:59 UTC, a Thursday
  int32_t f[7];
  ptime::gtime(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]);
  EXPECT_EQ(std::vector<int32_t>(f, f + 7), (std::vector<int32_t>{59, 59, 23, 31, 12, 2026, 4}));
  ptime::ltime(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]);
  EXPECT_EQ(std::vector<int32_t>(f, f + 7), (std::vector<int32_t>{59, 59, 18, 31, 12, 2026, 4}));
  ptime::ltime(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  int32_t year = 0;
  ptime::gtime(nullptr, nullptr, nullptr, nullptr, nullptr, &year, nullptr);
  EXPECT_EQ(year, 2026);
}

}  // namespace
