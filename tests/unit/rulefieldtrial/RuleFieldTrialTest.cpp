// The rule files' code built with one more field, as a later version would add it: files
// written without it still load, the field reads as its default there, and the keys of
// existing rules stay what they were, so nothing the user chose about a rule is orphaned.
#include <gtest/gtest.h>

#include <string>

#include "PinnedRuleKeys.h"
#include "rules/RuleFields.h"
#include "rules/RuleFile.h"
#include "rules/RuleKey.h"
#include "system/TextFile.h"

namespace quellox {
namespace {

static_assert(kRuleFieldCount == 9 && kRequiredRuleParts == 8, "built with the trial field");

TEST(RuleFieldTrialTest, AFileWrittenBeforeTheFieldLoadsWithItsDefault) {
  const RuleFileReadResult read = ParseRuleFile(
      std::string(kUtf8Bom) + "161201\r\n广告||||0|0|12|12\r\n*|TAdForm|400*300|ad.exe|1|1|-5|7\r\n", false);
  ASSERT_EQ(read.Status, RuleFileStatus::Ok);
  ASSERT_EQ(read.Rules.size(), 2u);
  EXPECT_EQ(read.Rules[1].ClassName, "TAdForm");
  EXPECT_EQ(read.Rules[1].OffsetX, -5);
  EXPECT_EQ(read.Rules[1].Note, "");
  // Fewer parts than the first version wrote is still damage.
  EXPECT_EQ(ParseRuleFile("1\r\na|b|c|d|1|0|-5\r\n", false).Status, RuleFileStatus::Malformed);
}

TEST(RuleFieldTrialTest, ExistingRulesKeepTheirKeys) {
  for (const testing::PinnedRuleKey& pinned : testing::kPinnedRuleKeys) {
    EXPECT_EQ(RuleKey(pinned.Rule), pinned.Key) << pinned.Rule.Caption;
  }
}

TEST(RuleFieldTrialTest, TheFieldIsWrittenOnlyWhenItHoldsSomething) {
  TRuleInfo rule{.Caption = "广告", .OffsetX = 12, .OffsetY = 12};
  EXPECT_EQ(FormatRuleLine(rule), "广告||||0|0|12|12");
  rule.Note = "试用";
  EXPECT_EQ(FormatRuleLine(rule), "广告||||0|0|12|12|试用");
  EXPECT_NE(RuleKey(rule), RuleKey(TRuleInfo{.Caption = "广告", .OffsetX = 12, .OffsetY = 12}));
  const RuleFileReadResult read = ParseRuleFile("1\r\n" + FormatRuleLine(rule) + "\r\n", false);
  ASSERT_EQ(read.Rules.size(), 1u);
  EXPECT_EQ(read.Rules[0], rule);
  // The editor's message for the field is in its row.
  EXPECT_EQ(kRuleFields.back().NotStorable, "备注不能包含 \"|\" 或换行符!");
}

}  // namespace
}  // namespace quellox
