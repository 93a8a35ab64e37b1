/*
 * Checks the byte-string helpers for searching, case folding, splitting and trimming by tables of
 * inputs and results. Each struct is one table row, and its parameterized suite runs the function
 * on one row at a time, with no state passed between rows. Positions count bytes from 1, and case
 * folding touches ASCII letters alone, so the bytes of other UTF-8 characters stay as they are.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/StringFunctions.h"

namespace quellox {
namespace {

// Start and Expected are both positions in bytes, counted from 1.
struct PosFromCase {
  std::string Sub;
  std::string Text;
  int Start;
  int Expected;
};

class PosFromTest : public testing::TestWithParam<PosFromCase> {};

TEST_P(PosFromTest, FindsFirstOccurrenceAtOrAfterStart) {
  const PosFromCase& c = GetParam();
  EXPECT_EQ(PosFrom(c.Sub, c.Text, c.Start), c.Expected);
}

// A hit gives Start - 1 plus the place in the rest: "ab|c|d" from 4 searches "c|d", finds 2 and
// gives 3 + 2 = 5. A miss gives Start - 1, which is 0 only for a start at 1: "|" in "a|bcd" from 4
// gives 3, and "x" in "abc" from 9 gives 8. An empty Sub counts as a miss.
INSTANTIATE_TEST_SUITE_P(Table, PosFromTest,
                         testing::Values(PosFromCase{"|", "ab|c|d", 4, 5}, PosFromCase{"|", "abc", 1, 0},
                                         PosFromCase{"|", "a|bcd", 4, 3}, PosFromCase{"|", "a|bcd", 1, 2},
                                         PosFromCase{"|", "a|bcd", 2, 2}, PosFromCase{"", "abc", 2, 1},
                                         PosFromCase{"cd", "abcd", 1, 3}, PosFromCase{"x", "abc", 9, 8},
                                         PosFromCase{"|", "", 1, 0}, PosFromCase{"|", "|a", 0, 1},
                                         // UTF-8 bytes: "中" is three bytes.
                                         PosFromCase{"|", "中|", 1, 4}));

struct NthCharPosCase {
  char Ch;
  std::string Text;
  int N;
  int Expected;
};

class NthCharPosTest : public testing::TestWithParam<NthCharPosCase> {};

TEST_P(NthCharPosTest, FindsNthOccurrence) {
  const NthCharPosCase& c = GetParam();
  EXPECT_EQ(NthCharPos(c.Ch, c.Text, c.N), c.Expected);
}

// The backslashes of the first path stand at 1, 8 and 24, so N = 3 gives 24. Fewer than N
// occurrences, or an N below 1, give 0.
INSTANTIATE_TEST_SUITE_P(Table, NthCharPosTest,
                         testing::Values(NthCharPosCase{'\\', R"(\Device\HarddiskVolume2\x.exe)", 3, 24},
                                         NthCharPosCase{'\\', R"(\Device\x)", 3, 0},
                                         NthCharPosCase{'\\', R"(\Device\x)", 1, 1},
                                         NthCharPosCase{'\\', R"(\Device\x)", 0, 0},
                                         NthCharPosCase{'\\', R"(\Device\x)", -1, 0}, NthCharPosCase{'a', "", 1, 0}));

// Exact is the answer expected of HasText and NoCase that of HasTextNoCase for the same pair.
struct HasTextCase {
  std::string Sub;
  std::string Text;
  bool Exact;
  bool NoCase;
};

class HasTextTest : public testing::TestWithParam<HasTextCase> {};

TEST_P(HasTextTest, MatchesExactlyAndWithoutAsciiCase) {
  const HasTextCase& c = GetParam();
  EXPECT_EQ(HasText(c.Sub, c.Text), c.Exact);
  EXPECT_EQ(HasTextNoCase(c.Sub, c.Text), c.NoCase);
}

// An empty Sub is not found even in an empty text, unlike with std::string::find, which would
// report position 0.
INSTANTIATE_TEST_SUITE_P(
    Table, HasTextTest,
    testing::Values(HasTextCase{"*", "400*300", true, true}, HasTextCase{"*", "400x300", false, false},
                    HasTextCase{"", "abc", false, false}, HasTextCase{"", "", false, false},
                    HasTextCase{"a", "", false, false}, HasTextCase{"skin", "MYSKINDATA", false, true},
                    HasTextCase{"SkinData", "skindata", false, true},
                    // Only ASCII letters fold; other bytes compare exactly.
                    HasTextCase{"é", "É", false, false}, HasTextCase{"广告", "弹出广告窗口", true, true},
                    HasTextCase{"abcd", "abc", false, false}));

// Equal holds in both directions, AStartsWithB in one: "abc" starts with "", not the reverse.
struct NoCaseCase {
  std::string A;
  std::string B;
  bool Equal;
  bool AStartsWithB;
};

class NoCaseTest : public testing::TestWithParam<NoCaseCase> {};

// Compares in both orders and asks LowerAscii for the same verdict, so the functions cannot drift
// apart in what they fold.
TEST_P(NoCaseTest, FoldsAsciiLettersOnly) {
  const NoCaseCase& c = GetParam();
  EXPECT_EQ(EqualsNoCase(c.A, c.B), c.Equal);
  EXPECT_EQ(EqualsNoCase(c.B, c.A), c.Equal);
  EXPECT_EQ(StartsWithNoCase(c.A, c.B), c.AStartsWithB);
  EXPECT_EQ(LowerAscii(c.A) == LowerAscii(c.B), c.Equal);
}

// "[" is 0x5B and "{" is 0x7B. They differ by 0x20, just as the two cases of a letter do, so
// folding by that bit without a range check would make them equal.
INSTANTIATE_TEST_SUITE_P(
    Table, NoCaseTest,
    testing::Values(NoCaseCase{"", "", true, true}, NoCaseCase{"abc", "", false, true},
                    NoCaseCase{"Explorer.EXE", "explorer.exe", true, true},
                    NoCaseCase{R"(\Device\HarddiskVolume1)", R"(\DEVICE\HARDDISKVOLUME1)", true, true},
                    NoCaseCase{"HTTPS://x", "https://", false, true}, NoCaseCase{"http", "http://", false, false},
                    NoCaseCase{"abc", "abd", false, false}, NoCaseCase{"ab", "abc", false, false},
                    // Neighbours of the letters in ASCII do not fold onto them.
                    NoCaseCase{"@[`{", "`{@[", false, false}, NoCaseCase{"[", "{", false, false},
                    // Only ASCII letters fold; other bytes compare exactly.
                    NoCaseCase{"É", "é", false, false}, NoCaseCase{"广告A", "广告a", true, true}));

TEST(LowerAsciiTest, LowersAsciiLettersAndKeepsEveryOtherByte) {
  EXPECT_EQ(LowerAscii("SOFTWARE\\Quellox @[`{ É 广告"), "software\\quellox @[`{ É 广告");
}

struct SplitCase {
  std::string Text;
  std::vector<std::string> Pieces;
};

class SplitTextTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextTest, GivesPiecesBetweenSeparators) { EXPECT_EQ(SplitText(GetParam().Text, '|'), GetParam().Pieces); }

// n separators give n + 1 pieces, empty ones included, so "|" gives two. The empty text is the
// exception: it gives no piece, not one empty piece.
INSTANTIATE_TEST_SUITE_P(Table, SplitTextTest,
                         testing::Values(SplitCase{"", {}}, SplitCase{"a", {"a"}}, SplitCase{"|", {"", ""}},
                                         SplitCase{"a|b|c", {"a", "b", "c"}}, SplitCase{"|a|", {"", "a", ""}},
                                         SplitCase{"a||b", {"a", "", "b"}},
                                         SplitCase{"a|b|c|d|1|0|-5|12", {"a", "b", "c", "d", "1", "0", "-5", "12"}}));

struct TrimCase {
  std::string Text;
  std::string Expected;
};

class TrimControlAndSpaceTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimControlAndSpaceTest, TrimsBothEnds) { EXPECT_EQ(TrimControlAndSpace(GetParam().Text), GetParam().Expected); }

// Bytes from 0x00 to 0x20 go from both ends, while 0x7F and inner spaces stay. The row with a
// leading zero byte passes its length of 5, because a plain literal would end at that byte.
INSTANTIATE_TEST_SUITE_P(Table, TrimControlAndSpaceTest,
                         testing::Values(TrimCase{"", ""}, TrimCase{" \t\r\n", ""}, TrimCase{"\r\n1|2\r\n", "1|2"},
                                         TrimCase{std::string("\0ok\x01 ", 5), "ok"}, TrimCase{"a b", "a b"},
                                         TrimCase{" 新版本 ", "新版本"}, TrimCase{"\x7F", "\x7F"}));

}  // namespace
}  // namespace quellox
