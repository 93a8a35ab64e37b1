/*
 * Pins down the rule file format from both sides. Tables of raw bytes go through ParseRuleFile and
 * are compared by status, first line and rules; rules go through FormatRuleLine and
 * FormatPrivateRuleFile and are compared as exact text, and some of that text is fed back to the
 * parser. The last group reads and saves through a simulated file system, where a missing file, a
 * lock or a full disk can be set up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/SimFileSystem.h"
#include "rules/RuleFile.h"

namespace quellox {
namespace {

const std::string kBom = "\xEF\xBB\xBF";

// The class, size and process texts are fixed to b, c and d, so a rule built here matches a line
// of the form caption|b|c|d|force|click|x|y.
TRuleInfo Rule(std::string caption, bool force, bool click, int x, int y, bool isPublic = false) {
  return TRuleInfo{.Caption = std::move(caption),
                   .ClassName = "b",
                   .SizeText = "c",
                   .ProcName = "d",
                   .ForceTerminate = force,
                   .MouseClk = click,
                   .OffsetX = x,
                   .OffsetY = y,
                   .IsPublic = isPublic};
}

// FirstLine and Rules are compared in failing cases too: a Malformed result keeps the header and
// the rules read before the bad line, while Unreadable and Empty leave both blank.
struct ParseCase {
  // GoogleTest uses this as the case's name, so it must be unique in the table and hold only
  // letters, digits or underscores.
  std::string Label;
  std::string Bytes;
  RuleFileStatus Status;
  std::string FirstLine;
  std::vector<TRuleInfo> Rules;
};

class ParseRuleFileTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseRuleFileTest, ReadsHeaderAndRules) {
  const ParseCase& c = GetParam();
  // Parsed as a public file, which is why the expected rules in the table carry IsPublic.
  const RuleFileReadResult result = ParseRuleFile(c.Bytes, true);
  EXPECT_EQ(result.Status, c.Status);
  EXPECT_EQ(result.FirstLine, c.FirstLine);
  EXPECT_EQ(result.Rules, c.Rules);
}

const TRuleInfo kA = Rule("a", true, false, -5, 12, true);
const TRuleInfo kZ = Rule("z", false, true, 0, 0, true);

// Reading stops at the first bad line: SevenFields gives kA from the line before the short one and
// nothing from the good z line after it. Invalid UTF-8 differs, since one bad byte rejects the
// whole text, earlier good rules included. Offsets must be whole 32-bit numbers with an optional
// sign, so 2147483647 passes and 2147483648 does not. In ZeroEndsText the length 30 is 3 bytes of
// header, 17 of rule, 2 of line end, the zero and 7 of garbage; without a length the string would
// end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseRuleFileTest,
    testing::Values(
        ParseCase{"Rule", kBom + "160706\r\na|b|c|d|1|0|-5|12\r\n", RuleFileStatus::Ok, "160706", {kA}},
        ParseCase{"NoBom", "160706\r\na|b|c|d|1|0|-5|12\r\n", RuleFileStatus::Ok, "160706", {kA}},
        ParseCase{
            "LfEnds", kBom + "160706\na|b|c|d|1|0|-5|12\nz|b|c|d|0|1|0|0", RuleFileStatus::Ok, "160706", {kA, kZ}},
        ParseCase{"CrEnds", "160706\ra|b|c|d|1|0|-5|12\rz|b|c|d|0|1|0|0\r", RuleFileStatus::Ok, "160706", {kA, kZ}},
        ParseCase{"HeaderOnly", kBom + "160706\r\n", RuleFileStatus::Ok, "160706", {}},
        ParseCase{"HeaderUnchecked", kBom + " not a date|\r\n", RuleFileStatus::Ok, " not a date|", {}},
        ParseCase{"BlankLinesSkipped", "1\r\n\r\na|b|c|d|1|0|-5|12\r\n\r\n", RuleFileStatus::Ok, "1", {kA}},
        ParseCase{"OnlyOneBomSkipped", kBom + kBom + "1\r\n", RuleFileStatus::Ok, kBom + "1", {}},
        ParseCase{"EmptyFields", "1\r\n||||0|0|0|0\r\n", RuleFileStatus::Ok, "1", {TRuleInfo{.IsPublic = true}}},
        ParseCase{"OnlyOneIsTrue",
                  "1\r\nz|b|c|d|true|2|0|0\r\nz|b|c|d||1|0|0\r\n",
                  RuleFileStatus::Ok,
                  "1",
                  {Rule("z", false, false, 0, 0, true), kZ}},
        ParseCase{"FieldsPastEighthIgnored", "1\r\na|b|c|d|1|0|-5|12|extra|more\r\n", RuleFileStatus::Ok, "1", {kA}},
        ParseCase{"Int32Limits",
                  "1\r\nz|b|c|d|0|1|-2147483648|+2147483647\r\n",
                  RuleFileStatus::Ok,
                  "1",
                  {Rule("z", false, true, INT32_MIN, INT32_MAX, true)}},
        ParseCase{"Utf8Text",
                  kBom + "1\r\n广告|#32770|400*300|ad.exe|1|1|20|10\r\n",
                  RuleFileStatus::Ok,
                  "1",
                  {TRuleInfo{"广告", "#32770", "400*300", "ad.exe", true, true, 20, 10, true}}},
        ParseCase{"SevenFields",
                  "1\r\na|b|c|d|1|0|-5|12\r\na|b|c|d|1|0|-5\r\nz|b|c|d|0|1|0|0\r\n",
                  RuleFileStatus::Malformed,
                  "1",
                  {kA}},
        ParseCase{"LetterInSeventh",
                  "1\r\na|b|c|d|1|0|-5|12\r\na|b|c|d|1|0|x|12\r\nz|b|c|d|0|1|0|0\r\n",
                  RuleFileStatus::Malformed,
                  "1",
                  {kA}},
        ParseCase{"EighthTooLarge", "1\r\na|b|c|d|1|0|0|2147483648\r\n", RuleFileStatus::Malformed, "1", {}},
        ParseCase{"SeventhTooSmall", "1\r\na|b|c|d|1|0|-2147483649|0\r\n", RuleFileStatus::Malformed, "1", {}},
        ParseCase{"EmptyOffset", "1\r\na|b|c|d|1|0||0\r\n", RuleFileStatus::Malformed, "1", {}},
        ParseCase{"SpacedOffset", "1\r\na|b|c|d|1|0| 5|0\r\n", RuleFileStatus::Malformed, "1", {}},
        ParseCase{"FractionalOffset", "1\r\na|b|c|d|1|0|1.5|0\r\n", RuleFileStatus::Malformed, "1", {}},
        ParseCase{"SignOnly", "1\r\na|b|c|d|1|0|-|0\r\n", RuleFileStatus::Malformed, "1", {}},
        ParseCase{"InvalidUtf8",
                  kBom + "1\r\na|b|c|d|1|0|-5|12\r\n\xFF|b|c|d|0|0|0|0\r\n",
                  RuleFileStatus::Unreadable,
                  "",
                  {}},
        ParseCase{"Empty", "", RuleFileStatus::Empty, "", {}},
        ParseCase{"BomOnly", kBom, RuleFileStatus::Empty, "", {}},
        ParseCase{"OnlyAZero", std::string("\0", 1), RuleFileStatus::Unreadable, "", {}},
        ParseCase{"BomAndAZero", kBom + std::string("\0", 1), RuleFileStatus::Unreadable, "", {}},
        ParseCase{
            "ZeroEndsText", std::string("1\r\na|b|c|d|1|0|-5|12\r\n\0garbage", 30), RuleFileStatus::Ok, "1", {kA}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.Label; });

// Visibility is not stored in the line: the same bytes give a public or a private rule by the
// second argument alone.
TEST(ParseRuleFileVisibilityTest, IsPublicFollowsTheFile) {
  const std::string bytes = "1\r\na|b|c|d|1|0|-5|12\r\n";
  EXPECT_TRUE(ParseRuleFile(bytes, true).Rules.at(0).IsPublic);
  EXPECT_FALSE(ParseRuleFile(bytes, false).Rules.at(0).IsPublic);
}

// Written differs from Read where the reader accepts more forms than the writer produces: flags
// other than 1 come back as 0, +7 as 7, -0 as 0, and parts past the eighth are dropped.
struct LineCase {
  std::string Read;
  std::string Written;
};

class RuleLineRoundTripTest : public testing::TestWithParam<LineCase> {};

TEST_P(RuleLineRoundTripTest, WritesTheEightFieldsBack) {
  // The "1" line fills the header's place; without it the rule itself would be taken as the first
  // line.
  const RuleFileReadResult result = ParseRuleFile("1\r\n" + GetParam().Read, false);
  ASSERT_EQ(result.Rules.size(), 1u);
  EXPECT_EQ(FormatRuleLine(result.Rules[0]), GetParam().Written);
}

INSTANTIATE_TEST_SUITE_P(Table, RuleLineRoundTripTest,
                         testing::Values(LineCase{"a|b|c|d|1|0|-5|12", "a|b|c|d|1|0|-5|12"},
                                         LineCase{"a|b|c|d|true|2|0|0", "a|b|c|d|0|0|0|0"},
                                         LineCase{"a|b|c|d|||0|0", "a|b|c|d|0|0|0|0"},
                                         LineCase{"a|b|c|d|1|1|+7|-0|x|y", "a|b|c|d|1|1|7|0"},
                                         LineCase{"||||0|0|0|0", "||||0|0|0|0"},
                                         LineCase{"*|#32770|400*300||0|1|-2147483648|2147483647",
                                                  "*|#32770|400*300||0|1|-2147483648|2147483647"}));

TEST(FormatRuleLineTest, CutsTextThatALineCannotHold) {
  // Each text holds something a line cannot carry: a separator would shift the later fields, and a
  // line break would start another rule. The length 3 keeps the zero byte inside the string.
  TRuleInfo rule{
      .Caption = "ad|tail", .ClassName = "cls\r\nx", .SizeText = "1*2\n", .ProcName = std::string("p\0q", 3)};
  const std::string line = FormatRuleLine(rule);
  EXPECT_EQ(line, "ad|cls|1*2|p|0|0|0|0");
  const RuleFileReadResult back = ParseRuleFile("1\r\n" + line + "\r\n", false);
  ASSERT_EQ(back.Status, RuleFileStatus::Ok);
  EXPECT_EQ(back.Rules.size(), 1u);
}

struct StorableCase {
  std::string Text;
  bool Storable;
  std::string Prefix;
};

class StorableRuleTextTest : public testing::TestWithParam<StorableCase> {};

// The prefix ends before the first character that cannot be stored, so it equals the whole text
// just when the text is storable.
TEST_P(StorableRuleTextTest, RefusesSeparatorsAndLineBreaks) {
  EXPECT_EQ(IsStorableRuleText(GetParam().Text), GetParam().Storable);
  EXPECT_EQ(StorablePrefix(GetParam().Text), GetParam().Prefix);
}

INSTANTIATE_TEST_SUITE_P(Table, StorableRuleTextTest,
                         testing::Values(StorableCase{"", true, ""}, StorableCase{"广告 - 窗口", true, "广告 - 窗口"},
                                         StorableCase{"a|b", false, "a"}, StorableCase{"a\rb", false, "a"},
                                         StorableCase{"a\nb", false, "a"}, StorableCase{"|", false, ""},
                                         StorableCase{std::string("a\0b", 3), false, "a"}));

// Public rules are filtered out wherever they stand, here first and third, and the user's rules
// keep their order.
TEST(FormatPrivateRuleFileTest, WritesBomStampAndOnlyUserRules) {
  const std::vector<TRuleInfo> rules = {Rule("p1", false, false, 0, 0, true), Rule("u1", true, false, -5, 12),
                                        Rule("p2", false, false, 0, 0, true), Rule("u2", false, true, 3, 4)};
  EXPECT_EQ(FormatPrivateRuleFile(160706, rules), kBom + "160706\r\nu1|b|c|d|1|0|-5|12\r\nu2|b|c|d|0|1|3|4\r\n");
}

TEST(FormatPrivateRuleFileTest, WithoutUserRulesHoldsOnlyTheStamp) {
  // The stamp is written as a plain number, so 90102 gets no leading zero.
  EXPECT_EQ(FormatPrivateRuleFile(90102, {Rule("p", false, false, 0, 0, true)}), kBom + "90102\r\n");
  EXPECT_EQ(FormatPrivateRuleFile(90102, {}), kBom + "90102\r\n");
}

TEST(FormatPrivateRuleFileTest, ReadsBackAsTheSameRules) {
  // Both rules are private; a public one would be left out of the file and the lists could not
  // match.
  const std::vector<TRuleInfo> rules = {Rule("广告", true, true, -1, 2), Rule("", false, false, 0, 0)};
  const RuleFileReadResult back = ParseRuleFile(FormatPrivateRuleFile(160706, rules), false);
  EXPECT_EQ(back.Status, RuleFileStatus::Ok);
  EXPECT_EQ(back.FirstLine, "160706");
  EXPECT_EQ(back.Rules, rules);
}

class RuleFileIoTest : public testing::Test {
 protected:
  SimFileSystem files;
};

TEST_F(RuleFileIoTest, MissingFileIsMissing) {
  const RuleFileReadResult result = ReadRuleFile(files, "PrivateData.txt", false);
  EXPECT_EQ(result.Status, RuleFileStatus::Missing);
  EXPECT_TRUE(result.FirstLine.empty());
  EXPECT_TRUE(result.Rules.empty());
}

// A file another program holds is not a damaged one: start-up tells the two apart.
TEST_F(RuleFileIoTest, LockedFileIsNotOpened) {
  // The content is valid, so NotOpened can come only from the lock.
  files.Put("PublicData.txt", "160706\r\na|b|c|d|1|0|-5|12\r\n");
  files.Lock("PublicData.txt");
  EXPECT_EQ(ReadRuleFile(files, "PublicData.txt", true).Status, RuleFileStatus::NotOpened);
}

TEST_F(RuleFileIoTest, ReadsAnExistingFile) {
  files.Put("PublicData.txt", kBom + "160706\r\na|b|c|d|1|0|-5|12\r\n");
  const RuleFileReadResult result = ReadRuleFile(files, "PublicData.txt", true);
  EXPECT_EQ(result.Status, RuleFileStatus::Ok);
  EXPECT_EQ(result.FirstLine, "160706");
  EXPECT_EQ(result.Rules, std::vector<TRuleInfo>{kA});
}

TEST_F(RuleFileIoTest, SaveCreatesTheFile) {
  ASSERT_TRUE(SavePrivateRuleFile(files, "PrivateData.txt", 160706, {Rule("u", true, false, -5, 12)}));
  EXPECT_EQ(files.Get("PrivateData.txt"), kBom + "160706\r\nu|b|c|d|1|0|-5|12\r\n");
}

TEST_F(RuleFileIoTest, FailedSaveKeepsTheOldFile) {
  const std::string old = kBom + "160101\r\nold|b|c|d|0|0|0|0\r\n";
  files.Put("PrivateData.txt", old);
  // The mark and the stamp line alone take 3 + 8 = 11 bytes, so ten bytes cannot hold the new
  // file.
  files.SetSpaceLeft(10);
  EXPECT_FALSE(SavePrivateRuleFile(files, "PrivateData.txt", 160706, {Rule("new", false, false, 0, 0)}));
  // The user's rules must survive a failed save: the old bytes remain whole, neither cut short nor
  // emptied.
  EXPECT_EQ(files.Get("PrivateData.txt"), old);
}

}  // namespace
}  // namespace quellox
