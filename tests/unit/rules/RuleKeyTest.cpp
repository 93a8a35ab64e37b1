// A rule's key names it in the user's settings (rules switched off) and beside the block log
// (which rule made each block, the counts): a key that changed with a new version would
// orphan all of them at the upgrade.
#include <gtest/gtest.h>

#include "PinnedRuleKeys.h"
#include "rules/RuleKey.h"

namespace quellox {
namespace {

// The build that adds a field (rulefieldtrial) checks the same keys.
TEST(RuleKeyTest, AStoredRulesKeyNeverChanges) {
  for (const testing::PinnedRuleKey& pinned : testing::kPinnedRuleKeys) {
    EXPECT_EQ(RuleKey(pinned.Rule), pinned.Key) << pinned.Rule.Caption;
  }
}

TEST(RuleKeyTest, APublicRuleAndTheSameOwnRuleAreTwoRules) {
  const TRuleInfo own{.Caption = "广告", .OffsetX = 12, .OffsetY = 12};
  TRuleInfo published = own;
  published.IsPublic = true;
  EXPECT_NE(RuleKey(own), RuleKey(published));
  EXPECT_TRUE(IsRuleKey(RuleKey(own)));
}

}  // namespace
}  // namespace quellox
