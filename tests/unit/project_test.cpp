// The package reader: a writer-to-reader round trip, serving files, the log
// lines and a table of damaged packages.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "pimlo/base/math.h"
#include "pimlo/file/file.h"
#include "pimlo/file/project.h"
#include "pimlo/file/project_testing.h"
#include "testutil.h"

namespace file = pimlo::file;
namespace math = pimlo::math;
using testutil::capture_t;

namespace {

// The loaded package is global state, so it is closed on both sides of every test. The data file's
// name is set because messages and log lines quote it.
class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file::closeprj();
    file::__data_file = "data.pmk";
  }
  void TearDown() override { file::closeprj(); }
};

// Packs a handwritten payload, which lets the tests below build damaged entries behind a valid
// stream and trailer.
std::string seal(const std::string& payload) {
  std::string out;
  EXPECT_EQ(file::_prj_seal(payload, 0x1234u, out), 0);
  return out;
}

// The same package with another number in its length field.
std::string with_length(std::string pkg, uint32_t n) {
  auto* b = reinterpret_cast<unsigned char*>(pkg.data());
  // No seed is passed, since the decoder recovers it from the trailer. That is why a package
  // written under another seed can be scrambled again with 0x1234, which replaces the trailer as
  // well.
  file::_decode_buffer(b, pkg.size());
  b[0] = uint8_t(n >> 24), b[1] = uint8_t(n >> 16), b[2] = uint8_t(n >> 8), b[3] = uint8_t(n);
  file::_encode_buffer(0x1234u, b, pkg.size());
  return pkg;
}

// Three texts, each behind a two-byte big-endian length: 3 + 3 + 7 = 13 bytes. The size is given
// because the literal starts with a zero byte, and the literal is split before "D" because D would
// be read as part of the hex escape.
const std::string header = std::string("\x00\x01T\x00\x01" "D\x00\x05m.lua", 13);

TEST_F(ProjectTest, RoundTrip) {
  const std::string binary("\x89PNG\0\0\xff\x01", 8);
  std::string pkg;
  ASSERT_EQ(file::writeprj("project", "My Game", "Me", "main.lua",
                           {{"main.lua", "print(1)"},
                            {"gfx/\xc3\xa9.png", binary},
                            {"a", "short"},
                            {"empty.txt", ""},
                            {"dup.txt", "first"},
                            {"dup.txt", "second"}},
                           pkg),
            "");
  EXPECT_EQ(file::_openprj(pkg), "");
  EXPECT_EQ(file::__root, "main.lua");

  capture_t cap;
  EXPECT_EQ(file::getprj("main.lua"), "print(1)");
  EXPECT_EQ(file::getprj("gfx/\xc3\xa9.png"), binary);
  // This would fail if the first serving had altered the stored bytes.
  EXPECT_EQ(file::getprj("gfx/\xc3\xa9.png"), binary);  // served again, same bytes
  EXPECT_EQ(file::getprj("a"), "short");
  EXPECT_EQ(file::getprj("dup.txt"), "second");  // the last of a name wins
  EXPECT_EQ(file::getprj("empty.txt"), "");
  // Names match exactly: neither a leading "./" nor another case finds "a".
  EXPECT_EQ(file::getprj("./a"), "");
  EXPECT_EQ(file::getprj("A"), "");
  EXPECT_EQ(cap.lines[0], "  . Loading main.lua");
  EXPECT_EQ(cap.lines.back(), "  . Loading A");
  // One line per request, including the two that found nothing.
  EXPECT_EQ(cap.lines.size(), 8u);

  cap.lines.clear();
  file::logprj();
  ASSERT_EQ(cap.lines.size(), 3u);
  EXPECT_EQ(cap.lines[0], "  . Successfully loaded data.pmk.");
  EXPECT_EQ(cap.lines[1], "  . My Game :: by Me");
  // Six entries were written, but the repeated dup.txt counts once.
  const std::string found = "  . Found 5 files: ";
  ASSERT_EQ(cap.lines[2].substr(0, found.size()), found);
  std::set<std::string> names;
  std::string rest = cap.lines[2].substr(found.size());
  // Splits at ", " and collects into a set, so the order of the names does not matter. For "a, b"
  // it takes "a", moves to 3, takes "b" and stops at 5, one past the end.
  for (size_t at = 0; at <= rest.size();) {
    size_t comma = rest.find(", ", at);
    names.insert(rest.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    at = comma == std::string::npos ? rest.size() + 1 : comma + 2;
  }
  EXPECT_EQ(names, (std::set<std::string>{"main.lua", "gfx/\xc3\xa9.png", "a", "empty.txt", "dup.txt"}));
}

TEST_F(ProjectTest, OnlyServedFilesReseedTheGenerator) {
  std::string pkg;
  ASSERT_EQ(file::writeprj("p", "T", "D", "m", {{"a.txt", "abc"}}, pkg), "");
  ASSERT_EQ(file::_openprj(pkg), "");
  capture_t cap;
  math::srand(5);
  uint32_t first = math::rnd();
  math::srand(5);
  file::getprj("absent");
  // The same first draw shows that a missing file neither reseeds the generator nor draws from it.
  EXPECT_EQ(math::rnd(), first);
  math::srand(5);
  file::getprj("a.txt");
  EXPECT_NE(math::rnd(), first);
}

// A header with no entries behind it is a valid package.
TEST_F(ProjectTest, EmptyPackage) {
  ASSERT_EQ(file::_openprj(seal(header)), "");
  capture_t cap;
  file::logprj();
  EXPECT_EQ(cap.lines.back(), "  . Found 0 files: ");
}

// A length field above the true size still loads, so it acts as an upper bound. One byte too few
// gives zlib's buffer error, -5, and a value that is negative as a signed int gives -10000, which
// is not a zlib code.
TEST_F(ProjectTest, DamagedPackages) {
  std::string good;
  ASSERT_EQ(file::writeprj("p", "T", "D", "m.lua", {{"m.lua", "x"}}, good), "");
  std::string bad_stream = good;
  // Byte 4 is the first one behind the length field.
  bad_stream[4] ^= 1;  // the zlib header no longer checks
  // Header, name length, "m.lua", entry length, then one byte of content with its four-byte
  // trailer: 29 in all.
  const uint32_t payload = 13 + 2 + 5 + 4 + 5;
  const std::string uncompress = "Failed to uncompress export data with error code ";
  const std::string damaged = "The project data in 'data.pmk' is damaged: ";
  struct {
    const char* what;
    std::string bytes;
    std::string box;  // "" when it must load
  } cases[] = {
      {"3 bytes", "abc", "'data.pmk' is too short to be a game package."},
      {"7 bytes", std::string(7, '\0'), "'data.pmk' is too short to be a game package."},
      {"bad stream", bad_stream, uncompress + "-3"},
      {"length the stream cannot give", with_length(good, 0x7FFFFFFFu), uncompress + "-3"},
      {"negative length", with_length(good, 0x80000000u), uncompress + "-10000"},
      {"length too small", with_length(good, payload - 1), uncompress + "-5"},
      {"length larger but possible", with_length(good, payload + 100), ""},
      {"title past the end", seal(std::string("\x00\x05" "ab", 4)), damaged + "a text runs past the end."},
      {"name length cut", seal(header + std::string(1, '\0')), damaged + "an entry runs past the end."},
      {"length field cut", seal(header + std::string("\x00\x01n\x00\x00", 5)), damaged + "an entry runs past the end."},
      {"entry past the end", seal(header + std::string("\x00\x01n\x00\x00\x00\x09" "abc", 10)),
       damaged + "the entry 'n' runs past the end."},
      {"entry below 4", seal(header + std::string("\x00\x01n\x00\x00\x00\x03" "abc", 10)),
       damaged + "the entry 'n' is shorter than its trailer."},
  };
  for (const auto& c : cases) {
    // Some cases load, so the package is closed before the next one; otherwise the check on __data
    // could see the previous case's data.
    file::closeprj();
    EXPECT_EQ(file::_openprj(c.bytes), c.box) << c.what;
    // A package is held exactly when no error text came back.
    EXPECT_EQ(file::__data == nullptr, !c.box.empty()) << c.what;
  }
}

TEST_F(ProjectTest, NoPackageLoaded) {
  capture_t cap;
  EXPECT_EQ(file::getprj("x.png"), "");
  // The error is the only line: no "Loading" line comes before it.
  EXPECT_EQ(cap.lines,
            std::vector<std::string>{"ERR Could not load project file 'x.png' because no project is loaded at the moment."});
}

// The name is what follows the last slash of either kind, without its extension. The dot in
// "levels.v2/main.lua" belongs to a directory and must not cut the name, while the root keeps the
// path as given.
TEST_F(ProjectTest, ProgramNames) {
  struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"game.lua", "game"}, {"levels.v2/main.lua", "main"}, {"./main", "main"}, {"a\\b.c", "b"}, {"noext", "noext"},
  };
  for (const auto& c : cases) {
    file::newprj(c.path);
    EXPECT_EQ(file::__root, c.path);
    EXPECT_EQ(file::__name, c.name) << c.path;
  }
}

}  // namespace
