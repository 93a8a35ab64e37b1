/*
 * Tests the pure text functions behind the online replies: reading one field, taking the text
 * between two marks, and turning a raw body into text. They need no network or simulator, since
 * each table row holds both the input and the result expected. An empty result stands both for an
 * empty value and for one that was not found, so callers cannot tell the two apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "online/HttpText.h"

namespace quellox {
namespace {

struct FieldCase {
  std::string Reply;
  std::string Key;
  std::string Value;
};

class GetReplyFieldTest : public ::testing::TestWithParam<FieldCase> {};

// The key is matched as plain text, case included, and not as a whole field name. In
// "xversion=5;version=6;" the first match for "version" lies inside the longer name, so the result
// is "5".
TEST_P(GetReplyFieldTest, ReadsTheValueAfterTheFirstKeyUpToTheNextSemicolon) {
  EXPECT_EQ(GetReplyField(GetParam().Reply, GetParam().Key), GetParam().Value);
}

INSTANTIATE_TEST_SUITE_P(Replies, GetReplyFieldTest,
                         ::testing::Values(FieldCase{"shouldupdate=1;version=3.02;", "version", "3.02"},
                                           FieldCase{"shouldupdate=1;version=3.02;", "downpage", ""},
                                           // no ";" anywhere: nothing can be read
                                           FieldCase{"shouldupdate=1", "shouldupdate", ""},
                                           // the only ";" stands before the key: the value runs to the end
                                           FieldCase{"a;shouldupdate=1", "shouldupdate", "1"},
                                           // found inside the longer key
                                           FieldCase{"xversion=5;version=6;", "version", "5"},
                                           FieldCase{"Version=5;", "version", ""},
                                           FieldCase{"whatsnew=修正;", "whatsnew", "修正"},
                                           // a ";" in the value ends it there, key= or not after it
                                           FieldCase{"whatsnew=修正;提速;version=3.02;", "whatsnew", "修正"},
                                           FieldCase{"version=3.02;beta;", "version", "3.02"}));

struct BetweenCase {
  std::string Text, Start, End, Result;
};

class TextBetweenTest : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTest, TakesTheTextAfterTheStartMark) {
  EXPECT_EQ(TextBetween(GetParam().Text, GetParam().Start, GetParam().End), GetParam().Result);
}

// The end mark has to occur somewhere, but not necessarily after the start mark. "<a>b" has none
// and gives "", while in "x</a><a>b" it stands before the start mark, so the text runs to the end
// and gives "b". An empty start or end mark gives "".
INSTANTIATE_TEST_SUITE_P(Texts, TextBetweenTest,
                         ::testing::Values(BetweenCase{"<a>b</a>", "<a>", "</a>", "b"},
                                           BetweenCase{"<a>b", "<a>", "</a>", ""},
                                           BetweenCase{"x</a><a>b", "<a>", "</a>", "b"},
                                           BetweenCase{"<a>b</a>", "", "</a>", ""},
                                           BetweenCase{"<a>b</a>", "<a>", "", ""},
                                           BetweenCase{"<a>b</a>", "<c>", "</a>", ""},
                                           BetweenCase{"k=;", "k=", ";", ""}));

struct BodyCase {
  std::string Name;
  std::string Body;
  std::string Text;
};

class ReplyBodyToTextTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(ReplyBodyToTextTest, DecodesTheUsablePartOfTheBody) { EXPECT_EQ(ReplyBodyToText(GetParam().Body), GetParam().Text); }

// The body is cut to the limit first, then ended at a zero byte, then decoded. The three-byte
// character in the cut row keeps one byte, which becomes the replacement character EF BF BD. That
// text is 999000 + 3 = 999003 bytes, so a result can be slightly longer than kMaxReplyBodyBytes.
// In the row with \xFF the literal is split because "b" would count as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ReplyBodyToTextTest,
    ::testing::Values(BodyCase{"Plain", "shouldupdate=1;", "shouldupdate=1;"},
                      BodyCase{"MarkStays", "\xEF\xBB\xBFok", "\xEF\xBB\xBFok"},
                      BodyCase{"EndsAtZeroByte", std::string("ab\0cd", 5), "ab"},
                      BodyCase{"BadBytesBecomeReplacement", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
                      BodyCase{"CutAtTheLimit", std::string(kMaxReplyBodyBytes, 'x') + "yz",
                               std::string(kMaxReplyBodyBytes, 'x')},
                      // a character cut by the limit cannot be decoded
                      BodyCase{"CharacterCutAtTheLimit", std::string(kMaxReplyBodyBytes - 1, 'x') + "窗",
                               std::string(kMaxReplyBodyBytes - 1, 'x') + "\xEF\xBF\xBD"},
                      BodyCase{"ZeroByteBeyondTheLimitIsNeverSeen",
                               std::string(kMaxReplyBodyBytes, 'x') + std::string("\0", 1),
                               std::string(kMaxReplyBodyBytes, 'x')}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace quellox
