// The package writer and the scrambler, against answers from an independent
// reference (a short script implementing the generator and the scrambler).
#include <gtest/gtest.h>

#include "pimlo/base/math.h"
#include "pimlo/file/file.h"
#include "pimlo/file/project.h"
#include "testutil.h"

namespace file = pimlo::file;
namespace math = pimlo::math;

namespace {

// Takes the text and returns it four bytes longer, because the encoder works in place and its size
// has to include room for the trailer: 10 letters give 14 bytes.
std::string scrambled(uint32_t seed, std::string data) {
  data.append(4, '\0');
  file::_encode_buffer(seed, reinterpret_cast<unsigned char*>(data.data()), data.size());
  return data;
}

// Each byte equals its index, so the bytes at odd places can be read straight off the expected
// answer.
std::string range16() {
  std::string s;
  for (int i = 0; i < 16; ++i) s += char(i);
  return s;
}

TEST(Scrambler, KnownAnswers) {
  EXPECT_EQ(scrambled(0x01020304u, "abcdefghij"),
            std::string("\xd8\x62\xed\x64\x96\x66\x9d\x68\x35\x6a\x5f\xc5\xa0\xb5", 14));
  // Odd bytes untouched; the trailer is seed ^ mask, big-endian.
  EXPECT_EQ(scrambled(0xFFFFFFC3u, range16()),
            std::string("\xc1\x01\x27\x03\x58\x05\x5b\x07\xf9\x09\x99\x0b\x2c\x0d\x0b\x0f\xa1\x38\x5c\x72", 20));
  // With no text the result is the trailer alone.
  EXPECT_EQ(scrambled(7, ""), std::string("\x5e\xc7\xa3\xb6", 4));
}

TEST(Scrambler, UnscramblesInPlaceOrIntoACopy) {
  std::string s = scrambled(0xDEADBEEFu, "The quick brown fox");
  std::string src = s;
  // Drops the trailer, so the destination holds just the 19 bytes of text.
  std::string copy = s.substr(0, s.size() - 4);
  file::_decode_buffer(reinterpret_cast<unsigned char*>(src.data()), src.size(),
                       reinterpret_cast<unsigned char*>(copy.data()));
  EXPECT_EQ(copy, "The quick brown fox");
  EXPECT_EQ(src, s);  // the source is left scrambled
  // Without a destination the text is unscrambled where it stands. The trailer still follows it,
  // hence the cut to 19 bytes.
  file::_decode_buffer(reinterpret_cast<unsigned char*>(src.data()), src.size());
  EXPECT_EQ(src.substr(0, 19), "The quick brown fox");
}

TEST(Scrambler, ScriptsNeverContinueItsSequence) {
  math::srand(0x01020304u);
  uint32_t seq[18];
  for (auto& d : seq) d = math::rnd();
  scrambled(0x01020304u, "abcdefghij");
  // The scrambler used draws up to seq[2 + (seq[0] & 15) + 4]; the next draw
  // must not be the one after it.
  uint32_t next = math::rnd();
  // The same seed replays the same sequence, which lets the draw taken after scrambling be
  // compared with one from an undisturbed run.
  math::srand(0x01020304u);
  for (int k = 0; k < 2 + int(seq[0] & 15) + 4; ++k) math::rnd();
  EXPECT_NE(next, math::rnd());
}

// The package seed takes the first four bytes, lowest first, so "ab" gives 0x6261. The file seed
// shifts in the bytes before the dot, highest first, so the last four remain. It is then xored
// with the package seed: "gfx/a" leaves 0x66782F61, and with 0x6A6F7270 that makes 0x0C175D11.
// Bytes above 0x7F are sign-extended: 0xC3 enters as 0xFFFFFFC3.
TEST(Writer, Seeds) {
  EXPECT_EQ(file::_package_seed("ab"), 0x00006261u);
  EXPECT_EQ(file::_package_seed("project"), 0x6A6F7270u);
  EXPECT_EQ(file::_package_seed("\xc3\xa9"), 0xFFFFFFC3u);
  EXPECT_EQ(file::_package_seed(""), 0u);
  EXPECT_EQ(file::_file_seed(0, "main.lua"), 0x6D61696Eu);
  EXPECT_EQ(file::_file_seed(0, "a.png"), 0x61u);
  EXPECT_EQ(file::_file_seed(0, "\xc3\xa9.png"), 0x00003CA9u);
  // A name without a dot adds nothing to the seed.
  EXPECT_EQ(file::_file_seed(0, "abcd"), 0u);
  EXPECT_EQ(file::_file_seed(0x6A6F7270u, "gfx/a.png"), 0x0C175D11u);
}

TEST(Writer, KnownPackage) {
  std::string out;
  EXPECT_EQ(file::writeprj("ab", "T", "D", "m.lua", {{"m.lua", "x"}}, out), "");
  EXPECT_EQ(out, std::string("\x8a\x00\xec\x1d\x3c\xda\xd6\x60\x25\x61\x71\x74\x88\x60\x40\xd5\x96\x29\xc9\x84"
                             "\x56\x0c\xe2\xac\xdb\x71\xde\x0f\xe6\x05\x88\x52\x79\x07\xe5\x5e\xc7\xc1\xd0",
                             39));
}

TEST(Writer, RefusesWhatItsLengthFieldsCannotHold) {
  std::string longest(65535, 'n'), too_long(65536, 'n');
  std::string payload;
  EXPECT_TRUE(file::_set_info(payload, longest));
  // Two length bytes plus 65535 of text.
  EXPECT_EQ(payload.size(), 65537u);
  EXPECT_FALSE(file::_set_info(payload, too_long));
  EXPECT_EQ(payload.size(), 65537u);  // nothing written truncated
  EXPECT_FALSE(file::_prj_entry(payload, 0, too_long, "x"));
  EXPECT_EQ(payload.size(), 65537u);

  std::string out = "untouched";
  EXPECT_EQ(file::writeprj("p", too_long, "", "", {}, out), "The title is longer than 65535 bytes.");
  EXPECT_EQ(file::writeprj("p", "", too_long, "", {}, out), "The developer's name is longer than 65535 bytes.");
  EXPECT_EQ(file::writeprj("p", "", "", too_long, {}, out), "The main script's name is longer than 65535 bytes.");
  EXPECT_NE(file::writeprj("p", "", "", "", {{too_long, ""}}, out), "");
  // The output is replaced only on success.
  EXPECT_EQ(out, "untouched");
}

}  // namespace
