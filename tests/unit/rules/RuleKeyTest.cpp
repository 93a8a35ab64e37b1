// A rule's key names it in the user's settings (rules switched off) and beside the block log
// (which rule made each block, the counts): a key that changed with a new version would
// orphan all of them at the upgrade.
#include <gtest/gtest.h>

#include "rules/RuleKey.h"

namespace quellox {
namespace {

// The same values are pinned in the build that adds a field (rulefieldtrial).
TEST(RuleKeyTest, AStoredRulesKeyNeverChanges) {
  EXPECT_EQ(RuleKey({.Caption = "广告", .OffsetX = 12, .OffsetY = 12, .IsPublic = true}), "8e19fd1450ab526c");
  EXPECT_EQ(RuleKey({.Caption = "*",
                     .ClassName = "TAdForm",
                     .SizeText = "400*300",
                     .ProcName = "ad.exe",
                     .ForceTerminate = true,
                     .MouseClk = true,
                     .OffsetX = -5,
                     .OffsetY = 7}),
            "015cebc84adb2598");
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
