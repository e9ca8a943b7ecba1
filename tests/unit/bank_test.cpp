// Banks: making from dimensions, data strings and bank files, cell access by
// depth and index, export, replacement, selection and deletion across chunks.
#include <gtest/gtest.h>

#include "pimlo/gfx/state.h"
#include "pimlo/file/file.h"
#include "pimlo/file/project.h"
#include "pimlo/memory/bank.h"
#include "pimlo/memory/memory.h"
#include "pimlo/memory/bank_testing.h"
#include "testutil.h"

using namespace pimlo;

namespace {

// The bank table and the current bank are process-wide, so they are reset both before and after
// each test, and a failed test can't leave a bank to the next one. The captured log is emptied
// last in SetUp, after the memory set-up, so tests that compare whole lists of lines see only
// their own.
struct BankTest : ::testing::Test {
  testutil::capture_t cap;
  void SetUp() override {
    bank::__banks.clear();
    bank::__curbnk = nullptr;
    testutil::fresh_engine_memory();
    cap.lines.clear();
  }
  void TearDown() override {
    // Banks go before the memory that holds their cells. The table is cleared directly because
    // reset_banks() would log a line for each bank.
    bank::__banks.clear();
    bank::__curbnk = nullptr;
    testutil::clear_engine_memory();
  }
  std::vector<std::string> take() { return cap.take(); }
};

}  // namespace

TEST_F(BankTest, MadeZeroedAtTheFirstFitAndExported) {
  // Non-zero bytes first, so that the zeros read back below can't just be what the chunk already
  // held.
  memory::wipe(0x77);
  ASSERT_TRUE(bank::newbnk("m", 4, 3, 2, -1));
  std::vector<std::string> lines = take();
  // The relocation line is accepted but not required; the two lines after it must match exactly.
  if (!lines.empty() && lines[0] == "  . Relocating chunk '_pimlo_' for resizing.") lines.erase(lines.begin());
  EXPECT_EQ(lines, (std::vector<std::string>{"  . Resized '_pimlo_' to 0x18 bytes to fit new 'm_bnk' req.",
                                              "  . Correctly requested 'm_bnk' 0x18 bytes at 0x00 in chunk '_pimlo_'."}));
  EXPECT_EQ(bank::bank(), "m");
  uint32_t w = 0, h = 0, d = 0;
  bank::bnksize(&w, &h, &d);
  EXPECT_EQ(w, 4u);
  EXPECT_EQ(h, 3u);
  EXPECT_EQ(d, 2u);
  // An export is width, height and depth, then two hex digits a byte: 4 * 3 * 2 = 24 bytes give 48
  // digits.
  EXPECT_EQ(bank::expbnk("m"), "4:3:2:" + std::string(48, '0'));
  EXPECT_EQ(memory::read(0, 24), std::string(48, '0'));

  // A bank without cells is valid. It also becomes the current bank, which is what expbnk()
  // without a name exports.
  ASSERT_TRUE(bank::newbnk("z", 0, 0, 1, -1));
  EXPECT_EQ(bank::expbnk(), "0:0:1:");
  EXPECT_TRUE(cap.boxes.empty());
}

TEST_F(BankTest, CellsByDepthAndIndex) {
  struct case_t {
    uint32_t depth;
    int32_t index;
    uint32_t value;
    const char* cell;  // cell (1, 0) after bset, as hex text
    uint32_t whole;    // bget(1, 0)
    uint32_t picked;   // bget(1, 0, index)
  };
  // An index below the depth picks one byte of the cell, lowest first; -1 or an index at or past
  // the depth means the whole cell. Values are cut to what is written: 300 in one byte leaves 300
  // - 256 = 44. At depth 2 and index 1, 0x1234 puts 0x34 in the second byte, so the cell AA34
  // reads back as 0x34AA, low byte first.
  const case_t cases[] = {
      {1, -1, 0x1234, "34", 0x34, 0x34},
      {1, 0, 0xFFFFFFFF, "FF", 0xFF, 0xFF},
      {1, 5, 300, "2C", 44, 44},
      {2, -1, 0x1234, "3412", 0x1234, 0x1234},
      {2, 0, 0x1234, "34AA", 0xAA34, 0x34},
      {2, 1, 0x1234, "AA34", 0x34AA, 0x34},
      {2, 2, 0x1234, "3412", 0x1234, 0x1234},
      {2, 5, 300, "2C01", 300, 300},
      {2, -1, 0xFFFFFFFF, "FFFF", 0xFFFF, 0xFFFF},
      {4, -1, 0x1234, "34120000", 0x1234, 0x1234},
      {4, 0, 0x1234, "34AAAAAA", 0xAAAAAA34, 0x34},
      {4, 3, 0x1234, "AAAAAA34", 0x34AAAAAA, 0x34},
      {4, 4, 300, "2C010000", 300, 300},
      {4, 5, 0xFFFFFFFF, "FFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF},
      {4, -1, 0x80000001, "01000080", 0x80000001, 0x80000001},
  };
  // Eight bytes are just enough for the largest case, two cells of depth 4.
  memory::newchk(8, "c");
  for (const case_t& c : cases) {
    ASSERT_TRUE(bank::newbnk("b", 2, 1, c.depth, 0));
    // The filler shows which bytes bset leaves alone, both inside cell (1, 0) and in its neighbour
    // (0, 0).
    memory::memset(0, 2 * c.depth, 0xAA);
    bank::bset(1, 0, c.value, c.index);
    std::string at = std::to_string(c.depth) + " " + std::to_string(c.index) + " " + std::to_string(c.value);
    EXPECT_EQ(memory::read(c.depth, c.depth), c.cell) << at;
    EXPECT_EQ(memory::read(0, c.depth), std::string(2 * c.depth, 'A')) << at;
    EXPECT_EQ(bank::bget(1, 0), c.whole) << at;
    EXPECT_EQ(bank::bget("b", 1, 0, c.index), c.picked) << at;
  }
  // A whole 4-byte cell of all ones is -1 once the script API takes it as signed.
  EXPECT_EQ(int32_t(bank::bget(1, 0)), int32_t(0x80000001));

  // With 2-byte cells, cell (1, 0) lies at bytes 2 and 3. The later write of 0xFF at index 0
  // changes byte 2 only, so the 0x12 in byte 3 stays.
  ASSERT_TRUE(bank::newbnk("b", 4, 1, 2, 0));
  bank::bset(1, 0, 0x1234);
  EXPECT_EQ(memory::peek(2), 0x34);
  EXPECT_EQ(memory::peek(3), 0x12);
  EXPECT_EQ(bank::bget(1, 0, 1), 0x12u);
  bank::bset(1, 0, 0xFF, 0);
  EXPECT_EQ(memory::read(0, 8), "0000FF1200000000");
}

TEST_F(BankTest, OutOfRangeCellsUnknownAndMissingBanksDoNothing) {
  memory::newchk(16, "c");
  ASSERT_TRUE(bank::newbnk("b", 4, 2, 1, 0));
  // The bank covers bytes 0 to 7 of 16, and the whole chunk is filled, so a stray write shows
  // inside the bank as well as behind it.
  memory::wipe(0x55);
  std::string before = memory::read(0, 16);
  // Each coordinate needs its own check: in a 4 wide bank, x = 4 in row 0 would otherwise land on
  // byte 4, which is cell (0, 1). Likewise row 2 would reach byte 8, still inside the chunk but
  // past the bank.
  bank::bset(4, 0, 7);
  bank::bset(0, 2, 7);
  bank::bset(0xFFFFFFFF, 0, 7);
  bank::bset(0, 0xFFFFFFFF, 7);
  bank::bset(0xFFFFFFFF, 0xFFFFFFFF, 7, 0);
  bank::bset("nosuch", 0, 0, 7);
  EXPECT_EQ(memory::read(0, 16), before);
  EXPECT_EQ(bank::bget(0xFFFFFFFF, 0), 0u);
  EXPECT_EQ(bank::bget(4, 1), 0u);
  EXPECT_EQ(bank::bget("nosuch", 0, 0), 0u);
  // The last valid cell, byte 7, still reads the filler, so the zeros above come from the range
  // check and not from the memory.
  EXPECT_EQ(bank::bget(3, 1), 0x55u);

  bank::delbnk("b");
  EXPECT_EQ(bank::bank(), "");
  bank::bset(0, 0, 7);
  EXPECT_EQ(bank::bget(0, 0), 0u);
  // Starting from 9 shows that bnksize writes zeros when no bank is selected, rather than leaving
  // its outputs untouched.
  uint32_t w = 9, h = 9, d = 9;
  bank::bnksize(&w, &h, &d);
  EXPECT_EQ(w + h + d, 0u);
  EXPECT_EQ(memory::read(0, 16), before);
}

TEST_F(BankTest, DataStringReader) {
  struct case_t {
    const char* text;
    const char* chunk;  // the whole 8-byte chunk afterwards, bank made at 2; null: refused
    const char* error;
  };
  // Surplus digits are dropped, missing bytes become zero and a lone last digit is ignored: "a0b"
  // gives A0 00. A number may be followed by other characters but needs at least one digit.
  // 4294967297 is 2^32 + 1 and would pass as depth 1 if it wrapped; 65536 * 65536 is 2^32 and
  // would wrap to a size of 0.
  const case_t cases[] = {
      {"2:1:1:0A0B", "55550A0B55555555", nullptr},
      {"2:1:1:0A0B0C0D", "55550A0B55555555", nullptr},
      {"2:1:1:0A", "55550A0055555555", nullptr},
      {"2:1:1:", "5555000055555555", nullptr},
      {" 2:+1:1:0102", "5555010255555555", nullptr},
      {"2junk:1x:1 :a0b", "5555A00055555555", nullptr},
      {"2:1:2:0102030405", "5555010203045555", nullptr},
      {"2:1:1", nullptr, "ERR Couldn't make bank 'b': data string is misformatted."},
      {"2:x:1:00", nullptr, "ERR Couldn't make bank 'b': data string is misformatted."},
      {"::1:", nullptr, "ERR Couldn't make bank 'b': data string is misformatted."},
      {"+:1:1:", nullptr, "ERR Couldn't make bank 'b': data string is misformatted."},
      {"2147483648:1:1:", nullptr, "ERR Couldn't make bank 'b': data string is misformatted."},
      {"1:1:4294967297:", nullptr, "ERR Couldn't make bank 'b': data string is misformatted."},
      {".bnk", nullptr, "ERR Couldn't make bank 'b': data string is misformatted."},
      // sizes whose product passes 32 bits are refused, never wrapped
      {"-1:-1:1:", nullptr, "ERR Could not create bank 'b': memory req failed."},
      {"65536:65536:1:", nullptr, "ERR Could not create bank 'b': memory req failed."},
      {"1:-1:4:", nullptr, "ERR Could not create bank 'b': memory req failed."},
      {"1:1:3:", nullptr, " !! Could not create bank 'b': depth needs to be either 1, 2 or 4."},
  };
  memory::newchk(8, "c");
  for (const case_t& c : cases) {
    // Without this the bank of the round before would be replaced, and its warning would break the
    // count of one line below.
    bank::reset_banks();
    memory::wipe(0x55);
    take();
    bool made = bank::newbnk("b", c.text, 2);
    std::vector<std::string> lines = take();
    if (c.chunk) {
      EXPECT_TRUE(made) << c.text;
      EXPECT_EQ(memory::read(0, 8), c.chunk) << c.text;
      EXPECT_EQ(lines.size(), 1u) << c.text;  // the request's own line only
    } else {
      EXPECT_FALSE(made) << c.text;
      EXPECT_FALSE(lines.empty()) << c.text;
      if (!lines.empty()) {
        // Only the last line is compared, as other lines may come before the reason for the
        // refusal.
        EXPECT_EQ(lines.back(), c.error) << c.text;
      }
      EXPECT_EQ(memory::read(0, 8), "5555555555555555") << c.text;
      EXPECT_EQ(bank::bank(), "") << c.text;
      // A refused bank must not have grown the chunk on the way.
      int32_t size = 0;
      memory::chkinfo(&size);
      EXPECT_EQ(size, 8) << c.text;
    }
  }
}

TEST_F(BankTest, DepthFourRoundTrip) {
  ASSERT_TRUE(bank::newbnk("q", 3, 2, 4, -1));
  const uint32_t values[] = {0, 1, 0xFFFFFFFF, 0x80000000, 0x12345678, 0xDEADBEEF};
  // Cells are filled row by row, the order in which the export lists them; 0x12345678 appears
  // there as 78563412.
  for (uint32_t i = 0; i < 6; ++i) bank::bset(i % 3, i / 3, values[i]);
  std::string text = bank::expbnk();
  EXPECT_EQ(text, "3:2:4:0000000001000000FFFFFFFF0000008078563412EFBEADDE");
  ASSERT_TRUE(bank::newbnk("r", text, -1));
  EXPECT_EQ(bank::expbnk("r"), text);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(bank::bget("r", i % 3, i / 3), values[i]);
}

TEST_F(BankTest, ReplacementSelectionAndDeletionLines) {
  ASSERT_TRUE(bank::newbnk("a", 2, 2, 1, -1));
  ASSERT_TRUE(bank::newbnk("b", 2, 2, 1, -1));
  take();
  ASSERT_TRUE(bank::newbnk("a", 1, 1, 1, -1));
  std::vector<std::string> lines = take();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], " !! Bank 'a' already exists, deleting it.");
  // A replacement logs only the warning, not the line that a deletion by name makes.
  for (const std::string& l : lines) EXPECT_EQ(l.find("Deleted bank"), std::string::npos) << l;
  std::vector<std::string> names;
  std::vector<int32_t> starts, sizes;
  memory::lsreqs(names, starts, sizes);
  EXPECT_EQ(names, (std::vector<std::string>{"a_bnk", "b_bnk"}));  // the new 'a' went into the old one's gap
  // The old 'a' held bytes 0 to 3, so the one byte of the new one fits at 0 and 'b' stays at 4.
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 4}));

  // a bad depth still deletes the namesake
  EXPECT_FALSE(bank::newbnk("a", 1, 1, 3, -1));
  EXPECT_EQ(bank::expbnk("a"), "");
  EXPECT_EQ(take().back(), " !! Tried to export inexistant bank 'a'.");

  bank::bank("nosuch");
  EXPECT_EQ(take(), std::vector<std::string>{" !! Bank 'nosuch' doesn't exist."});
  EXPECT_EQ(bank::bank(), "");
  bank::bank("b");
  EXPECT_EQ(bank::bank(), "b");
  // Without a name the current bank, here 'b', is deleted, and no line is logged for it. That is
  // why deleting 'b' by name afterwards fails.
  bank::delbnk();
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(bank::bank(), "");
  EXPECT_EQ(bank::expbnk(), "");
  bank::delbnk("b");
  EXPECT_EQ(take(), (std::vector<std::string>{" !! Tried to export inexistant bank.",
                                              " !! Could not delete inexistant bank 'b'."}));

  bank::newbnk("x", 1, 1, 1, -1);
  bank::newbnk("y", 1, 1, 1, -1);
  take();
  bank::reset_banks();
  lines = take();
  // Sorted so that the test does not depend on the order in which the banks are deleted.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"  . Deleted bank 'x'.", "  . Deleted bank 'y'."}));
  EXPECT_EQ(bank::bank(), "");
  memory::lsreqs(names, starts, sizes);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(cap.boxes.empty());
}

TEST_F(BankTest, OwnChunkIsUsedForExportAndDeletionAndKeptAlive) {
  memory::newchk(4, "lvl");
  // A namesake part below the bank's: deleting the bank must not free it.
  uint8_t** other = memory::reqchk(0, 2, "map_bnk", false);
  // The namesake holds bytes 0 and 1, so the bank's part, also called "map_bnk", goes to 2 and 3
  // and fills the chunk.
  ASSERT_TRUE(bank::newbnk("map", 2, 1, 1, -1));
  bank::bset(0, 0, 0xAB);
  bank::bset(1, 0, 0xCD);
  // With another chunk current, the export has to find the cells in "lvl" and then leave the
  // caller's chunk selected.
  memory::chunk("_pimlo_");
  EXPECT_EQ(bank::expbnk("map"), "2:1:1:ABCD");
  EXPECT_EQ(memory::chkinfo(), "_pimlo_");

  // The chunk cannot go while the bank lives; the bank keeps working.
  take();
  memory::delchk("lvl");
  EXPECT_EQ(take(), std::vector<std::string>{"ERR Could not delete chunk 'lvl': its part 'map_bnk' is still in use."});
  bank::bset(1, 0, 0x11);
  EXPECT_EQ(bank::bget("map", 0, 0), 0xABu);
  EXPECT_EQ(bank::expbnk(), "2:1:1:AB11");

  bank::delbnk("map");
  EXPECT_EQ(take(), std::vector<std::string>{"  . Deleted bank 'map'."});
  EXPECT_EQ(memory::chkinfo(), "_pimlo_");
  memory::chunk("lvl");
  EXPECT_EQ(memory::chkptr("map_bnk"), other);
  std::vector<std::string> names;
  std::vector<int32_t> starts, sizes;
  memory::lsreqs(names, starts, sizes);
  // One part left, at 0, means that the bank's own part at 2 was freed, not the first one of that
  // name.
  EXPECT_EQ(starts, std::vector<int32_t>{0});
  // Once the last part is released, the chunk that refused to go above can be deleted.
  memory::unreq(other);
  memory::chunk("_pimlo_");
  memory::delchk("lvl");
  EXPECT_EQ(take(), std::vector<std::string>{"  . Deleted memory chunk 'lvl'."});
}

// Bank files: the disk is asked before the package.
struct BankFileTest : BankTest, testutil::game_dirs_t {
  BankFileTest() : game_dirs_t("game/", "pref/") {}
  void SetUp() override {
    BankTest::SetUp();
    // The package's lvl.bnk holds 0B and the file on disk will hold 0A, so the exported byte tells
    // which one was read.
    ASSERT_EQ(testutil::open_package({{"main.lua", ""}, {"lvl.bnk", "1:1:1:0B"}, {"pk.bnk", "2:1:1:0C0D"}}), "");
  }
  void TearDown() override {
    file::closeprj();
    BankTest::TearDown();
  }
};

TEST_F(BankFileTest, DiskBeforePackage) {
  testutil::write_file(tmp.path + "game/lvl.bnk", "1:1:1:0A");
  take();
  ASSERT_TRUE(bank::newbnk("lvl", "lvl.bnk", -1));
  EXPECT_EQ(bank::expbnk(), "1:1:1:0A");
  for (const std::string& l : take()) EXPECT_EQ(l.find("Loading"), std::string::npos) << l;

  ASSERT_TRUE(bank::newbnk("pk", "pk.bnk", -1));
  EXPECT_EQ(bank::expbnk(), "2:1:1:0C0D");
  std::vector<std::string> lines = take();
  ASSERT_GE(lines.size(), 2u);
  // Only the start is compared, because the rest of the line depends on the file's path.
  EXPECT_EQ(lines[0].rfind(" !! Could not open file '", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "  . Loading pk.bnk");

  // the contents are a data string, never another file name
  testutil::write_file(tmp.path + "game/ref.bnk", "lvl.bnk");
  // The named lvl.bnk exists and is valid, so this would succeed if the contents were followed as
  // a file name.
  EXPECT_FALSE(bank::newbnk("r", "ref.bnk", -1));
  EXPECT_EQ(take().back(), "ERR Couldn't make bank 'r': data string is misformatted.");
}

TEST_F(BankTest, BankInAChunkNamedEmptyIsExportedAndReleasedThere) {
  // A chunk named "" is never selected by name, but becomes current when a
  // deletion falls back on it; a bank made there must still find its bytes.
  memory::newchk(4, "");
  memory::chunk_t* empty = memory::_find_chk("");
  // Set directly, since selecting by name can't reach this chunk.
  __state->chunk = empty;
  memory::wipe(0x99);
  ASSERT_TRUE(bank::newbnk("e", 2, 1, 1, -1));
  bank::bset(1, 0, 0x42);
  memory::chunk("_pimlo_");
  // Different filler in the other chunk: an export that read its bytes would not give 0042.
  memory::wipe(0x11);
  EXPECT_EQ(bank::expbnk("e"), "2:1:1:0042");
  EXPECT_EQ(memory::chkinfo(), "_pimlo_");
  bank::delbnk("e");
  EXPECT_EQ(memory::chkinfo(), "_pimlo_");
  // The part must be released in the bank's own chunk although "_pimlo_" is the current one.
  EXPECT_TRUE(empty->parts.empty());
}
