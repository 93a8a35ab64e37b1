/*
 * Tests the check for valid UTF-8 and the conversions between UTF-8, UTF-16 units and UTF-16
 * bytes. Malformed input gives no error in these cases; U+FFFD takes its place and the rest is
 * still converted.
 */
#include <gtest/gtest.h>

#include <string>

#include "system/Utf.h"

namespace quellox {
namespace {

// U+FFFD in UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

struct Utf8Case {
  std::string Bytes;
  bool Valid;
  std::string Lossy;
};

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, ValidatesAndReplacesBadSequences) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(IsValidUtf8(c.Bytes), c.Valid);
  EXPECT_EQ(DecodeUtf8Lossy(c.Bytes), c.Lossy);
  EXPECT_TRUE(IsValidUtf8(DecodeUtf8Lossy(c.Bytes)));
}

// Each byte that cannot be part of a sequence is replaced singly: A0 may not follow ED, so ED A0
// 80 gives three. E4 B8 is a good start cut short and gives one.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Test,
    testing::Values(Utf8Case{"", true, ""}, Utf8Case{"plain", true, "plain"}, Utf8Case{"拦截记录", true, "拦截记录"},
                    Utf8Case{"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
                    Utf8Case{"a\xFF"
                             "b",
                             false, "a" + kReplacement + "b"},
                    // Overlong "/" and an encoded surrogate.
                    Utf8Case{"\xC0\xAF", false, kReplacement + kReplacement},
                    Utf8Case{"\xED\xA0\x80", false, kReplacement + kReplacement + kReplacement},
                    // Above U+10FFFF.
                    Utf8Case{"\xF4\x90\x80\x80", false, kReplacement + kReplacement + kReplacement + kReplacement},
                    // A cut-off sequence is one replacement, then decoding resumes.
                    Utf8Case{"\xE4\xB8"
                             "x",
                             false, kReplacement + "x"},
                    Utf8Case{"\xE4\xB8", false, kReplacement}, Utf8Case{"\x80", false, kReplacement}));

TEST(Utf16Test, RoundTripsBmpAndSupplementaryCharacters) {
  const std::string text = "a拦\xF0\x9F\x98\x80z";
  const std::u16string wide = Utf8ToUtf16(text);
  // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00.
  EXPECT_EQ(wide, (std::u16string{u'a', u'\u62E6', 0xD83D, 0xDE00, u'z'}));
  EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(Utf16Test, LoneSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD800, u'b'}), "a" + kReplacement + "b");
  // A low surrogate before a high one is no pair, so each is replaced.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00, 0xD800}), kReplacement + kReplacement);
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D}), kReplacement);
}

TEST(Utf16Test, BadUtf8BecomesReplacementCharacter) { EXPECT_EQ(Utf8ToUtf16("a\xFF"), (std::u16string{u'a', 0xFFFD})); }

// Both literals contain zero bytes, so their length of 8 is passed along.
TEST(Utf16BytesTest, DecodesBothByteOrders) {
  // "拦a" and U+1F600.
  const std::string little(
      "\xE6\x62"
      "a\0"
      "\x3D\xD8\x00\xDE",
      8);
  const std::string big(
      "\x62\xE6\0a"
      "\xD8\x3D\xDE\x00",
      8);
  const std::string expected = "拦a\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf16LeBytesToUtf8(little), expected);
  EXPECT_EQ(Utf16BeBytesToUtf8(big), expected);
}

TEST(Utf16BytesTest, OddLastByteBecomesReplacementCharacter) {
  // Three bytes are one unit and half of another, and the half is replaced.
  EXPECT_EQ(Utf16LeBytesToUtf8(std::string("a\0b", 3)), "a" + kReplacement);
  EXPECT_EQ(Utf16BeBytesToUtf8(""), "");
}

}  // namespace
}  // namespace quellox
