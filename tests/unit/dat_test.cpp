// Dat stores and the dat file: exact bytes of what a save writes, what opening
// makes of older, newer, unversioned and damaged files, and the key rules.
// Dat images are written out by hand here, record by record.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "pimlo/file/dat.h"
#include "pimlo/file/file.h"
#include "pimlo/file/dat_testing.h"
#include "testutil.h"

namespace file = pimlo::file;
namespace fs = std::filesystem;
using testutil::capture_t;
using testutil::read_file;
using testutil::write_file;

namespace {

// One record: key length, key, value length (little-endian), value.
std::string rec(const std::string& key, const std::string& value) {
  // The length field is four bytes whatever the size, low byte first: a value of 258 bytes is
  // written as 02 01 00 00. The key's length has a single byte, so callers must pass keys of at
  // most 255 characters.
  uint32_t n = uint32_t(value.size());
  std::string out(1, char(key.size()));
  out += key;
  for (int i = 0; i < 4; ++i) out += char((n >> (8 * i)) & 0xFF);
  return out + value;
}

// The explicit 15 is 1 length byte, 9 key characters, 4 length bytes and 1 value character;
// without it the string would end at the first zero byte. The "6" is a literal of its own because
// \x00 would otherwise take it in as another hex digit.
const std::string version_record = std::string("\x09__pmk_ver\x01\x00\x00\x00" "6", 15);

// Open stores live in the global file::__datas, so they are dropped after every test; a store left
// there would still count as open in the next one.
class DatTest : public ::testing::Test, protected testutil::game_dirs_t {
 protected:
  DatTest() : game_dirs_t("", "pref/") {}  // stores open relative to the current folder
  void TearDown() override {
    file::__datas.clear();
  }
};

TEST_F(DatTest, NewStoreSavesOneVersionRecord) {
  capture_t cap;
  file::newdat("save", "s");
  EXPECT_EQ(file::__datas["s"].path, tmp.path + "save.pmk");
  // Opening alone puts the version entry into the store; nothing has been saved yet.
  EXPECT_EQ(file::__datas["s"].values.size(), 1u);
  EXPECT_EQ(file::getdat("s", "__pmk_ver"), "6");
  file::savdat("s");
  EXPECT_EQ(read_file(tmp.path + "save.pmk"), version_record);
  EXPECT_EQ(cap.lines, (std::vector<std::string>{"  . Opened empty dat 's'.",
                                                   "  . Saved dat 's' to: " + tmp.path + "save.pmk"}));
  // The same file under its full name; the one-argument form names the store
  // after the path.
  file::newdat("save.pmk");
  EXPECT_EQ(file::__datas["save.pmk"].path, tmp.path + "save.pmk");
  EXPECT_TRUE(cap.has("  . Opened dat 'save.pmk' with 1 blocks."));
  // Nothing but the store's file is left in the folder.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(tmp.path)) names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"pref", "save.pmk"}));
}

// Each row gives a file image and what opening must make of it. A version that is not newer moves
// to "__prv_ver" exactly as stored, and "__pmk_ver" becomes "6": the older file's two records
// therefore give three entries. The unversioned file repeats "k", which counts as one block. The
// twenty digits of the last row exceed 64 bits and must still compare as newer.
TEST_F(DatTest, StoredVersions) {
  struct {
    const char* name;
    std::string image;
    const char* previous;  // null: no "__prv_ver"
    size_t entries;        // after opening
    const char* line;
  } cases[] = {
      {"older", rec("__pmk_ver", "5") + rec("k", "v"), "5", 3, "  . Opened dat 'd' with 2 blocks."},
      {"blanks and sign", rec("__pmk_ver", " +5x") + rec("k", "v"), " +5x", 3, "  . Opened dat 'd' with 2 blocks."},
      {"no digits", rec("__pmk_ver", "abc"), "abc", 2, "  . Opened dat 'd' with 1 blocks."},
      {"unversioned", rec("k", "v") + rec("k", "w"), nullptr, 2, "  . Opened dat 'd' with 1 blocks."},
      {"newer", rec("k", "v") + rec("__pmk_ver", "7"), nullptr, 1, nullptr},
      {"far newer", rec("__pmk_ver", "99999999999999999999"), nullptr, 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(tmp.path + "d.pmk", c.image);
    capture_t cap;
    // The name "d" is reused in every round, so opening has to replace the store of the round
    // before; entries left over from it would spoil the size check.
    file::newdat("d", "d");
    const auto& values = file::__datas["d"].values;
    EXPECT_EQ(values.size(), c.entries);
    EXPECT_EQ(file::getdat("d", "__pmk_ver"), "6");
    EXPECT_EQ(values.count("__prv_ver") == 1, c.previous != nullptr);
    if (c.previous) {
      EXPECT_EQ(file::getdat("d", "__prv_ver"), c.previous);
    }
    if (c.line) {
      EXPECT_EQ(cap.lines, std::vector<std::string>{c.line});
    } else {
      EXPECT_EQ(cap.lines, (std::vector<std::string>{" !! Cannot use file " + tmp.path +
                                                         "d.pmk because it was made with a newer version of Pimlo.",
                                                     "  . Opened empty dat 'd'."}));
    }
  }
  EXPECT_EQ(file::getdat("d", "k"), "");  // the newer file's entries are gone
}

TEST_F(DatTest, RefusedNewerFileIsNeverOverwritten) {
  std::string newer = rec("__pmk_ver", "7") + rec("level", "42");
  write_file(tmp.path + "n.pmk", newer);
  file::newdat("n", "n");
  capture_t cap;
  // Passing true makes setdat save at once, so this call and the savdat after it each give one
  // warning.
  file::setdat("n", "level", "1", true);
  file::savdat("n");
  EXPECT_EQ(read_file(tmp.path + "n.pmk"), newer);
  std::string warning = " !! Not saving dat 'n': " + tmp.path + "n.pmk was made with a newer version of Pimlo.";
  EXPECT_EQ(cap.lines, (std::vector<std::string>{warning, warning}));
}

// Each tail breaks off in a different field of a second record: two of five key bytes, two of four
// length bytes, or three of five value bytes. Opening keeps what came before and reports no error.
TEST_F(DatTest, CutRecordsEndTheFile) {
  std::string whole = rec("a", "x");
  struct {
    const char* name;
    std::string tail;
  } cases[] = {
      {"in the key", std::string("\x05" "ab", 3)},
      {"in the length", std::string("\x01" "b\x02\x00", 4)},
      {"in the value", std::string("\x01" "b\x05\x00\x00\x00" "abc", 9)},
      // A length of 4 GiB over three bytes: nothing that size is allocated.
      {"huge length", std::string("\x01" "b\xff\xff\xff\xff" "abc", 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(tmp.path + "c.pmk", whole + c.tail);
    capture_t cap;
    file::newdat("c", "c");
    EXPECT_EQ(cap.lines, std::vector<std::string>{"  . Opened dat 'c' with 1 blocks."});
    file::savdat("c");
    // The whole record stays, the cut one is dropped; records in key order.
    EXPECT_EQ(read_file(tmp.path + "c.pmk"), version_record + whole);
  }
}

TEST_F(DatTest, KeysAndValues) {
  file::newdat("k", "k");
  capture_t cap;
  // 255 is the longest key whose length fits the record's single length byte; 256 is the first
  // that does not. The value with zero bytes is built with its length, so that the zeros inside
  // and at the end survive.
  std::string zeros("a\0b\0\0", 5), longest(255, 'k'), too_long(256, 'k');
  file::setdat("k", "z", zeros, false);
  file::setdat("k", longest, "255", false);
  file::setdat("k", too_long, "256", false);
  file::setdat("k", "", "empty", false);
  // filetodat applies the same key rules and reports them under setdat's name, hence the two
  // repeated messages.
  file::filetodat("k", too_long, tmp.path + "k.pmk");
  file::filetodat("k", "", tmp.path + "k.pmk");
  EXPECT_EQ(cap.lines, (std::vector<std::string>{
                           "ERR Key is too long for setdat() call. (>255)", "ERR Empty key for setdat() call.",
                           "ERR Key is too long for setdat() call. (>255)", "ERR Empty key for setdat() call."}));
  write_file(tmp.path + "blob", std::string("\0\xff", 2));
  file::filetodat("k", "blob", tmp.path + "blob");
  file::filetodat("k", "gone", tmp.path + "no such file");
  file::savdat("k");
  file::newdat("k", "k");  // reopened from the file
  EXPECT_EQ(file::getdat("k", "z"), zeros);
  EXPECT_EQ(file::getdat("k", longest), "255");
  EXPECT_EQ(file::getdat("k", "blob"), std::string("\0\xff", 2));
  // A file that cannot be read still leaves an entry, with an empty value. getdat also gives ""
  // for a key that is absent, so only the count tells the two apart.
  EXPECT_TRUE(file::__datas["k"].values.count("gone"));
  EXPECT_EQ(file::getdat("k", "gone"), "");
  // The six are "z", the 255-character key, "blob", "gone", "__pmk_ver" and the "__prv_ver" that
  // reopening added.
  EXPECT_EQ(file::__datas["k"].values.size(), 6u);  // with both version keys

  file::remdat("k", "z");
  EXPECT_EQ(file::getdat("k", "z"), "");
  file::clrdat("k");
  file::savdat("k");
  EXPECT_EQ(read_file(tmp.path + "k.pmk"), version_record);
}

TEST_F(DatTest, WritingOutAndClosing) {
  file::newdat("w", "w");
  file::setdat("w", "text", "hello", false);
  capture_t cap;
  file::dattofile("w", "text", "out.txt");
  // The output goes to the preference folder, not to the folder that holds the store's own file.
  EXPECT_EQ(read_file(file::__prefpath + "out.txt"), "hello");
  file::dattofile("w", "none", "out2.txt");
  file::deldat("w");
  EXPECT_EQ(cap.lines, (std::vector<std::string>{"  . Done writing to '" + file::__prefpath + "out.txt'.",
                                                   "ERR Couldn't find 'none' in data 'w'.",
                                                   "  . Closed dat 'w'."}));
  EXPECT_FALSE(file::_exists(file::__prefpath + "out2.txt"));
  EXPECT_EQ(file::__datas.count("w"), 0u);
}

TEST_F(DatTest, StoresThatAreNotOpenDoNothing) {
  capture_t cap;
  file::setdat("x", "k", "v", true);
  // The empty key gives no error here, so an unopened store is noticed before the key is checked.
  file::filetodat("x", "", "nothing");
  file::dattofile("x", "k", "out.txt");
  file::remdat("x", "k");
  file::clrdat("x");
  file::savdat("x");
  file::deldat("x");
  EXPECT_EQ(file::getdat("x", "k"), "");
  EXPECT_EQ(file::getdat("pimlo", "manual"), "");
  EXPECT_TRUE(cap.lines.empty());
  // Looking up a store that is not open must not create it, as a plain operator[] on the map
  // would.
  EXPECT_TRUE(file::__datas.empty());
}

TEST_F(DatTest, FailedSaveIsAWarning) {
  file::newdat("nowhere/s", "s");  // its folder does not exist
  capture_t cap;
  file::savdat("s");
  ASSERT_EQ(cap.lines.size(), 1u);
  EXPECT_EQ(cap.lines[0], " !! Could not save dat 's' to: " + tmp.path + "nowhere/s.pmk: No such file or directory");

  // A store whose file cannot be replaced keeps its old file whole.
  write_file(tmp.path + "ro.pmk", rec("__pmk_ver", "6") + rec("k", "old"));
  file::newdat("ro", "ro");
  file::setdat("ro", "k", "new", false);
  {
    // Files may grow to 8 bytes only: the new image cannot be written whole.
    struct limit_t {
      rlimit old{};
      void (*handler)(int);
      // Writing past the limit raises SIGXFSZ, which ends the process by default. The signal is
      // ignored before the limit is lowered, so that the write fails with an error instead; the
      // destructor undoes both in reverse order.
      limit_t() : handler(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &old);
        // Only the soft limit drops. The hard one stays as it was, because an ordinary process
        // could not raise it again afterwards.
        rlimit small{8, old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
      }
      ~limit_t() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, handler);
      }
    } limit;
    cap.take();
    file::savdat("ro");
  }
  ASSERT_EQ(cap.lines.size(), 1u);
  EXPECT_EQ(cap.lines[0].rfind(" !! Could not save dat 'ro'", 0), 0u) << cap.lines[0];
  // The new image would take 24 bytes, 15 for the version record and 9 for "k", so it passes the
  // 8-byte limit. The old file must come through unchanged, which a save that wrote straight over
  // it could not give.
  EXPECT_EQ(read_file(tmp.path + "ro.pmk"), rec("__pmk_ver", "6") + rec("k", "old"));
}

}  // namespace
