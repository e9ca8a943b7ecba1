// Log sinks, error reports and their box, duplicate logs and hex text.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pimlo/base/debug.h"
#include "pimlo/file/file.h"
#include "testutil.h"

using namespace pimlo;

namespace {
// Without a title or developer the platform's preference folder may hold a
// doubled separator, which the resolver collapses; compare without it.
std::string squash(std::string p) {
  for (size_t i; (i = p.find("//")) != std::string::npos;) p.erase(i, 1);
  return p;
}
}  // namespace

TEST(Debug, HexDigitsBytesAndPrefix) {
  struct row_t {
    int32_t v;
    bool bytes, prefix;
    const char* out;
  } rows[] = {
      {255, true, true, "0xFF"},        {256, true, true, "0x0100"},      {256, false, true, "0x100"},
      {-1, true, false, "FFFFFFFF"},    {0, true, false, "00"},           {0, false, false, "0"},
      {0xABC, true, false, "0ABC"},     {0xABC, false, false, "ABC"},     {0x10000, true, true, "0x010000"},
      {0x1000000, true, true, "0x01000000"}, {INT32_MIN, false, true, "0x80000000"},
  };
  for (const row_t& r : rows) EXPECT_EQ(debug::hex(r.v, r.bytes, r.prefix), r.out) << r.v;
}

TEST(Debug, LinesCarryTheirPrefixes) {
  testutil::capture_t cap;
  debug::log("a");
  debug::w_log("b");
  debug::log("");
  EXPECT_EQ(cap.lines, (std::vector<std::string>{"  . a", " !! b", "  . "}));
}

// The log, its duplicates and the error box, in one life of the log file.
TEST(Debug, LogDuplicatesAndErrorBox) {
  std::string pref = file::pref_path();
  ASSERT_FALSE(pref.empty());
  testutil::capture_t cap;
  debug::start_log("unit_log.txt");
  EXPECT_EQ(debug::logpath(), pref + "unit_log.txt");
  EXPECT_TRUE(cap.has("  . Starting log."));
  EXPECT_TRUE(cap.has("  . Writing to " + pref + "unit_log.txt"));

  // No duplicate yet: the box names the log file.
  debug::r_log("first");
  ASSERT_EQ(cap.boxes.size(), 1u);
  std::string title;
  file::prjtitle(&title, nullptr);
  EXPECT_EQ(cap.boxes[0], title + " has encountered an error\n"
                                  "Please send this to the developers to help them resolve this issue:\n"
                                  "ERR first\nFull log is available at: " +
                              pref + "unit_log.txt");

  // Numbered duplicates skip names that exist; each starts as a full copy.
  testutil::write_file(pref + "unit_crash_000.txt", "x");
  testutil::write_file(pref + "unit_crash_001.txt", "x");
  debug::logdupe("unit_crash");
  EXPECT_EQ(squash(debug::duppath()), squash(pref + "unit_crash_002.txt"));
  debug::log("after first dupe");
  debug::logdupe("unit_crash");
  EXPECT_EQ(squash(debug::duppath()), squash(pref + "unit_crash_003.txt"));
  debug::r_log("second");
  EXPECT_EQ(squash(cap.boxes.back().substr(cap.boxes.back().rfind('\n') + 1)),
            squash("Full log is available at: " + pref + "unit_crash_003.txt"));
  debug::end_log();

  std::string log = testutil::read_file(pref + "unit_log.txt");
  std::string first = testutil::read_file(pref + "unit_crash_002.txt");
  std::string second = testutil::read_file(pref + "unit_crash_003.txt");
  EXPECT_EQ(log.rfind("  . Starting log.\n", 0), 0u);
  EXPECT_NE(log.find("ERR first\n"), std::string::npos);
  // The second duplicate ends byte-identical to the log; the first stopped
  // when the second took over.
  EXPECT_EQ(second, log);
  EXPECT_EQ(first, log.substr(0, first.size()));
  EXPECT_NE(first.find("Closing previous dupe."), std::string::npos);
  EXPECT_EQ(first.find("ERR second"), std::string::npos);
  for (const char* f : {"unit_log.txt", "unit_crash_000.txt", "unit_crash_001.txt", "unit_crash_002.txt",
                        "unit_crash_003.txt"})
    std::remove((pref + f).c_str());
}

TEST(Debug, DuplicateThatCannotOpenIsNeverNamed) {
  std::string pref = file::pref_path();
  testutil::capture_t cap;
  debug::start_log("unit_log2.txt");
  // A base inside a folder that does not exist makes the open fail.
  debug::logdupe("no_such_folder/unit_blocked");
  EXPECT_EQ(debug::duppath(), "");
  debug::r_log("boom");
  EXPECT_EQ(cap.boxes.back().substr(cap.boxes.back().rfind('\n') + 1),
            "Full log is available at: " + pref + "unit_log2.txt");
  debug::end_log();
  std::remove((pref + "unit_log2.txt").c_str());
}

// The box's last line names where the full log is, or says that there is none.
TEST(Debug, BoxSaysWhereTheLogIs) {
  std::string pref = file::pref_path();
  struct row_t {
    const char* log;   // the log file's name in the preference folder
    const char* dupe;  // a duplicate's base, or null
    std::string last;  // the box's last line
  } rows[] = {
      {"unit_log3.txt", nullptr, "Full log is available at: " + pref + "unit_log3.txt"},
      {"unit_log3.txt", "unit_where", "Full log is available at: " + pref + "unit_where_000.txt"},
      // A folder that does not exist: the log cannot be created.
      {"no_such_folder/unit_log3.txt", nullptr, "No log file could be written."},
  };
  for (const row_t& r : rows) {
    testutil::capture_t cap;
    debug::start_log(r.log);
    if (r.dupe) debug::logdupe(r.dupe);
    debug::r_log("boom");
    ASSERT_FALSE(cap.boxes.empty());
    const std::string& box = cap.boxes.back();
    EXPECT_EQ(squash(box.substr(box.rfind('\n') + 1)), squash(r.last)) << r.log;
    debug::end_log();
  }
  std::remove((pref + "unit_log3.txt").c_str());
  std::remove((pref + "unit_where_000.txt").c_str());
}

TEST(DebugDeath, AbortWritesItsLineShutsDownAndExitsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(debug::abort("x"), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT((debug::assert)(false, "m"), ::testing::ExitedWithCode(1), "");
  (debug::assert)(true, "never");
}
