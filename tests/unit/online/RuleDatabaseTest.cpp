/*
 * Checks which texts pass as a public rule database: a line with a plain decimal date, followed by
 * rules that must all be well formed.
 */
#include "online/RuleDatabase.h"

#include <gtest/gtest.h>

namespace quellox {
namespace {

// Shares its name with a struct in another test source. The unnamed namespace keeps the two apart.
struct DatabaseCase {
  std::string Name;
  std::string Text;
  bool Valid;
};

class IsValidPublicDatabaseTest : public ::testing::TestWithParam<DatabaseCase> {};

TEST_P(IsValidPublicDatabaseTest, AcceptsOnlyADatedFileOfWellFormedRules) {
  EXPECT_EQ(IsValidPublicDatabase(GetParam().Text), GetParam().Valid);
}

// The largest date accepted, 2147483647, is the maximum of a signed 32-bit integer, and one more
// is refused. A rule has eight fields separated by "|", and an offset may be negative. One bad
// rule spoils the whole text, even after good ones.
INSTANTIATE_TEST_SUITE_P(
    Texts, IsValidPublicDatabaseTest,
    ::testing::Values(DatabaseCase{"Rules", "160801\r\na|b|c|d|1|0|-5|12\r\n*|cls|400*300||0|1|10|8\r\n", true},
                      DatabaseCase{"LfLineEnds", "160801\na|b|c|d|1|0|-5|12\n", true},
                      DatabaseCase{"HeaderOnly", "160801\r\n", true},
                      DatabaseCase{"LargestDate", "2147483647\r\n", true},
                      DatabaseCase{"Empty", "", false},
                      DatabaseCase{"HtmlErrorPage", "<html><body>Not found</body></html>", false},
                      DatabaseCase{"DateTooLarge", "2147483648\r\n", false},
                      DatabaseCase{"SignedDate", "+160801\r\n", false},
                      DatabaseCase{"ByteOrderMark", "\xEF\xBB\xBF" "160801\r\n", false},
                      DatabaseCase{"DateWithSpace", " 160801\r\n", false},
                      DatabaseCase{"TooFewFields", "160801\r\na|b|c|d|1|0|5\r\n", false},
                      DatabaseCase{"LetterOffset", "160801\r\na|b|c|d|1|0|x|5\r\n", false},
                      DatabaseCase{"BadRuleAfterGoodOnes", "160801\r\na|b|c|d|1|0|1|5\r\ncut off|b|c\r\n", false}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace quellox
