/*
 * Covers the splitting of text into lines and the writing of text files. SplitLines has a table of
 * its own. WriteTextFile runs on a simulated file system with a locale that marks what it
 * converts, so the bytes on file show both the line ends and the encoding path taken. The fault
 * cases make the write fail and demand that the old file is whole and no other file is left beside
 * it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/SimFileSystem.h"
#include "reliability/FileFaults.h"
#include "system/TextFile.h"

namespace quellox {
namespace {

using testing::FaultName;
using testing::FileFault;

struct SplitLinesCase {
  std::string Text;
  std::vector<std::string> Lines;
};

class SplitLinesTest : public ::testing::TestWithParam<SplitLinesCase> {};

TEST_P(SplitLinesTest, BreaksAtEveryKindOfLineEnd) { EXPECT_EQ(SplitLines(GetParam().Text), GetParam().Lines); }

// CR LF is one break, but LF CR is two, and "a\r\r\nb" gives "a", "" and "b". A break at the end
// opens no further line, so "a\r\n" is one line. Text stops at the first zero byte: "a\nb\0c\nd"
// gives only "a" and "b".
INSTANTIATE_TEST_SUITE_P(Table, SplitLinesTest,
                         ::testing::Values(SplitLinesCase{"", {}}, SplitLinesCase{"a", {"a"}},
                                           SplitLinesCase{"a\r\n", {"a"}}, SplitLinesCase{"\r\n", {""}},
                                           SplitLinesCase{"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                                           SplitLinesCase{"a\n\n", {"a", ""}}, SplitLinesCase{"a\n\r", {"a", ""}},
                                           SplitLinesCase{"a\r\r\nb", {"a", "", "b"}},
                                           SplitLinesCase{std::string("a\nb\0c\nd", 7), {"a", "b"}},
                                           SplitLinesCase{std::string("\0a", 2), {}}));

// Marks every converted line so a test sees which path the text took.
class FakeAnsiLocale : public Locale {
 public:
  // The brackets go around what one call receives, so "<a>\r\n<b>\r\n" shows that each line is
  // converted alone, without its line end.
  std::string ToAnsi(std::string_view utf8) override { return "<" + std::string(utf8) + ">"; }
  std::string FromAnsi(std::string_view ansi) override { return std::string(ansi); }
  std::string ShortDate(const LocalTime&) override { return {}; }
  std::string LongTime(const LocalTime&) override { return {}; }
};

class WriteTextFileTest : public ::testing::Test {
 protected:
  SimFileSystem files;
  FakeAnsiLocale locale;
};

// Utf8 false sends the lines through the locale's ToAnsi.
struct WriteCase {
  std::string Text;
  bool Utf8;
  std::string Bytes;
};

class WriteTextFileFormTest : public WriteTextFileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTextFileFormTest, WritesEveryLineWithCrLf) {
  const WriteCase& c = GetParam();
  ASSERT_TRUE(WriteTextFile(files, locale, "out.txt", c.Text, c.Utf8));
  EXPECT_EQ(files.Get("out.txt"), c.Bytes);
}

// UTF-8 output starts with the byte order mark EF BB BF even when the text is empty; ANSI output
// has no mark. The last line gets CR LF even if the text had none. The mark is a literal of its
// own before "a", because a hex escape would take that letter as another digit.
INSTANTIATE_TEST_SUITE_P(Table, WriteTextFileFormTest,
                         ::testing::Values(WriteCase{"", true, "\xEF\xBB\xBF"}, WriteCase{"", false, ""},
                                           WriteCase{"a\nb", true,
                                                     "\xEF\xBB\xBF"
                                                     "a\r\nb\r\n"},
                                           WriteCase{"a\rb\r\n", true,
                                                     "\xEF\xBB\xBF"
                                                     "a\r\nb\r\n"},
                                           WriteCase{"新\n", true, "\xEF\xBB\xBF新\r\n"},
                                           WriteCase{"a\nb", false, "<a>\r\n<b>\r\n"},
                                           WriteCase{std::string("a\0b", 3), true,
                                                     "\xEF\xBB\xBF"
                                                     "a\r\n"}));

// The new file has 8 bytes, mark and line end included, against 11 old ones, so a write that did
// not cut the file would leave a tail.
TEST_F(WriteTextFileTest, ReplacesAnExistingFile) {
  files.Put("out.txt", "old old old");
  ASSERT_TRUE(WriteTextFile(files, locale, "out.txt", "new", true));
  EXPECT_EQ(files.Get("out.txt"), "\xEF\xBB\xBFnew\r\n");
}

class WriteTextFileFaultTest : public WriteTextFileTest, public ::testing::WithParamInterface<FileFault> {};

TEST_P(WriteTextFileFaultTest, FailedWriteKeepsOldFileAndAnswersFalse) {
  files.Put("out.txt", "old");
  Inject(files, GetParam(), "out.txt", 4);
  EXPECT_FALSE(WriteTextFile(files, locale, "out.txt", "new text", true));
  EXPECT_EQ(files.Get("out.txt"), "old");
  // Looks at all paths, so a temporary left by the failed write would show.
  EXPECT_EQ(files.Paths(), std::vector<std::string>{"out.txt"});
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteTextFileFaultTest,
                         ::testing::Values(FileFault::FullDisk, FileFault::ReadOnlyDirectory, FileFault::FailingRename,
                                           FileFault::LockedFile),
                         [](const auto& info) { return std::string(FaultName(info.param)); });

TEST_F(WriteTextFileTest, MissingDirectoryAnswersFalseAndCreatesNothing) {
  EXPECT_FALSE(WriteTextFile(files, locale, "nodir\\out.txt", "x", true));
  EXPECT_TRUE(files.Paths().empty());
}

}  // namespace
}  // namespace quellox
