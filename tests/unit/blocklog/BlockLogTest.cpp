#include <gtest/gtest.h>

#include "blocklog/BlockLog.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimFileSystem.h"
#include "platform/sim/SimLocale.h"
#include "platform/sim/SimMainView.h"
#include "system/TextFile.h"

namespace quellox {
namespace {

const std::string kLogFile = "拦截记录.txt";

struct TimeCase {
  LocalTime Time;
  const char* Text;
};

class BlockTimeTextTable : public ::testing::TestWithParam<TimeCase> {};

TEST_P(BlockTimeTextTable, DateAndTimeUnlessExactlyMidnight) {
  SimLocale locale;
  EXPECT_EQ(BlockTimeText(locale, GetParam().Time), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Times, BlockTimeTextTable,
                         ::testing::Values(TimeCase{{2016, 7, 6, 9, 5, 5, 0}, "2016/7/6 9:05:05"},
                                           TimeCase{{2016, 12, 31, 0, 0, 0, 999}, "2016/12/31"},
                                           TimeCase{{2016, 7, 6, 0, 0, 1, 0}, "2016/7/6 0:00:01"},
                                           TimeCase{{2009, 1, 2, 23, 59, 59, 0}, "2009/1/2 23:59:59"}));

struct SplitCase {
  const char* Line;
  BlockColumns Columns;
};

class SplitBlockLineTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitBlockLineTable, SplitsAtTheLastTwoBars) {
  EXPECT_EQ(SplitBlockLine(GetParam().Line), GetParam().Columns) << GetParam().Line;
}

INSTANTIATE_TEST_SUITE_P(Lines, SplitBlockLineTable,
                         ::testing::Values(SplitCase{"广告|ad.exe|2016/7/6 9:05:05",
                                                     {"广告", "ad.exe", "2016/7/6 9:05:05"}},
                                           SplitCase{"a|b|c|d", {"a|b", "c", "d"}}, SplitCase{"a|bc", {"a", "", "bc"}},
                                           SplitCase{"no bar", {"", "", "no bar"}}, SplitCase{"", {"", "", ""}},
                                           SplitCase{"|p|t", {"", "p", "t"}}, SplitCase{"a||", {"a", "", ""}}));

struct DecodeCase {
  const char* Name;
  std::string Bytes;
  std::vector<std::string> Lines;
};

class DecodeBlockLogTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeBlockLogTable, DetectsTheMarkAndSplitsLines) {
  SimLocale locale;
  EXPECT_EQ(DecodeBlockLog(locale, GetParam().Bytes), GetParam().Lines);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DecodeBlockLogTable,
    ::testing::Values(
        DecodeCase{"Ansi", "\xB9\xE3\xB8\xE6|a.exe|t\r\nb\r\n", {"广告|a.exe|t", "b"}},
        DecodeCase{"Utf8Mark", "\xEF\xBB\xBF\xE5\xB9\xBF\xE5\x91\x8A\r\n", {"广告"}},
        DecodeCase{"Utf8MarkWithBadBytes",
                   "\xEF\xBB\xBF\xE5\xB9\xBF\xE5=\xFF|a.exe\r\n",
                   {"广\xEF\xBF\xBD=\xEF\xBF\xBD|a.exe"}},
        DecodeCase{"Utf16LeMark", std::string("\xFF\xFE\x7F\x5E\x4A\x54\x0D\x00\x0A\x00x\x00", 12), {"广告", "x"}},
        DecodeCase{"Utf16BeMark", std::string("\xFE\xFF\x5E\x7F\x54\x4A\x00\x0A", 8), {"广告"}},
        DecodeCase{"MixedLineEnds", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        DecodeCase{"EmptyLinesCount", "a\r\n\r\nb\r\n", {"a", "", "b"}}, DecodeCase{"Empty", "", {}},
        DecodeCase{"CrBeforeCrLf", "a\r\r\nb\r", {"a", "", "b"}},
        DecodeCase{"NulEndsTheText", std::string("a\r\nb\0c\r\n", 8), {"a", "b"}},
        DecodeCase{"OnlyBreaks", "\n\n", {"", ""}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Lines added after a load go to blocks of their own; none of them moves a line already
// kept (what makes a record cost the same with a long log), and every line reads back
// whole, also one longer than a block and empty ones at a block's edge.
TEST(LineBufferTest, AddedLinesNeverMoveEarlierOnesAndReadBackAcrossBlocks) {
  LineBuffer lines;
  lines.AssignText("loaded 1\r\nloaded 2\r\n");
  std::vector<std::string> expected{"loaded 1", "loaded 2"};
  const std::string longLine(200 * 1024, 'x');
  for (int i = 0; i < 5000; ++i) {
    expected.push_back(i % 1000 == 999 ? longLine : i % 7 == 0 ? "" : "广告 " + std::to_string(i) + "|ad.exe|t");
  }
  std::vector<const char*> firstSeen;
  for (std::size_t i = 2; i < expected.size(); ++i) {
    lines.Append(expected[i]);
    firstSeen.push_back(lines.Line(i).data());
  }
  EXPECT_EQ(lines.ToVector(), expected);
  EXPECT_EQ(lines.Line(0).data(), lines.Line(1).data() - std::string_view("loaded 1").size());
  for (std::size_t i = 2; i < expected.size(); ++i) {
    ASSERT_EQ(lines.Line(i).data(), firstSeen[i - 2]) << "line " << i << " moved";
  }
  std::string tail;
  for (std::size_t i = 4990; i < expected.size(); ++i) tail += expected[i] + "\r\n";
  EXPECT_EQ(lines.JoinedFrom(4990), tail);

  LineBuffer copy;
  copy.AssignText("front");
  copy.AppendFrom(lines, 1);
  ASSERT_EQ(copy.Count(), expected.size());
  EXPECT_EQ(copy.Line(0), "front");
  EXPECT_EQ(copy.Line(expected.size() - 1), expected.back());
  EXPECT_EQ(copy.Line(1000), expected[1000]);
}

class BlockLogTest : public ::testing::Test {
 protected:
  BlockLogTest() { loop.SetNow({2016, 7, 6, 9, 5, 5, 0}); }

  std::string Load() {
    std::string error;
    EXPECT_TRUE(log.LoadBlockLog(&error)) << error;
    return error;
  }
  std::string File() { return files.Get(kLogFile).value_or("<none>"); }

  SimEventLoop loop;
  SimDesktop desktop{loop};
  SimMainView view{desktop, loop, 7};
  SimFileSystem files;
  SimLocale locale;
  BlockLog log{files, locale, loop, view};
};

TEST_F(BlockLogTest, MissingFileGivesNoRowsAndCounterZero) {
  view.BlockRows.push_back({"1", "stale", "", ""});
  Load();
  EXPECT_TRUE(view.BlockRows.empty());
  EXPECT_TRUE(log.BlockLogLines().empty());
  EXPECT_EQ(view.CounterText(), "0000");
}

TEST_F(BlockLogTest, CounterShowsTheLastFourDigits) {
  for (const auto& [count, text] : std::vector<std::pair<std::uint32_t, std::string>>{
           {7, "0007"}, {10000, "0000"}, {12345, "2345"}, {4294967295u, "7295"}}) {
    log.ShowBlockCount(count);
    EXPECT_EQ(view.CounterText(), text) << count;
  }
}

TEST_F(BlockLogTest, LoadFillsRowsAndCounter) {
  files.Put(kLogFile, "a|x.exe|2016/7/5\r\nno bar\r\n\r\n4\r\n5\r\n6\r\n7\r\n");
  Load();
  EXPECT_EQ(view.CounterText(), "0007");
  ASSERT_EQ(view.BlockRows.size(), 7u);
  EXPECT_EQ(view.BlockRows[0], (SimBlockRow{"1", "a", "x.exe", "2016/7/5"}));
  EXPECT_EQ(view.BlockRows[1], (SimBlockRow{"2", "", "", "no bar"}));
  EXPECT_EQ(view.BlockRows[2], (SimBlockRow{"3", "", "", ""}));
}

TEST_F(BlockLogTest, RecordWritesAnsiLinesWithCrLfAndAddsARow) {
  files.Put(kLogFile, "old|o.exe|2016/7/5\r\n");
  Load();
  ASSERT_TRUE(log.RecordBlock("广告", "ad.exe"));
  EXPECT_EQ(File(), "old|o.exe|2016/7/5\r\n\xB9\xE3\xB8\xE6|ad.exe|2016/7/6 9:05:05\r\n");
  EXPECT_EQ(log.BlockLogLines().back(), "广告|ad.exe|2016/7/6 9:05:05");
  EXPECT_EQ(view.BlockRows.back(), (SimBlockRow{"2", "广告", "ad.exe", "2016/7/6 9:05:05"}));
  EXPECT_EQ(view.CounterText(), "0002");
  EXPECT_FALSE(files.Get(kLogFile + ".bak").has_value());
}

// The counter is the number of blocks the file holds, shown as each is recorded; a record
// whose write failed counts once a later write takes it to the file.
TEST_F(BlockLogTest, TheCounterKeepsUpWithTheRecordsTheFileHolds) {
  files.Put(kLogFile, "old|o.exe|2016/7/5\r\n");
  Load();
  ASSERT_TRUE(log.RecordBlock("a", "a.exe"));
  EXPECT_EQ(view.CounterText(), "0002");
  files.SetReadOnly(true);
  ASSERT_FALSE(log.RecordBlock("b", "b.exe"));
  EXPECT_EQ(view.CounterText(), "0002");
  files.SetReadOnly(false);
  ASSERT_TRUE(log.RecordBlock("c", "c.exe"));
  EXPECT_EQ(view.CounterText(), "0004");
}

// A caption the code page cannot hold turns the file into UTF-8 behind its mark, once,
// with a copy of the ANSI file beside it.
TEST_F(BlockLogTest, ACaptionTheCodePageCannotHoldMakesTheFileUtf8WithACopy) {
  const std::string old = "old|o.exe|2016/7/5\r\n\xB9\xE3\xB8\xE6|ad.exe|2016/7/5\r\n";
  files.Put(kLogFile, old);
  Load();
  ASSERT_TRUE(log.RecordBlock("广告😀", "ad.exe"));
  ASSERT_TRUE(log.RecordBlock("next", "ad.exe"));
  EXPECT_EQ(File(), std::string("\xEF\xBB\xBF") + "old|o.exe|2016/7/5\r\n广告|ad.exe|2016/7/5\r\n" +
                        "广告😀|ad.exe|2016/7/6 9:05:05\r\nnext|ad.exe|2016/7/6 9:05:05\r\n");
  EXPECT_EQ(files.Get(kLogFile + ".bak"), old);
}

// Every caption recorded reads back unchanged after a new start, whatever the system's
// ANSI code page: Chinese on a Western system, accents on a Chinese one, an emoji anywhere.
class CodePageTable : public ::testing::TestWithParam<int> {};

TEST_P(CodePageTable, EveryEarlierCaptionReadsBackUnchanged) {
  SimEventLoop loop;
  SimDesktop desktop{loop};
  SimMainView view{desktop, loop, 7};
  SimFileSystem files;
  SimLocale locale{GetParam()};
  const std::vector<std::string> captions = {"plain ad", "中文弹窗", "Café Übersicht", "广告😀", "中文 again"};
  std::vector<std::string> recorded;
  for (const std::string& caption : captions) {
    BlockLog log{files, locale, loop, view};
    std::string error;
    ASSERT_TRUE(log.LoadBlockLog(&error)) << error;
    ASSERT_TRUE(log.RecordBlock(caption, "ad.exe"));
    recorded.push_back(caption);
    BlockLog reread{files, locale, loop, view};
    ASSERT_TRUE(reread.LoadBlockLog(&error)) << error;
    std::vector<std::string> read;
    for (const std::string& line : reread.BlockLogLines()) read.push_back(SplitBlockLine(line).Caption);
    EXPECT_EQ(read, recorded) << "after " << caption;
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, CodePageTable, ::testing::Values(936, 1252, 65001),
                         [](const auto& info) { return "Cp" + std::to_string(info.param); });

// A log written on a Chinese system and read where the code page is UTF-8 does not decode
// cleanly: the next record rewrites it only after a copy of it is safe beside it.
TEST_F(BlockLogTest, ALogThatDidNotDecodeCleanlyIsRewrittenOnlyWithACopy) {
  const std::string chinese = "\xB9\xE3\xB8\xE6|ad.exe|2016/7/5\r\n";
  files.Put(kLogFile, chinese);
  files.Put(kLogFile + ".bak", "an older copy");
  SimLocale utf8{65001};
  BlockLog other{files, utf8, loop, view};
  ASSERT_TRUE(other.LoadBlockLog(nullptr));
  ASSERT_TRUE(other.RecordBlock("ad", "ad.exe"));
  EXPECT_EQ(files.Get(kLogFile + ".1.bak"), chinese);
  EXPECT_EQ(files.Get(kLogFile + ".bak"), "an older copy");

  // No copy can be made: the file stays as it is and the record fails.
  files.Put(kLogFile, chinese);
  BlockLog third{files, utf8, loop, view};
  ASSERT_TRUE(third.LoadBlockLog(nullptr));
  files.SetSpaceLeft(0);
  EXPECT_FALSE(third.RecordBlock("ad", "ad.exe"));
  EXPECT_EQ(files.Get(kLogFile), chinese);
}

// A bar stays in the caption, which is read from the right after a restart; a line break
// would split the record, so it is written as a space.
TEST_F(BlockLogTest, CaptionsWithBarsReadBackWholeAndBreaksAsSpaces) {
  Load();
  ASSERT_TRUE(log.RecordBlock("a|b", "p.exe"));
  ASSERT_TRUE(log.RecordBlock("two\r\nlines\nand\rmore", ""));
  EXPECT_EQ(view.BlockRows[0].Caption, "a|b");
  EXPECT_EQ(view.BlockRows[1].Caption, "two  lines and more");
  Load();
  ASSERT_EQ(view.BlockRows.size(), 2u);
  EXPECT_EQ(view.BlockRows[0], (SimBlockRow{"1", "a|b", "p.exe", "2016/7/6 9:05:05"}));
  EXPECT_EQ(view.BlockRows[1], (SimBlockRow{"2", "two  lines and more", "", "2016/7/6 9:05:05"}));
}

TEST_F(BlockLogTest, FileWeWroteLastIsAppendedTo) {
  files.Put(kLogFile, "old\r\n");
  Load();
  files.SetFailReplace(true);  // only an append can succeed now
  ASSERT_TRUE(log.RecordBlock("a", "a.exe"));
  ASSERT_TRUE(log.RecordBlock("b", "b.exe"));
  EXPECT_EQ(File(), "old\r\na|a.exe|2016/7/6 9:05:05\r\nb|b.exe|2016/7/6 9:05:05\r\n");
}

// A log of many thousand lines where only line `oddAt` is `odd` (when it is not empty), far
// past the first part of the file.
std::string LargeLog(std::string_view odd) {
  std::string log;
  for (std::size_t i = 0; i < 3000; ++i) {
    log += i == 2500 && !odd.empty() ? std::string(odd) : "ad " + std::to_string(i) + "|ad.exe|2016/7/5 9:05:05\r\n";
  }
  return log;
}

// The checks at load look at the whole file, not only at its first part.
TEST_F(BlockLogTest, ALargeLogIsAppendedToOnlyWhenItIsWhatWeWouldWrite) {
  files.Put(kLogFile, LargeLog(""));
  Load();
  files.SetFailReplace(true);
  ASSERT_TRUE(log.RecordBlock("a", "a.exe"));
  EXPECT_TRUE(File() == LargeLog("") + "a|a.exe|2016/7/6 9:05:05\r\n");

  // Decoded a slice at a time, a caption far into the file reads whole.
  files.Put(kLogFile, LargeLog("\xB9\xE3\xB8\xE6|ad.exe|2016/7/5\r\n"));
  Load();
  EXPECT_EQ(view.BlockRows.at(2500).Caption, "广告");

  // One line end far into the file is not ours: it is rewritten whole, never appended to.
  files.Put(kLogFile, LargeLog("x|y.exe|z\n"));
  Load();
  EXPECT_FALSE(log.RecordBlock("c", "c.exe"));

  // Written on a Chinese system, read where the code page is UTF-8: one line does not
  // decode cleanly, so the file is copied before it is rewritten.
  const std::string undecodable = LargeLog("\xB9\xE3\xB8\xE6|ad.exe|2016/7/5\r\n");
  files.SetFailReplace(false);
  files.Put(kLogFile, undecodable);
  SimLocale utf8{65001};
  BlockLog other{files, utf8, loop, view};
  ASSERT_TRUE(other.LoadBlockLog(nullptr));
  ASSERT_TRUE(other.RecordBlock("b", "b.exe"));
  EXPECT_TRUE(files.Get(kLogFile + ".bak") == undecodable);
}

// Each of these leaves a file that is not what we last wrote, so it is written whole.
struct RewriteCase {
  const char* Name;
  std::optional<std::string> AtLoad;        // nullopt: no file
  std::optional<std::string> BeforeRecord;  // the file as somebody else left it; nullopt: deleted
};

class RewriteTable : public BlockLogTest, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(RewriteTable, WritesTheWholeLogInOneStep) {
  if (GetParam().AtLoad) files.Put(kLogFile, *GetParam().AtLoad);
  Load();
  if (GetParam().BeforeRecord) {
    files.Put(kLogFile, *GetParam().BeforeRecord);
  } else {
    files.Remove(kLogFile);
  }
  const std::string before = File();
  files.SetFailReplace(true);
  EXPECT_FALSE(log.RecordBlock("a", "a.exe"));
  EXPECT_EQ(File(), before);
  EXPECT_EQ(view.BlockRows.size(), log.BlockLogLines().size() - 1);

  files.SetFailReplace(false);
  ASSERT_TRUE(log.RecordBlock("b", "b.exe"));
  EXPECT_EQ(File(), EncodeBlockLog(locale, log.BlockLogLines()));
  EXPECT_EQ(log.BlockLogLines().size(), SplitLines(GetParam().AtLoad.value_or("")).size() + 2);
}

INSTANTIATE_TEST_SUITE_P(Files, RewriteTable,
                         ::testing::Values(RewriteCase{"ChangedBySomebodyElse", "old\r\n", "changed\r\n"},
                                           RewriteCase{"Deleted", "old\r\n", std::nullopt},
                                           RewriteCase{"NoFinalLineBreak", "old", "old"},
                                           RewriteCase{"LfLineEnds", "a\nb\n", "a\nb\n"},
                                           RewriteCase{"NoFileAtLoad", std::nullopt, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BlockLogTest, FullDiskKeepsTheFileAndTheLineForTheNextWrite) {
  files.Put(kLogFile, "old\r\n");
  Load();
  files.SetSpaceLeft(4);
  EXPECT_FALSE(log.RecordBlock("a", "a.exe"));
  EXPECT_EQ(File(), "old\r\n");
  EXPECT_TRUE(view.BlockRows.size() == 1);
  EXPECT_EQ(log.BlockLogLines().size(), 2u);

  files.SetSpaceLeft(std::nullopt);
  ASSERT_TRUE(log.RecordBlock("b", "b.exe"));
  EXPECT_EQ(File(), "old\r\na|a.exe|2016/7/6 9:05:05\r\nb|b.exe|2016/7/6 9:05:05\r\n");
  EXPECT_EQ(view.BlockRows.back().Number, "2");
}

TEST_F(BlockLogTest, FileThatCouldNotBeLoadedIsNeverOverwrittenUnread) {
  files.Put(kLogFile, "old 1\r\nold 2\r\n");
  files.Lock(kLogFile);
  std::string error;
  EXPECT_FALSE(log.LoadBlockLog(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(log.RecordBlock("a", "a.exe"));

  files.Unlock(kLogFile);
  ASSERT_TRUE(log.RecordBlock("b", "b.exe"));
  EXPECT_EQ(File(), "old 1\r\nold 2\r\na|a.exe|2016/7/6 9:05:05\r\nb|b.exe|2016/7/6 9:05:05\r\n");
  EXPECT_EQ(log.BlockLogLines().size(), 4u);
  // The lines read back show in front of this run's rows, which still show their own lines.
  EXPECT_EQ(view.BlockRows,
            (std::vector<SimBlockRow>{
                {"1", "", "", "old 1"}, {"2", "", "", "old 2"}, {"3", "b", "b.exe", "2016/7/6 9:05:05"}}));
}

TEST_F(BlockLogTest, ALargeLogShowsEveryLineAsARow) {
  std::string text;
  constexpr int kLines = 100000;
  for (int i = 1; i <= kLines; ++i) text += "广告 " + std::to_string(i) + "|ad.exe|2016/7/6 9:05:05\r\n";
  files.Put(kLogFile, locale.ToAnsi(text));
  Load();
  ASSERT_EQ(view.BlockRows.size(), static_cast<std::size_t>(kLines));
  EXPECT_EQ(view.BlockRows[0], (SimBlockRow{"1", "广告 1", "ad.exe", "2016/7/6 9:05:05"}));
  EXPECT_EQ(view.BlockRows.back(), (SimBlockRow{"100000", "广告 100000", "ad.exe", "2016/7/6 9:05:05"}));
  EXPECT_EQ(view.CounterText(), "0000");
  ASSERT_TRUE(log.RecordBlock("a|b", "p.exe"));
  EXPECT_EQ(view.BlockRows.back(), (SimBlockRow{"100001", "a|b", "p.exe", "2016/7/6 9:05:05"}));
}

TEST_F(BlockLogTest, RowsOutsideTheLogHaveEmptyTexts) {
  files.Put(kLogFile, "a|x.exe|t\r\n");
  Load();
  for (const auto& [row, column] : std::vector<std::pair<int, int>>{{-1, 1}, {1, 0}, {1, 1}, {0, 4}, {0, -1}}) {
    std::string text;
    log.CellText(row, column, text);
    EXPECT_EQ(text, "") << row << "," << column;
  }
}

// The side file beside the log, through a moment when one of the two files is held: each
// block gets its rule and its count once both files took it, the side file is only ever
// appended to, and a restart reads every entry against its line.
const std::string kSideFile = "拦截记录规则.txt";
const BlockRule kByRule{true, 3, "0123456789abcdef"};

struct SideFileCase {
  const char* Name;
  std::string HeldFile;   // held for the first of two records
  bool LogLoaded = true;  // false: the log was held at start as well
  std::size_t Rows;       // rows after a restart
};

class SideFileTable : public BlockLogTest, public ::testing::WithParamInterface<SideFileCase> {};

TEST_P(SideFileTable, EveryBlockGetsItsRuleOnceTheFilesTakeIt) {
  const SideFileCase& c = GetParam();
  files.Put(kLogFile, "old|o.exe|t\r\n");
  files.Put(kSideFile, "");
  if (!c.LogLoaded) files.Lock(kLogFile);
  std::string error;
  ASSERT_EQ(log.LoadBlockLog(&error), c.LogLoaded);
  if (c.LogLoaded) {
    ASSERT_TRUE(log.RecordBlock("first", "a.exe", &kByRule));
  }
  const std::string sideBefore = files.Get(kSideFile).value_or("");
  files.Lock(c.HeldFile);
  const bool written = log.RecordBlock("second", "b.exe", &kByRule);
  EXPECT_EQ(written, c.HeldFile != kLogFile);
  files.Unlock(c.HeldFile);
  files.Unlock(kLogFile);
  ASSERT_TRUE(log.RecordBlock("third", "c.exe", &kByRule));
  EXPECT_EQ(files.ReplaceAttempts(kSideFile), 0) << "the side file was written whole";
  EXPECT_EQ(files.Get(kSideFile).value_or("").substr(0, sideBefore.size()), sideBefore);

  BlockLog again{files, locale, loop, view};
  ASSERT_TRUE(again.LoadBlockLog(nullptr));
  ASSERT_EQ(again.RowCount(), static_cast<int>(c.Rows));
  EXPECT_EQ(again.RuleOfRow(0), nullptr);
  for (int row = 1; row < again.RowCount(); ++row) {
    ASSERT_NE(again.RuleOfRow(row), nullptr) << row;
    EXPECT_EQ(*again.RuleOfRow(row), kByRule);
  }
  EXPECT_EQ(again.BlocksBy(kByRule.Key), c.Rows - 1);
}

INSTANTIATE_TEST_SUITE_P(Files, SideFileTable,
                         ::testing::Values(SideFileCase{"SideFileHeld", kSideFile, true, 4},
                                           SideFileCase{"LogHeld", kLogFile, true, 4},
                                           SideFileCase{"LogHeldSinceStart", kLogFile, false, 3}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A rule entry is kept only for the line it was made for: a log changed behind our back
// (an editor, another copy) shows no rule against the lines it now holds.
TEST_F(BlockLogTest, ALineChangedBehindOurBackShowsNoRule) {
  Load();
  ASSERT_TRUE(log.RecordBlock("mine", "a.exe", &kByRule));
  ASSERT_TRUE(log.RecordBlock("kept", "a.exe", &kByRule));
  const std::string kept = log.BlockLogLines()[1];
  files.Put(kLogFile, "theirs|x.exe|t\r\n" + kept + "\r\n");
  Load();
  EXPECT_EQ(log.RuleOfRow(0), nullptr);
  ASSERT_NE(log.RuleOfRow(1), nullptr);
  EXPECT_EQ(*log.RuleOfRow(1), kByRule);
}

}  // namespace
}  // namespace quellox
