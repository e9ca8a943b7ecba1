// Memory chunks and parts: placement, growth and relocation under live
// handles, release by name and by identity, deletion and its refusals, and
// the copy between chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "pimlo/gfx/state.h"
#include "pimlo/memory/bank.h"
#include "pimlo/memory/memory.h"
#include "pimlo/memory/bank_testing.h"
#include "testutil.h"

using namespace pimlo;

namespace {

// Log lines and message boxes go into cap, which is constructed before SetUp runs. The creation
// line of the engine chunk is therefore already in it when a test body starts; tests that compare
// later lines call take() first to empty it.
struct MemoryTest : ::testing::Test {
  testutil::capture_t cap;
  void SetUp() override {
    testutil::fresh_engine_memory();
  }
  void TearDown() override {
    testutil::clear_engine_memory();
  }
  std::vector<std::string> take() { return cap.take(); }
  // Size of the chunk that is current now, so a test that switches chunks gets the new one's size.
  // The cast lets it be compared with unsigned literals.
  static uint32_t cur_size() {
    int32_t size = 0;
    memory::chkinfo(&size);
    return uint32_t(size);
  }
};

}  // namespace

TEST_F(MemoryTest, EngineChunkIsCurrentAndEmpty) {
  EXPECT_EQ(cap.lines, std::vector<std::string>{"  . Created new memory chunk '_pimlo_'."});
  // Values no chunk reports, so that an output left unfilled would show.
  int32_t size = -1, used = -1, free = -1;
  EXPECT_EQ(memory::chkinfo(&size, &used, &free), "_pimlo_");
  EXPECT_EQ(size, 1);
  EXPECT_EQ(used, 0);
  EXPECT_EQ(free, 1);
  // The state holds the very chunk object that the lookup by name returns, not a copy of it.
  EXPECT_EQ(__state->chunk, memory::_find_chk("_pimlo_"));
}

TEST_F(MemoryTest, FirstFitTable) {
  struct span_t {
    uint32_t start, size;
  };
  struct case_t {
    uint32_t chunk_size;
    std::vector<span_t> parts;
    uint32_t request;
    uint32_t want_addr;
    uint32_t want_size;  // chunk size afterwards
  };
  // Each row gives chunk size, parts, request, then expected address and chunk size. With parts at
  // 0..15 and 32..47, a request of 16 fills the gap at 16, while 17 does not fit there and goes to
  // 48, which grows the chunk to 48 + 17 = 65. With parts 0..39 and 8..15 the fit goes to 40, the
  // furthest end, and not to 16, the end of the part that starts last.
  const case_t cases[] = {
      {64, {}, 5, 0, 64},
      {64, {{0, 16}, {32, 16}}, 16, 16, 64},
      {64, {{0, 16}, {32, 16}}, 17, 48, 65},
      {64, {{0, 40}, {8, 8}}, 8, 40, 64},
      // the engine chunk after start-up: one free byte before the default font
      {500, {{1, 499}}, 1, 0, 500},
      {500, {{1, 499}}, 2, 500, 502},
      // a zero-size part's start is taken: the fit moves past it
      {0, {{0, 0}}, 4, 1, 5},
      {64, {{0, 16}, {16, 0}}, 4, 17, 64},
      {64, {{0, 16}, {16, 0}}, 0, 17, 64},
      {64, {{4, 0}}, 4, 0, 64},
      {64, {{4, 0}}, 5, 5, 64},
  };
  int n = 0;
  for (const case_t& c : cases) {
    // Every row needs a name of its own, since newchk refuses one that exists. It also makes the
    // new chunk current, which the calls below rely on.
    std::string name = "c" + std::to_string(n++);
    ASSERT_TRUE(memory::newchk(c.chunk_size, name));
    // Placed at given starts and without growth, so the chunk still has its initial size when the
    // request under test is made.
    for (const span_t& p : c.parts) ASSERT_NE(memory::reqchk(p.start, p.size, "p", false), nullptr) << name;
    uint32_t addr = 12345;
    uint8_t** h = memory::reqchk(c.request, "r", &addr, true);
    ASSERT_NE(h, nullptr) << name;
    EXPECT_EQ(addr, c.want_addr) << name;
    EXPECT_EQ(cur_size(), c.want_size) << name;
    // A handle is a pointer to a cell that holds the part's address; the cell must lead to the
    // byte at the reported offset.
    EXPECT_EQ(*h, memory::chkptr(c.want_addr)) << name;
  }
}

// The first fit remembers how far earlier requests got, so that requests
// made one after another do not each walk all earlier parts. Mixed with
// explicit placements and releases, it must place every request where the
// plain walk over all parts in start order would.
TEST_F(MemoryTest, FirstFitMatchesThePlainWalkWhateverCameBefore) {
  ASSERT_TRUE(memory::newchk(1, "walk"));
  // The reference: walks the parts by rising start and returns the first offset where size bytes
  // fit before the next part, or else the furthest end. It works in 64 bits so that no sum wraps.
  auto plain_walk = [](uint32_t size) {
    std::vector<std::string> names;
    std::vector<int32_t> starts, sizes;
    memory::lsreqs(names, starts, sizes);
    uint64_t cand = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
      // A part of size zero counts as one byte, because its start is taken. With one such part at
      // 4, a request of 5 cannot end by 4 and lands at 5.
      uint64_t start = uint32_t(starts[i]), end = start + std::max<uint32_t>(uint32_t(sizes[i]), 1);
      // The second condition matters for requests of size zero alone: they would fit right at a
      // part's start, but two parts may not share one.
      if (cand + size <= start && cand != start) break;
      // Parts may overlap, so a later start can have an earlier end; the maximum keeps the
      // candidate from moving back into a longer part.
      cand = std::max(cand, end);
    }
    return cand;
  };
  std::vector<uint8_t**> live;
  uint32_t seed = 12345;
  // A fixed linear congruential sequence, so a failing step number can be reproduced. The shift
  // drops the lowest bits, which repeat after short periods in such a generator.
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 3000; ++step) {
    // At least a third of the sizes are zero, the case where the rule about taken starts decides.
    // Of ten operations, six are first-fit requests, two explicit placements and two releases.
    uint32_t op = next(10), size = next(3) == 0 ? 0 : next(48);
    if (op < 6) {
      // Must be asked before the request, which adds a part of its own to the list.
      uint64_t want = plain_walk(size);
      uint32_t at = 0;
      uint8_t** h = memory::reqchk(size, "r", &at, true);
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(at, want) << "step " << step;
      live.push_back(h);
    } else if (op < 8) {
      // A start that is already taken gives a null handle, which must not get into the list of
      // live ones.
      if (uint8_t** h = memory::reqchk(next(4000), size, "x", true)) live.push_back(h);
    } else if (!live.empty()) {
      size_t i = next(uint32_t(live.size()));
      memory::unreq(live[i]);
      // Forgets the released handle, so that a later step cannot pick it again.
      live.erase(live.begin() + long(i));
    }
  }
  take();
}

TEST_F(MemoryTest, GrowthIsExactAndLoggedBeforeTheRequest) {
  memory::newchk(16, "c");
  take();
  ASSERT_NE(memory::reqchk(0, 16, "a", false), nullptr);
  EXPECT_EQ(take(), std::vector<std::string>{"  . Correctly requested 'a' 0x10 bytes at 0x00 in chunk 'c'."});
  EXPECT_EQ(cur_size(), 16u);

  // One byte past the end of a 16-byte chunk: growth adds just what the part needs, giving 17
  // bytes, 0x11 in the log.
  ASSERT_NE(memory::reqchk(16, 1, "b", true), nullptr);
  std::vector<std::string> lines = take();
  // the resize may or may not have moved the bytes
  if (!lines.empty() && lines[0] == "  . Relocating chunk 'c' for resizing.") lines.erase(lines.begin());
  EXPECT_EQ(lines, (std::vector<std::string>{"  . Resized 'c' to 0x11 bytes to fit new 'b' req.",
                                             "  . Correctly requested 'b' 0x01 bytes at 0x10 in chunk 'c'."}));
  EXPECT_EQ(cur_size(), 17u);

  // The same kind of request with growth off is refused: the size stays at 17, and the error also
  // raises a message box.
  EXPECT_EQ(memory::reqchk(17, 256, "x", false), nullptr);
  EXPECT_EQ(take(), std::vector<std::string>{"ERR Chunk 'c' is not big enough (0x11 bytes) to occupy 0x0100 bytes at 0x11."});
  EXPECT_EQ(cap.boxes.size(), 1u);
  EXPECT_EQ(cur_size(), 17u);
}

TEST_F(MemoryTest, RelocationRewritesEveryHandle) {
  memory::newchk(64, "a");
  // Multiplying by an odd number gives each of the 64 bytes a different value, so data copied to a
  // wrong offset would be noticed.
  for (uint32_t i = 0; i < 64; ++i) *memory::chkptr(i) = uint8_t(i * 7 + 1);
  uint32_t at = 0;
  uint8_t** p1 = memory::reqchk(16, "p1", &at, false);
  uint8_t** p2 = memory::reqchk(8, 24, "p2", false);  // overlaps p1's neighbour bytes
  uint8_t** p3 = memory::reqchk(10, 4, "p3", false);  // explicit, over p1's bytes
  // A handle for the chunk's own first byte, which must follow the move just as the handles of the
  // parts do.
  uint8_t** start = memory::chkstrt();
  ASSERT_TRUE(p1 && p2 && p3);
  memory::newchk(64, "blocker");  // sits after 'a', so a large growth must move it
  // newchk left the blocker current; the growth below must hit 'a'.
  memory::chunk("a");
  take();

  uint32_t big_at = 0;
  // The parts reach up to byte 32, so the chunk needs 32 + 0x100000 = 0x100020 bytes.
  uint8_t** big = memory::reqchk(1 << 20, "big", &big_at, true);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big_at, 32u);  // past p2, the furthest end
  std::vector<std::string> lines = take();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "  . Relocating chunk 'a' for resizing.");
  EXPECT_EQ(lines[1], "  . Resized 'a' to 0x100020 bytes to fit new 'big' req.");

  // Read only after the growth, since the address held in the cell before it may be stale.
  uint8_t* data = *start;
  EXPECT_EQ(data, memory::chkptr(0u));
  EXPECT_EQ(*p1, data + 0);
  EXPECT_EQ(*p2, data + 8);
  EXPECT_EQ(*p3, data + 10);
  EXPECT_EQ(*big, data + 32);
  // Contents are read through the old handles: byte i of p2 is byte i + 8 of the chunk, and byte i
  // of p3 is byte i + 10.
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ((*p1)[i], uint8_t(i * 7 + 1));
  for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ((*p2)[i], uint8_t((i + 8) * 7 + 1));
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ((*p3)[i], uint8_t((i + 10) * 7 + 1));
}

TEST_F(MemoryTest, TakenStartIsRefusedWithoutGrowth) {
  memory::newchk(8, "c");
  uint8_t** a = memory::reqchk(4, 2, "a", false);
  take();
  // This would need 104 bytes and may grow, but the taken start is checked before any resize: the
  // chunk keeps its 8 bytes and no box appears.
  EXPECT_EQ(memory::reqchk(4, 100, "b", true), nullptr);
  EXPECT_EQ(cur_size(), 8u);
  EXPECT_TRUE(cap.boxes.empty());
  EXPECT_EQ(memory::chkptr("b"), nullptr);
  EXPECT_EQ(memory::chkptr("a"), a);
}

// A request refused for its taken start is reported by its owner, once; at
// byte 0 of the engine chunk (the placeholder pixel's) the line says so.
TEST_F(MemoryTest, TakenStartIsReportedOnceByItsOwner) {
  // The cases below need byte 0 and byte 4 of the engine chunk taken, and byte 0 of 'c' too. The
  // special wording belongs to byte 0 of the engine chunk alone, so the other two rows must give
  // the general line.
  ASSERT_NE(memory::reqchk(0, 1, "pixel_srf", true), nullptr);  // as graphics' start-up does
  ASSERT_NE(memory::reqchk(4, 1, "a", true), nullptr);
  memory::newchk(8, "c");
  ASSERT_NE(memory::reqchk(0, 1, "a", true), nullptr);
  struct case_t {
    const char* chunk;
    int32_t addr;
    std::string line;
  } cases[] = {
      {"_pimlo_", 0, "ERR Could not create bank 'b': address 0 of the '_pimlo_' chunk is reserved."},
      {"_pimlo_", 4, "ERR Could not create bank 'b': memory req failed."},
      {"c", 0, "ERR Could not create bank 'b': memory req failed."},
  };
  for (const case_t& k : cases) {
    memory::chunk(k.chunk);
    take();
    EXPECT_FALSE(bank::newbnk("b", 2, 2, 1, k.addr)) << k.chunk << " " << k.addr;
    EXPECT_EQ(take(), std::vector<std::string>{k.line}) << k.chunk << " " << k.addr;
  }
  bank::__banks.clear();
  bank::__curbnk = nullptr;
}

TEST_F(MemoryTest, AddressRangesPastThirtyTwoBitsAreRefused) {
  memory::newchk(8, "c");
  take();
  // The end would be 0x100000010, which wraps to 0x10 in 32 bits and would look like a small
  // growth to 16 bytes. It is refused although growth is allowed.
  EXPECT_EQ(memory::reqchk(0xFFFFFFF0u, 0x20, "x", true), nullptr);
  EXPECT_EQ(take(), std::vector<std::string>{"ERR Chunk 'c' is not big enough (0x08 bytes) to occupy 0x20 bytes at 0xFFFFFFF0."});
  // Here the end is exactly 2^32, which wraps to 0 and would seem to fit the chunk.
  EXPECT_EQ(memory::reqchk(0xFFFFFFFFu, 1, "y", true), nullptr);
  EXPECT_EQ(cur_size(), 8u);
}

TEST_F(MemoryTest, ReleaseByNameTakesLowerStartAndByIdentityTakesExactlyThatPart) {
  memory::newchk(64, "c");
  // A surface named like a window's screen, below the screen's own part.
  uint8_t** script_srf = memory::reqchk(0, 8, "main_screen_srf", false);
  uint8_t** screen = memory::reqchk(32, 8, "main_screen_srf", false);
  uint8_t** other = memory::reqchk(16, 8, "other", false);
  EXPECT_EQ(memory::chkptr("main_screen_srf"), script_srf);

  memory::unreq(screen);  // the window lets go of its own part only
  std::vector<std::string> names;
  std::vector<int32_t> starts, sizes;
  // The same vectors are passed again further down and then hold two entries, not four: lsreqs
  // replaces their contents instead of appending.
  memory::lsreqs(names, starts, sizes);
  EXPECT_EQ(names, (std::vector<std::string>{"main_screen_srf", "other"}));
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 16}));
  EXPECT_EQ(*script_srf, memory::chkptr(0u));

  memory::unreq(screen);  // already gone: nothing
  memory::unreq("nosuch");
  screen = memory::reqchk(32, 8, "main_screen_srf", false);
  memory::unreq("main_screen_srf");  // by name: the lower start
  EXPECT_EQ(memory::chkptr("main_screen_srf"), screen);
  memory::lsreqs(names, starts, sizes);
  EXPECT_EQ(names, (std::vector<std::string>{"other", "main_screen_srf"}));
  EXPECT_EQ(starts, (std::vector<int32_t>{16, 32}));
  EXPECT_EQ(sizes, (std::vector<int32_t>{8, 8}));
  EXPECT_EQ(*other, memory::chkptr(16u));
}

TEST_F(MemoryTest, ChkinfoUsedIsTheEndOfTheHighestStart) {
  memory::newchk(128, "c");
  memory::reqchk(0, 100, "big", false);
  memory::reqchk(10, 10, "inner", false);
  int32_t size = 0, used = 0, free = 0;
  EXPECT_EQ(memory::chkinfo(&size, &used, &free), "c");
  EXPECT_EQ(size, 128);
  // The part with the highest start begins at 10 and ends at 20, and that end is what counts, even
  // though 'big' reaches 100. Free is the rest: 128 - 20 = 108.
  EXPECT_EQ(used, 20);
  EXPECT_EQ(free, 108);
}

TEST_F(MemoryTest, NewchkNamesAndSelection) {
  take();
  EXPECT_FALSE(memory::newchk(4, "_pimlo_"));
  EXPECT_EQ(take(), std::vector<std::string>{"ERR There already exists a memory chunk with the name '_pimlo_'."});
  EXPECT_EQ(cur_size(), 1u);

  EXPECT_TRUE(memory::newchk(4, ""));
  EXPECT_EQ(take(), std::vector<std::string>{"  . Created new memory chunk ''."});
  EXPECT_EQ(memory::chkinfo(), "_pimlo_");  // an empty name is never selected

  // Size zero is accepted at creation, unlike in modchk, which refuses to resize to it.
  EXPECT_TRUE(memory::newchk(0, "zero"));
  EXPECT_EQ(memory::chkinfo(), "zero");
  EXPECT_EQ(cur_size(), 0u);

  take();
  // An unknown name gives a warning and leaves the selection alone; the empty name below does the
  // same without a log line, even though a chunk of that name exists.
  memory::chunk("nosuch");
  EXPECT_EQ(take(), std::vector<std::string>{" !! Attempt to use inexistant chunk 'nosuch'."});
  EXPECT_EQ(memory::chkinfo(), "zero");
  EXPECT_EQ(memory::_find_chk("nosuch"), nullptr);
  memory::chunk("");
  EXPECT_EQ(memory::chkinfo(), "zero");
  EXPECT_TRUE(take().empty());
}

TEST_F(MemoryTest, ModchkKeepsBytesAndRefusesZeroAndCuttingParts) {
  memory::newchk(4, "c");
  for (uint32_t i = 0; i < 4; ++i) *memory::chkptr(i) = uint8_t(10 + i);
  ASSERT_TRUE(memory::modchk(3000));
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(*memory::chkptr(i), 10 + i);
  memory::reqchk(100, 20, "p", false);
  take();

  EXPECT_FALSE(memory::modchk(0));
  EXPECT_EQ(take(), std::vector<std::string>{"ERR Failed to resize 'c' to 0 bytes."});
  // Part 'p' takes bytes 100 to 119, so 120 is the smallest size that keeps it whole; 119 would
  // cut its last byte.
  EXPECT_FALSE(memory::modchk(119));
  EXPECT_EQ(take(), std::vector<std::string>{"ERR Could not resize 'c' to 119 bytes: its part 'p' would be cut off."});
  EXPECT_EQ(cur_size(), 3000u);
  EXPECT_TRUE(memory::modchk(120));
  EXPECT_EQ(cur_size(), 120u);
  EXPECT_EQ(*memory::chkptr("p"), memory::chkptr(100u));
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(*memory::chkptr(i), 10 + i);
}

TEST_F(MemoryTest, DeletionRepairsEveryStateAndRefusesTheEngineChunk) {
  take();
  memory::delchk("_pimlo_");
  EXPECT_EQ(take(), std::vector<std::string>{"ERR The '_pimlo_' chunk may only be freed internally, from shutting down."});
  EXPECT_EQ(memory::chkinfo(), "_pimlo_");
  memory::delchk("nosuch");
  EXPECT_EQ(take(), std::vector<std::string>{"ERR Could not delete inexistant chunk 'nosuch'."});

  memory::newchk(8, "lvl");
  state::newstate();  // state 1 copies state 0: both on "lvl"
  // The copied state became current, so go back to state 0. Both states now point at 'lvl', and
  // deleting it must move both to the engine chunk.
  state::state(0);
  EXPECT_EQ(memory::chkinfo(), "lvl");
  take();
  memory::delchk("lvl");
  EXPECT_EQ(take(), std::vector<std::string>{"  . Deleted memory chunk 'lvl'."});
  memory::chunk_t* engine = memory::_find_chk("_pimlo_");
  EXPECT_EQ(state::__states[0].chunk, engine);
  EXPECT_EQ(state::__states[1].chunk, engine);

  // a chunk current only in another state is repaired there too
  memory::newchk(8, "other");
  state::state(1);
  memory::chunk("other");
  state::state(0);
  // Leaves state 1 as the only one that still points at 'other', so the deletion has to look
  // beyond the current state.
  memory::chunk("_pimlo_");
  memory::delchk("other");
  EXPECT_EQ(state::__states[1].chunk, engine);
}

TEST_F(MemoryTest, RefusedDeletionKeepsEveryCellOfLiveOwners) {
  memory::newchk(16, "lvl");
  uint8_t** bank = memory::reqchk(0, 4, "map_bnk", false);
  uint8_t** font = memory::reqchk(4, 4, "f_font", false);
  std::memcpy(*bank, "\x01\x02\x03\x04", 4);
  memory::chunk("_pimlo_");
  take();
  memory::delchk("lvl");
  // Two parts are in use, and the error names the one with the lower start.
  EXPECT_EQ(take(), std::vector<std::string>{"ERR Could not delete chunk 'lvl': its part 'map_bnk' is still in use."});
  // Under the address sanitizer a read of a freed cell here fails the run.
  EXPECT_EQ((*bank)[3], 4);
  EXPECT_EQ(*font, *bank + 4);
  memory::chunk("lvl");
  EXPECT_EQ(memory::chkinfo(), "lvl");
  // Once both owners have let go, the same deletion succeeds.
  memory::unreq(bank);
  memory::unreq(font);
  memory::chunk("_pimlo_");
  memory::delchk("lvl");
  EXPECT_EQ(take(), std::vector<std::string>{"  . Deleted memory chunk 'lvl'."});
}

TEST_F(MemoryTest, FreememDeletesEverythingIncludingParts) {
  memory::newchk(8, "a");
  memory::reqchk(0, 4, "left_bnk", false);  // banks are not deleted at shut-down
  take();
  // Parts still in use do not stop this one, unlike delchk, and the engine chunk goes as well,
  // which leaves the current state without a chunk.
  memory::freemem();
  std::vector<std::string> lines = take();
  std::sort(lines.begin(), lines.end());  // table order is not fixed
  EXPECT_EQ(lines, (std::vector<std::string>{"  . Deleted memory chunk '_pimlo_'.", "  . Deleted memory chunk 'a'."}));
  EXPECT_EQ(memory::_find_chk("a"), nullptr);
  EXPECT_EQ(__state->chunk, nullptr);
}

TEST_F(MemoryTest, TransferClipsAtBothChunks) {
  struct case_t {
    bool same;
    uint32_t dst, src, len;
    const char* want;  // the current chunk's 6 bytes afterwards
  };
  // current chunk "d" holds abcdef, source "s" holds 0123 (4 bytes)
  const case_t cases[] = {
      {false, 0, 0, 4, "0123ef"},  {false, 4, 0, 4, "abcd01"},  {false, 1, 2, 10, "a23def"},
      {false, 0, 4, 4, "abcdef"},  {false, 6, 0, 4, "abcdef"},  {false, 7, 0, 4, "abcdef"},
      {false, 0, 5, 4, "abcdef"},  {false, 0, 0xFFFFFFFF, 4, "abcdef"},
      {true, 1, 0, 4, "aabcdf"},   {true, 0, 1, 4, "bcdeef"},   {true, 2, 0, 100, "ababcd"},
      {true, 0, 2, 100, "cdefef"}, {true, 6, 0, 4, "abcdef"},   {true, 0, 7, 4, "abcdef"},
      {true, 0xFFFFFFFF, 0, 4, "abcdef"},
  };
  memory::newchk(4, "s");
  std::memcpy(memory::chkptr(0u), "0123", 4);
  // Created last so that it stays current, as transfer writes into the current chunk.
  memory::newchk(6, "d");
  for (const case_t& c : cases) {
    std::memcpy(memory::chkptr(0u), "abcdef", 6);
    memory::transfer(c.dst, c.same ? "d" : "s", c.src, c.len);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(memory::chkptr(0u)), 6), c.want)
        << c.same << " " << c.dst << " " << c.src << " " << c.len;
  }
  take();
  memory::transfer(0, "nosuch", 0, 4);
  EXPECT_EQ(memory::_find_chk("nosuch"), nullptr);
  EXPECT_TRUE(take().empty());
}

// Byte access and hex text.

namespace {

// The explicit length keeps zero bytes. The range is not checked here, so addr + n must lie within
// the current chunk.
std::string bytes_of(uint32_t addr, uint32_t n) { return std::string(reinterpret_cast<char*>(memory::chkptr(addr)), n); }

}  // namespace

TEST_F(MemoryTest, WidthBoundsNeverWrap) {
  const uint32_t sizes[] = {0, 1, 8};
  const uint32_t widths[] = {1, 2, 4};
  int n = 0;
  for (uint32_t size : sizes) {
    memory::newchk(size, "b" + std::to_string(n++));
    for (uint32_t w : widths) {
      // The last address that fits, the first that does not, the end, and the top of the 32-bit
      // range. For a size below the width the subtraction wraps on purpose and gives more huge
      // addresses.
      const uint32_t addrs[] = {size - w, size - w + 1, size, 0xFFFFFFFEu, 0xFFFFFFFFu, 0};
      for (uint32_t a : addrs) {
        bool inside = uint64_t(a) + w <= size;
        for (uint32_t i = 0; i < size; ++i) *memory::chkptr(i) = uint8_t(0xA0 + i);
        uint32_t got = w == 1 ? memory::peek(a) : w == 2 ? memory::peek2(a) : memory::peek4(a);
        uint32_t want = 0;
        // Low byte first: width 2 at address 6 of 8 bytes gives 0xA6 | 0xA7 << 8 = 0xA7A6. An
        // access that is not wholly inside reads as 0.
        for (uint32_t i = 0; inside && i < w; ++i) want |= uint32_t(0xA0 + a + i) << (8 * i);
        EXPECT_EQ(got, want) << size << " " << w << " " << a;
        if (w == 1) memory::poke(a, 0x11);
        if (w == 2) memory::poke2(a, 0x1111);
        if (w == 4) memory::poke4(a, 0x11111111);
        for (uint32_t i = 0; i < size; ++i) {
          // A write that sticks out by even one byte must change nothing; it is not clipped. 0x11
          // is not in the fill pattern, so each written byte shows.
          bool hit = inside && i >= a && i < a + w;
          EXPECT_EQ(*memory::chkptr(i), hit ? 0x11 : 0xA0 + i) << size << " " << w << " " << a << " @" << i;
        }
      }
    }
  }
}

TEST_F(MemoryTest, MultiByteValuesAreLittleEndian) {
  memory::newchk(8, "c");
  memory::wipe(0);
  // 258 is 0x0102, stored as 02 01, here at an odd address.
  memory::poke2(1, 258);
  EXPECT_EQ(bytes_of(0, 4), std::string("\x00\x02\x01\x00", 4));
  EXPECT_EQ(memory::peek2(1), 258);
  memory::poke4(4, 0xFFFFFFFFu);
  EXPECT_EQ(memory::peek4(4), 0xFFFFFFFFu);
  memory::poke4(4, 0x01020304);
  EXPECT_EQ(bytes_of(4, 4), "\x04\x03\x02\x01");
  EXPECT_EQ(memory::peek4(4), 0x01020304u);
  EXPECT_EQ(memory::peek2(6), 0x0102);
}

TEST_F(MemoryTest, HexDigitRule) {
  // Every character gives a digit; bytes above 0x7F are taken unsigned.
  struct case_t {
    const char* text;
    const char* want;  // two bytes after write(0, text)
  };
  // The first digit of a pair is the high half of the byte. A two-character text fills one byte,
  // and the second keeps the 00 of the wipe. One literal is split because its hex escape would
  // otherwise take in the following 0.
  const case_t cases[] = {
      {"a0Ff", "\xA0\xFF"}, {"09AF", "\x09\xAF"}, {"zz", "\xBB\x00"},   {":G", "\xA8\x00"},
      {" g", "\x08\x00"},   {".Z", "\xEB\x00"},   {"\xFF" "0", "\xA0\x00"},
  };
  memory::newchk(2, "c");
  for (const case_t& c : cases) {
    memory::wipe(0);
    memory::write(0, c.text);
    EXPECT_EQ(bytes_of(0, 2), std::string(c.want, 2)) << c.text;
  }
  // With the flag set each character fills a byte of its own: F1 becomes 0F 01 instead of the
  // single byte F1.
  memory::write(0, "F1", true);
  EXPECT_EQ(bytes_of(0, 2), "\x0F\x01");
  memory::write(0, "\x80" "G", true);  // whole digit values, even past 15
  EXPECT_EQ(bytes_of(0, 2), "\x02\x08");
}

TEST_F(MemoryTest, HexWriteClipsAtTheTextAndTheChunk) {
  memory::newchk(4, "c");
  memory::wipe(0x55);
  memory::write(0, "ABC");  // unpaired last digit ignored
  EXPECT_EQ(bytes_of(0, 4), "\xAB\x55\x55\x55");
  // Only the pair 12 fits into the last byte; the rest of the text is dropped and the chunk does
  // not grow.
  memory::write(3, "1234");
  EXPECT_EQ(bytes_of(0, 4), "\xAB\x55\x55\x12");
  memory::write(2, "123", true);
  EXPECT_EQ(bytes_of(0, 4), "\xAB\x55\x01\x02");
  memory::wipe(0x55);
  memory::write(4, "12");
  // An address this high must not wrap round to byte 0 as the write advances.
  memory::write(0xFFFFFFFFu, "1234");
  memory::write(0xFFFFFFFFu, "1234", true);
  EXPECT_EQ(bytes_of(0, 4), "\x55\x55\x55\x55");
  EXPECT_EQ(cur_size(), 4u);
}

TEST_F(MemoryTest, HexReadAndRoundTrip) {
  memory::newchk(256, "c");
  // Covers every byte value once, so the round trip below checks all digit pairs.
  for (uint32_t i = 0; i < 256; ++i) memory::poke(i, uint8_t(i));
  std::string text = memory::read(0, 256);
  ASSERT_EQ(text.size(), 512u);
  EXPECT_EQ(text.substr(0, 8), "00010203");
  EXPECT_EQ(text.substr(504), "FCFDFEFF");
  memory::wipe(0);
  memory::write(0, text);
  for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(memory::peek(i), i);

  EXPECT_EQ(memory::read(0, 0), "");
  EXPECT_EQ(memory::read(254, 100), "FEFF");
  EXPECT_EQ(memory::read(256, 1), "");
  EXPECT_EQ(memory::read(0xFFFFFFFFu, 0xFFFFFFFFu), "");
  memory::poke(0, 0xAB);
  memory::poke(1, 0x05);
  EXPECT_EQ(memory::read(0, 2), "AB05");
  // With the flag each byte gives one character, its low half: AB and 05 read as B and 5.
  EXPECT_EQ(memory::read(0, 2, true), "B5");
}

TEST_F(MemoryTest, CopyFillAndSubstitutionClipAtTheEnd) {
  memory::newchk(5, "c");
  // Restores the five bytes before each case, as each expected text starts from them.
  auto set = [] { std::memcpy(memory::chkptr(0u), "\x01\x02\x03\x04\x05", 5); };
  struct case_t {
    int op;  // 0 memcpy(a, b, len), 1 memset(a, len, b), 2 memsbs(a, len, b, 9)
    uint32_t a, b, len;
    const char* want;
  };
  // The length is cut at the end of the chunk, for the source as well: copying 100 bytes from 3
  // moves only 04 05. A start at or past the end changes nothing.
  const case_t cases[] = {
      {0, 1, 0, 4, "\x01\x01\x02\x03\x04"},    {0, 0, 1, 4, "\x02\x03\x04\x05\x05"},
      {0, 0, 3, 100, "\x04\x05\x03\x04\x05"},  {0, 5, 0, 4, "\x01\x02\x03\x04\x05"},
      {0, 0, 5, 4, "\x01\x02\x03\x04\x05"},    {0, 0, 0xFFFFFFFF, 4, "\x01\x02\x03\x04\x05"},
      {0, 0xFFFFFFFF, 0, 0xFFFFFFFF, "\x01\x02\x03\x04\x05"},
      {1, 3, 7, 10, "\x01\x02\x03\x07\x07"},   {1, 5, 7, 10, "\x01\x02\x03\x04\x05"},
      {1, 6, 7, 10, "\x01\x02\x03\x04\x05"},   {1, 0xFFFFFFFF, 7, 10, "\x01\x02\x03\x04\x05"},
      {2, 3, 5, 10, "\x01\x02\x03\x04\x09"},   {2, 0, 5, 4, "\x01\x02\x03\x04\x05"},
      {2, 6, 5, 10, "\x01\x02\x03\x04\x05"},   {2, 0xFFFFFFFF, 5, 10, "\x01\x02\x03\x04\x05"},
  };
  for (const case_t& c : cases) {
    set();
    if (c.op == 0) memory::memcpy(c.a, c.b, c.len);
    if (c.op == 1) memory::memset(c.a, c.len, uint8_t(c.b));
    if (c.op == 2) memory::memsbs(c.a, c.len, uint8_t(c.b), 9);
    EXPECT_EQ(bytes_of(0, 5), std::string(c.want, 5)) << c.op << " " << c.a << " " << c.b << " " << c.len;
  }

  // Lists: each byte replaced once, by its first match.
  const uint8_t from[] = {1, 2, 1}, to[] = {2, 3, 7};
  set();
  // The 1 becomes 2 and is not looked up again, which would make it 3; the third pair is never
  // reached, as the first already matches 1.
  memory::memsbs(0, 5, from, to, 3);
  EXPECT_EQ(bytes_of(0, 5), "\x02\x03\x03\x04\x05");
  set();
  // None of these four calls may change a byte: no value matches in bytes 3 and 4, the list has
  // length zero, the lists are null, or the start is past the end.
  memory::memsbs(3, 10, from, to, 3);
  memory::memsbs(0, 5, from, to, 0);
  memory::memsbs(0, 5, nullptr, nullptr, 3);
  memory::memsbs(6, 5, from, to, 3);
  EXPECT_EQ(bytes_of(0, 5), "\x01\x02\x03\x04\x05");
  memory::wipe(0xEE);
  EXPECT_EQ(bytes_of(0, 5), "\xEE\xEE\xEE\xEE\xEE");
}
