// Path model, files, enc files and folders, in a temporary tree with an
// executable folder and a preference folder.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

#include "pimlo/base/bytes.h"
#include "pimlo/file/file.h"
#include "pimlo/file/png.h"
#include "pimlo/file/project.h"
#include "pimlo/file/file_testing.h"
#include "testutil.h"

namespace file = pimlo::file;
namespace fs = std::filesystem;
using testutil::capture_t;
using testutil::read_file;
using testutil::write_file;

namespace {

class FileTest : public ::testing::Test, protected testutil::game_dirs_t {
 protected:
  std::string cwd;

  void SetUp() override {
    char buf[PATH_MAX];
    cwd = getcwd(buf, sizeof buf) ? buf : "/";
  }
  void TearDown() override {
    if (chdir(cwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << cwd;
  }
};

TEST(PathText, Simplify) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"/a//b/./c/", "/a/b/c/"},
      {"/a/b/../../c", "/c"},
      {"../x", "../x"},
      {"/a/b/..", "/a"},
      {"/a/b/../c", "/a/c"},
      {"/a/b/c/../../d", "/a/d"},
      {"a/b/.", "a/b"},
      {"/.", "/"},
      {"a/../b", "a/../b"},  // nothing remembered before ".." to go back to
      {"/..", "/.."},
      {"a//", "a/"},
      {"./a", "./a"},
      {"/x/./../y", "/y"},  // the name after a dropped "./" is looked at again
      {"a/./../b", "a/../b"},
      {"/a/..", "/"},  // never below the root
      {"/a/../", "/"},
      {"/a/../b", "/b"},
      {"/a/.../b/..x", "/a/.../b/..x"},
      {"a\\\\b\\.\\c", "a\\b\\c"},
  };
  for (const auto& c : cases) EXPECT_EQ(file::_smp_path(c.in), c.out) << c.in;
}

TEST_F(FileTest, RelativeToWorkingFolder) {
  file::__work_path = "/g/game/";
  struct {
    const char* in;
    bool simplify;
    const char* out;
  } cases[] = {
      {"/g/game/data.pmk", false, "data.pmk"}, {"/g/game/", false, ""},
      {"/g/", false, "../"},                   {"/g/gamex/save/", false, "../gamex/save/"},
      {"/tmp/x", false, "../../tmp/x"},        {"rel/x", false, "rel/x"},
      {"/g/game/a/../b", true, "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(file::_rel_path(c.in, c.simplify), c.out) << c.in;
}

TEST_F(FileTest, AbsoluteTestAndJoining) {
  EXPECT_EQ(file::_at_path("a:b"), "a:b");
  EXPECT_EQ(file::_at_path("\\x"), "\\x");
  EXPECT_EQ(file::_at_path("a"), pref + "a");
  file::__prefpath.clear();  // before the preference folder is known
  EXPECT_EQ(file::_at_path("a"), exe + "a");
  EXPECT_EQ(file::absolute_path("x/../y"), exe + "y");
  EXPECT_EQ(file::get_path("", true, false), exe);
}

TEST_F(FileTest, CopyOnFirstUseThenTheCopyWins) {
  fs::create_directories(exe + "data");
  write_file(exe + "data/lvl.txt", "one");
  capture_t cap;
  std::string p = file::get_path("data/lvl.txt", false, false);
  EXPECT_EQ(p, pref + "data/lvl.txt");
  EXPECT_EQ(read_file(p), "one");
  write_file(exe + "data/lvl.txt", "two");
  EXPECT_EQ(file::get_path("data/lvl.txt", false, false), p);
  EXPECT_EQ(file::file("data/lvl.txt"), "one");
  EXPECT_TRUE(cap.lines.empty());

  // A folder is copied as a folder, with what it holds.
  fs::create_directories(exe + "levels/a");
  write_file(exe + "levels/a/b.txt", "deep");
  p = file::get_path("levels", false, true);
  EXPECT_EQ(p, pref + "levels");
  EXPECT_TRUE(file::_isfolder(p));
  EXPECT_EQ(read_file(pref + "levels/a/b.txt"), "deep");
  file::mkdir("levels/new", false);
  EXPECT_TRUE(file::_isfolder(pref + "levels/new"));
}

TEST_F(FileTest, MissingNames) {
  capture_t cap;
  EXPECT_EQ(file::get_path("/no/such/file", false, true), "/no/such/file");
  EXPECT_EQ(file::get_path("fresh.txt", false, true), pref + "fresh.txt");
  EXPECT_TRUE(cap.lines.empty());
  EXPECT_EQ(file::get_path("nope.txt", false, false), "");
  EXPECT_EQ(cap.lines, std::vector<std::string>{"ERR Could not find 'nope.txt'."});
  EXPECT_EQ(cap.boxes.size(), 1u);
  // The package lookup: relative to the working folder, nothing copied.
  write_file(exe + "data.pmk", "x");
  EXPECT_EQ(file::get_path("data.pmk", true, true), "data.pmk");
  EXPECT_FALSE(file::_exists(pref + "data.pmk"));
}

TEST_F(FileTest, Extensions) {
  struct {
    const char* name;
    const char* ext;
    const char* out;
  } cases[] = {
      {"/x/a", "png", "/x/a.png"},           {"/x/a", ".png", "/x/a.png"}, {"/x/a.png", "png", "/x/a.png"},
      {"/x/a.PNG", "png", "/x/a.PNG.png"},   {"/x/a", "", "/x/a."},
  };
  for (const auto& c : cases) EXPECT_EQ(file::get_path(c.name, c.ext, false, true), c.out) << c.name;
}

TEST_F(FileTest, StartUpFolders) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  std::string real(self, size_t(n));
  std::string folder = real.substr(0, real.rfind('/') + 1);
  // Started through PATH or with no program path: the system knows where.
  for (const char* argv0 : {"pimlo_unit", ""}) {
    EXPECT_EQ(file::init_files(argv0), folder) << argv0;
    EXPECT_EQ(file::__work_path, folder);
    EXPECT_EQ(file::__load_path, folder);
    EXPECT_TRUE(file::__prefpath.empty());
    char buf[PATH_MAX];
    EXPECT_EQ(std::string(getcwd(buf, sizeof buf)) + "/", folder);
  }
  EXPECT_EQ(file::__exe_name, real.substr(real.rfind('/') + 1));
  // A path through a linked folder gives the real folder.
  fs::create_directory_symlink(exe, tmp.path + "link");
  write_file(exe + "game.bin", "");
  char realexe[PATH_MAX];
  ASSERT_TRUE(realpath(exe.c_str(), realexe));
  EXPECT_EQ(file::init_files(tmp.path + "link/game.bin"), std::string(realexe) + "/");
  EXPECT_EQ(file::__exe_name, "game.bin");
  EXPECT_EQ(file::exe_name(false), "game");
}

TEST_F(FileTest, WriteAndReadThroughThePreferenceFolder) {
  capture_t cap;
  EXPECT_TRUE(file::file("save.txt", std::string("a\0b", 3)));
  EXPECT_EQ(read_file(pref + "save.txt"), std::string("a\0b", 3));
  EXPECT_EQ(file::file("save.txt"), std::string("a\0b", 3));
  EXPECT_TRUE(cap.has("  . Successfully wrote 'save.txt'."));

  cap.lines.clear();
  EXPECT_FALSE(file::file("nodir/x.txt", "y"));
  EXPECT_EQ(cap.lines, std::vector<std::string>{"ERR Could not create file 'nodir/x.txt': No such file or directory."});

  // A write that fails after opening is a warning with the reason, never success.
  cap.lines.clear();
  EXPECT_FALSE(file::file("/dev/full", "x"));
  EXPECT_FALSE(file::encfile("/dev/full", "x"));
  EXPECT_EQ(cap.lines, (std::vector<std::string>{" !! Could not write file '/dev/full': No space left on device.",
                                                 " !! Could not write file '/dev/full': No space left on device."}));

  cap.lines.clear();
  EXPECT_EQ(file::file("missing.txt"), "");
  fs::create_directories(pref + "adir");
  EXPECT_EQ(file::file("adir"), "");
  EXPECT_EQ(cap.lines, (std::vector<std::string>{
                           " !! Could not open file '" + pref + "missing.txt': No such file or directory.",
                           " !! Could not open file '" + pref + "adir': Is a directory.",
                       }));
}

// A save is replaced as a whole, but what a game may rely on stays: a link
// still leads to the file it named, and the file keeps its permissions.
TEST_F(FileTest, ReplacingASaveKeepsItsLinkAndMode) {
  write_file(pref + "real.sav", "old");
  fs::permissions(pref + "real.sav", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(pref + "real.sav", pref + "link.sav");
  capture_t cap;
  EXPECT_TRUE(file::file("link.sav", "new save"));
  EXPECT_TRUE(fs::is_symlink(pref + "link.sav"));
  EXPECT_EQ(read_file(pref + "real.sav"), "new save");
  EXPECT_EQ(fs::status(pref + "real.sav").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(pref)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.sav", "real.sav"}));
}

TEST_F(FileTest, EncFiles) {
  ASSERT_TRUE(file::encfile("h.enc", "hello"));
  EXPECT_EQ(read_file(pref + "h.enc"), std::string("\x00\x00\x00\x05\x78\x01\xcb\x48\xcd\xc9\xc9\x07\x00\x06\x2c\x02\x15", 17));
  EXPECT_EQ(file::encfile("h.enc"), "hello");
  ASSERT_TRUE(file::encfile("e.enc", ""));
  EXPECT_EQ(read_file(pref + "e.enc"), std::string("\x00\x00\x00\x00\x78\x01\x03\x00\x00\x00\x00\x01", 12));
  EXPECT_EQ(file::encfile("e.enc"), "");
}

TEST_F(FileTest, DecodeFailures) {
  const std::string stream("\x78\x01\xcb\x48\xcd\xc9\xc9\x07\x00\x06\x2c\x02\x15", 13);
  auto sized = [&](const char* n) { return std::string(n, 4) + stream; };
  struct {
    std::string data;
    int code;  // 0: decodes to "hello"
  } cases[] = {
      {"abc", -10000},
      {sized("\x80\x00\x00\x00"), -10000},
      {sized("\x00\x00\x00\x02"), -5},
      {std::string("\x00\x00\x00\x05", 4) + stream.substr(0, 6), -3},
      {std::string("\x00\x00\x00\x05\x78\x02", 6) + stream.substr(2), -3},
      // A size the stream cannot produce is refused before any allocation.
      {sized("\x7f\xff\xff\xff"), -3},
      {sized("\x00\x00\x03\xe8"), 0},  // larger than needed but possible: accepted
  };
  for (const auto& c : cases) {
    capture_t cap;
    std::string out = file::_dec(c.data, "pkg/x.enc");
    if (c.code == 0) {
      EXPECT_EQ(out, "hello");
      EXPECT_TRUE(cap.lines.empty());
    } else {
      EXPECT_EQ(out, "");
      EXPECT_EQ(cap.lines, std::vector<std::string>{"ERR Failed to decode 'pkg/x.enc' with error code " +
                                                    std::to_string(c.code)});
    }
  }
}

TEST_F(FileTest, FoldersAndNames) {
  capture_t cap;
  file::mkdir("a/b/c", false);
  EXPECT_TRUE(file::_isfolder(pref + "a/b/c"));
  EXPECT_TRUE(file::isfolder(""));
  EXPECT_FALSE(file::isfile(""));
  auto names = file::ls("a", true);
  EXPECT_NE(std::find(names.begin(), names.end(), "."), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "b"), names.end());
  EXPECT_TRUE(file::ls("nowhere", true).empty());

  file::__work_path = pref;
  EXPECT_EQ(file::cd("a/b"), "a/b/");
  EXPECT_EQ(file::cd("zz"), "a/b/");
  EXPECT_TRUE(cap.has("  . Directory 'zz' not found from a/b/"));

  write_file(pref + "log_000.txt", "");
  write_file(pref + "log_001.txt", "");
  EXPECT_EQ(file::namefind("log_", ".txt", 3), pref + "log_002.txt");
  EXPECT_EQ(file::namefind("%d", "", 0), pref + "%d0");
  EXPECT_EQ(file::namefind("n", "", -2), pref + "n0");

  // rm of a file found only beside the executable removes the copy.
  write_file(exe + "only.txt", "x");
  file::rm("only.txt");
  EXPECT_TRUE(file::_exists(exe + "only.txt"));
  EXPECT_FALSE(file::_exists(pref + "only.txt"));
  EXPECT_TRUE(cap.has("  . Removed file 'only.txt'."));
}

TEST_F(FileTest, ClearingNeverFollowsLinksOut) {
  std::string outside = tmp.path + "outside/";
  fs::create_directories(outside + "inner");
  write_file(outside + "keep.txt", "k");
  write_file(outside + "inner/keep2.txt", "k");
  std::string target = pref + "target";
  fs::create_directories(target + "/sub/deeper");
  write_file(target + "/sub/deeper/f.txt", "");
  write_file(target + "/.hidden", "");
  write_file(target + "/g.txt", "");
  fs::create_directory_symlink(outside, target + "/link");
  fs::create_directory_symlink(outside, target + "/sub/link2");

  file::abs_mkdir(target, true);
  EXPECT_TRUE(file::_exists(outside + "keep.txt"));
  EXPECT_TRUE(file::_exists(outside + "inner/keep2.txt"));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(target)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{".hidden"});
}

TEST_F(FileTest, PackageFirstThenDisk) {
  ASSERT_EQ(testutil::open_package(
                {{"a.enc", std::string("\x00\x00\x00\x02\x78\x01\xcb\xc8\x04\x00\x01\x3b\x00\xd2", 14)},
                 {"bad.enc", "xyz"},
                 {"empty.txt", ""},
                 {"t.txt", "packed"}}),
            "");
  write_file(pref + "empty.txt", "from disk");
  capture_t cap;
  EXPECT_EQ(file::prjfile("t.txt"), "packed");
  EXPECT_EQ(file::prjfile("empty.txt"), "from disk");  // an empty entry turns to the disk
  EXPECT_EQ(file::encprjfile("a.enc"), "hi");
  EXPECT_EQ(file::encprjfile("bad.enc"), "");
  EXPECT_TRUE(cap.has("ERR Failed to decode 'bad.enc' with error code -10000"));
  file::closeprj();
}

TEST_F(FileTest, DesktopFromHome) {
  const char* old = std::getenv("HOME");
  std::string saved_home = old ? old : "";
  std::string home = tmp.path + "home";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(file::desktop_path(), "");
  fs::create_directories(home + "/Desktop");
  EXPECT_EQ(file::desktop_path(), home + "/Desktop");
  unsetenv("HOME");
  EXPECT_EQ(file::desktop_path(), "");
  if (old) setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace

namespace {

// What the save writer sees of a disk the test cannot fill: the temporary
// file refused with one error, and a chosen amount of free space.
int __tmp_refusal = 0;
int64_t __free = 0;
int refused_tmp(const char*) {
  errno = __tmp_refusal;
  return -1;
}
int64_t some_free(int) { return __free; }

struct save_sys_swap_t {
  file::_save_sys_t saved = file::__save_sys;
  save_sys_swap_t() { file::__save_sys = {refused_tmp, some_free}; }
  ~save_sys_swap_t() { file::__save_sys = saved; }
};

}  // namespace

// When no temporary file can be made beside a save, the old save is kept
// unless the folder alone refuses new files and the new bytes surely fit.
TEST_F(FileTest, NoTemporaryFileNeverCostsTheOldSave) {
  struct {
    int refusal;
    int64_t free;
    bool written;
    std::string line;
  } cases[] = {
      {ENOSPC, 1 << 20, false, " !! Could not write file 'save': No space left on device."},
      {EDQUOT, 1 << 20, false, " !! Could not write file 'save': Disk quota exceeded."},
      // A folder the game may not add to: in place, once the bytes fit.
      {EACCES, 1 << 20, true, "  . Successfully wrote 'save'."},
      {EROFS, 1 << 20, true, "  . Successfully wrote 'save'."},
      {EACCES, 3, false, " !! Could not write file 'save': No space left on device."},
      // Room unknown: not written, and the folder's refusal is the reason given.
      {EACCES, -1, false, " !! Could not write file 'save': Permission denied."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    SCOPED_TRACE(c.free);
    write_file(pref + "save", "old save");
    capture_t cap;
    {
      save_sys_swap_t swap;
      __tmp_refusal = c.refusal;
      __free = c.free;
      EXPECT_EQ(file::file("save", "the new save"), c.written);
    }
    EXPECT_EQ(read_file(pref + "save"), c.written ? "the new save" : "old save");
    EXPECT_TRUE(cap.has(c.line)) << cap.lines.back();
  }
  // A new file on a full disk is not begun: it could only be cut short.
  save_sys_swap_t swap;
  __tmp_refusal = ENOSPC;
  capture_t cap;
  EXPECT_FALSE(file::file("fresh", "bytes"));
  EXPECT_FALSE(fs::exists(pref + "fresh"));
}

TEST_F(FileTest, AFirstUseCopyIsWholeOrAbsent) {
  write_file(exe + "notes.txt", "beside the executable");
  save_sys_swap_t swap;
  __tmp_refusal = ENOSPC;
  capture_t cap;
  // The copy cannot be made: the original is read, and read again next time.
  EXPECT_EQ(file::get_path("notes.txt", false, false), exe + "notes.txt");
  EXPECT_TRUE(cap.has(" !! Could not copy 'notes.txt' into the preference folder: No space left on device; "
                      "reading it from '" + exe + "notes.txt'."));
  EXPECT_EQ(file::file("notes.txt"), "beside the executable");
  EXPECT_FALSE(fs::exists(pref + "notes.txt"));
}

namespace {

std::string png_chunk(const std::string& kind, const std::string& data) {
  std::string out(4, '\0');
  pimlo::bytes::put_be32(reinterpret_cast<uint8_t*>(&out[0]), uint32_t(data.size()));
  out += kind + data;
  std::string body = kind + data;
  pimlo::bytes::append_be32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  return out;
}

// An RGBA PNG declaring w x h pixels, whose image data is the given rows.
std::string png(uint32_t w, uint32_t h, const std::string& rows) {
  std::string ihdr(13, '\0');
  pimlo::bytes::put_be32(reinterpret_cast<uint8_t*>(&ihdr[0]), w);
  pimlo::bytes::put_be32(reinterpret_cast<uint8_t*>(&ihdr[4]), h);
  ihdr[8] = 8, ihdr[9] = 6;
  std::string z(compressBound(uLong(rows.size())), '\0');
  uLongf n = uLongf(z.size());
  compress(reinterpret_cast<Bytef*>(&z[0]), &n, reinterpret_cast<const Bytef*>(rows.data()), uLong(rows.size()));
  z.resize(n);
  return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", ihdr) + png_chunk("IDAT", z) + png_chunk("IEND", "");
}

}  // namespace

// The declared size is checked before the decoder makes room for it.
TEST(Png, DeclaredSizeCheckedFirst) {
  file::png_t out;
  std::string rows = std::string("\0\x0a\x14\x1e\xff\x28\x32\x3c\x80", 9);
  EXPECT_EQ(file::png_decode(png(2, 1, rows), file::pngfmt_e::rgba, file::png_max_pixels, "a surface", out), "");
  EXPECT_EQ(out.w, 2u);
  EXPECT_EQ(out.h, 1u);
  EXPECT_EQ(out.pixels, std::vector<unsigned char>({10, 20, 30, 255, 40, 50, 60, 128}));
  EXPECT_EQ(file::png_decode(png(2, 1, rows), file::pngfmt_e::rgb, file::png_max_pixels, "a surface", out), "");
  EXPECT_EQ(out.pixels, std::vector<unsigned char>({10, 20, 30, 40, 50, 60}));

  struct {
    uint32_t w, h;
    std::string why;
  } cases[] = {
      {100000, 100000, "its 100000 x 100000 pixels are more than an icon can hold."},
      // Fewer pixels than a surface holds, but 14 GB from a few bytes.
      {60000, 60000, "its 60000 x 60000 pixels are more than its data can hold."},
      {1, 4000000, "its 1 x 4000000 pixels are more than its data can hold."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(file::png_decode(png(c.w, c.h, std::string(64, '\0')), file::pngfmt_e::rgba, file::png_max_pixels,
                               "an icon", out),
              c.why);
    EXPECT_TRUE(out.pixels.empty());
  }
  EXPECT_NE(file::png_decode("not a png", file::pngfmt_e::rgb, file::png_max_pixels, "a surface", out), "");
}

// The shared decimal reader: as the C library reads a number, but within an
// explicit range, and never wrapped.
TEST(Bytes, DecimalInARange) {
  struct {
    const char* text;
    int64_t lo, hi;
    bool ok;
    int64_t value;
    size_t end;
  } cases[] = {
      {"42", 0, 100, true, 42, 2},
      {" \t-7:rest", -10, 10, true, -7, 4},
      {"+0009x", 0, 9, true, 9, 5},
      {"2147483647", INT32_MIN, INT32_MAX, true, INT32_MAX, 10},
      {"-2147483648", INT32_MIN, INT32_MAX, true, INT32_MIN, 11},
      {"2147483648", INT32_MIN, INT32_MAX, false, 0, 0},
      {"99999999999999999999999", INT64_MIN, INT64_MAX, false, 0, 0},
      {"-", -10, 10, false, 0, 0},
      {"x1", -10, 10, false, 0, 0},
      {"", -10, 10, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int64_t v = 0;
    size_t end = 0;
    EXPECT_EQ(pimlo::bytes::parse_dec(c.text, c.lo, c.hi, &v, &end), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
      EXPECT_EQ(end, c.end);
    }
  }
}

// Over the whole 64-bit ranges the reader gives what the C library gives,
// accepted or not: the value (strtoull's negation modulo 2^64 included, and
// the limit past the range), where reading stops, and a refusal exactly where
// the library reports no digits or a range error. Texts at and just past each
// end of both ranges.
TEST(Bytes, DecimalReaderAgreesWithTheCLibrary) {
  const std::string texts[] = {
      "", " ", "-", "+", "- 1", "+-1", "x1", "0", "-0", "+0", "007", "42x", " \t\n\v\f\r7 ", "1e5", "0x10",
      std::string("\xa0") + "5", std::string("3\0" "4", 3),
      "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
      "18446744073709551615", "18446744073709551616", "-18446744073709551615", "-18446744073709551616",
      "+18446744073709551615x", "00000000000000000000000000018446744073709551615", "99999999999999999999999",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    char* stop = nullptr;
    errno = 0;
    long long sll = std::strtoll(text.c_str(), &stop, 10);
    bool sll_ok = stop != text.c_str() && errno != ERANGE;
    size_t sll_end = size_t(stop - text.c_str());
    errno = 0;
    unsigned long long ull = std::strtoull(text.c_str(), &stop, 10);
    bool ull_ok = stop != text.c_str() && errno != ERANGE;
    size_t ull_end = size_t(stop - text.c_str());

    int64_t s = 1;
    size_t s_end = 1;
    EXPECT_EQ(pimlo::bytes::parse_dec(text, INT64_MIN, INT64_MAX, &s, &s_end), sll_ok);
    EXPECT_EQ(s, sll);
    EXPECT_EQ(s_end, sll_end);
    uint64_t u = 1;
    size_t u_end = 1;
    EXPECT_EQ(pimlo::bytes::parse_dec(text, 0, UINT64_MAX, &u, &u_end), ull_ok);
    EXPECT_EQ(u, ull);
    EXPECT_EQ(u_end, ull_end);
  }
}
