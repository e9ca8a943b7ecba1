// Drawing-state slots: taking, switching and the repairs over all eight.
#include <gtest/gtest.h>

#include <cstring>

#include "pimlo/gfx/state.h"
#include "pimlo/gfx/gfx.h"
#include "testutil.h"

using namespace pimlo;

namespace {

// The slots and the current-state pointer are globals that outlive a test, so they are cleared on
// both sides: each test can count on slot 0 being taken first, and the made-up pointers stored
// below don't leak into later tests.
struct StateTest : ::testing::Test {
  void SetUp() override { state::_clear_all(); }
  void TearDown() override { state::_clear_all(); }
};

// Pointer members are compared by address and never followed, so invented addresses work here. A
// field added to state_t must be added by hand, or the copy checks won't notice it.
bool same_bytes(const state_t& a, const state_t& b) {
  // Compare field by field: padding bytes are not part of the record.
  return a.win == b.win && a.target == b.target && a.cam_x == b.cam_x && a.cam_y == b.cam_y &&
         a.clip_x0 == b.clip_x0 && a.clip_x1 == b.clip_x1 && a.clip_y0 == b.clip_y0 && a.clip_y1 == b.clip_y1 &&
         a.col0 == b.col0 && a.col1 == b.col1 && !std::memcmp(a.pal, b.pal, 256) && a.fillp == b.fillp &&
         a.fillp_opaque == b.fillp_opaque && a.spritesheet == b.spritesheet && a.grid_w == b.grid_w &&
         a.grid_h == b.grid_h && a.grid_cols == b.grid_cols && a.grid_rows == b.grid_rows &&
         a.grid_count == b.grid_count && !std::memcmp(a.palt, b.palt, 256) &&
         !std::memcmp(a.sfillp, b.sfillp, sizeof a.sfillp) && !std::memcmp(a.sfillp_col, b.sfillp_col, sizeof a.sfillp_col) &&
         a.font == b.font && a.chunk == b.chunk;
}

}  // namespace

TEST_F(StateTest, NewstateTakesLowestSlotCopiesCurrentAndWarnsWhenFull) {
  EXPECT_EQ(__state, nullptr);
  EXPECT_EQ(state::newstate(), 0);
  ASSERT_EQ(__state, &state::__states[0]);
  EXPECT_TRUE(same_bytes(*__state, state_t{}));
  EXPECT_EQ(__state->grid_w, 8u);
  EXPECT_EQ(__state->grid_h, 8u);

  __state->cam_x = -5;
  __state->pal[200] = 7;
  // Entry 255 is the last one, so a copy that stopped short of the array's end would fail the
  // comparison below.
  __state->sfillp_col[255] = 0xABCD;
  __state->chunk = reinterpret_cast<memory::chunk_t*>(0x1000);
  EXPECT_EQ(state::newstate(), 1);
  EXPECT_EQ(__state, &state::__states[1]);
  EXPECT_TRUE(same_bytes(state::__states[1], state::__states[0]));

  for (int i = 2; i < 8; ++i) EXPECT_EQ(state::newstate(), i);
  state_t* before = __state;
  testutil::capture_t cap;
  // 0 is also what taking the first slot returns, so the result alone can't signal a full table;
  // the unchanged pointer and the warning do.
  EXPECT_EQ(state::newstate(), 0);
  EXPECT_EQ(__state, before);
  EXPECT_EQ(cap.lines, std::vector<std::string>{" !! All 8 available concurrent states are already in use."});
}

TEST_F(StateTest, SwitchIgnoresFreeAndOutOfRangeSlotsSilently) {
  state::newstate();
  state::newstate();
  testutil::capture_t cap;
  // 2 is in range but free, 8 is the first index past the end, and 255 is the largest uint8_t.
  for (uint8_t i : {uint8_t(2), uint8_t(8), uint8_t(255)}) {
    state::state(i);
    EXPECT_EQ(__state, &state::__states[1]) << int(i);
  }
  state::state(0);
  EXPECT_EQ(__state, &state::__states[0]);
  EXPECT_TRUE(cap.lines.empty());
}

TEST_F(StateTest, RepairsWalkAllEightSlotsAndTouchOnlyEqualFields) {
  auto* a = reinterpret_cast<memory::chunk_t*>(0x10);
  auto* b = reinterpret_cast<memory::chunk_t*>(0x20);
  auto* c = reinterpret_cast<memory::chunk_t*>(0x30);
  auto* wa = reinterpret_cast<gfx::window_t*>(0x40);
  auto* wb = reinterpret_cast<gfx::window_t*>(0x50);
  auto* fa = reinterpret_cast<gfx::font_t*>(0x60);
  auto* sa = reinterpret_cast<gfx::surface_t*>(0x70);
  auto* sb = reinterpret_cast<gfx::surface_t*>(0x80);
  // Slots 0-3 are taken, 4-7 are not: repairs reach both kinds.
  for (int i = 0; i < 4; ++i) state::newstate();
  // Bit 0 of the index picks chunk, window and sheet, bit 1 the font: slot 5 gets a, wa, sa and no
  // font, slot 2 gets c, wb, sb and fa. Slots 0-3 and 4-7 thus see the same four combinations.
  for (int i = 0; i < 8; ++i) {
    state_t& s = state::__states[i];
    s.chunk = (i & 1) ? a : c;
    s.win = (i & 1) ? wa : wb;
    s.font = (i & 2) ? fa : nullptr;
    s.spritesheet = (i & 1) ? sa : sb;
  }
  state::replace_chk(a, b);
  state::replace_win(wa, wb);
  state::replace_font(fa, nullptr);
  gfx::_reset_spritesheet(sa);
  for (int i = 0; i < 8; ++i) {
    const state_t& s = state::__states[i];
    EXPECT_EQ(s.chunk, (i & 1) ? b : c) << i;
    // Even slots held wb from the start and odd ones were changed to it, so no parity test is
    // needed.
    EXPECT_EQ(s.win, wb) << i;
    EXPECT_EQ(s.font, nullptr) << i;
    EXPECT_EQ(s.spritesheet, (i & 1) ? nullptr : sb) << i;
  }
}
