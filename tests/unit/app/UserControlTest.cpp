// The user's control over public rules: switching a rule off and on, which rule made each
// block, how often each rule blocked, and the block list's one-click answers.
#include <gtest/gtest.h>

#include <algorithm>

#include "AppWorld.h"
#include "engine/RulePolicy.h"
#include "rules/RuleKey.h"

namespace quellox::testing {
namespace {

constexpr ProcessId kAdPid = 40;
constexpr int kStateColumn = 5;  // 状态
constexpr int kCountColumn = 6;  // 拦截次数
constexpr int kRuleColumn = 4;   // the block list's 拦截规则

class UserControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\Ads\\adpop.exe"});
    world.MarkStartedBefore();
    world.PutPublic("160706\r\n头条||||0|0|12|12\r\n广告||||0|0|12|12\r\n");
    world.PutPrivate("161201\r\n弹窗||||0|0|12|12\r\n");
    world.Start();
  }

  void Restart() {
    world.frm.reset();
    world.Start();
  }

  WindowHandle ShowAd(const std::string& caption) {
    return world.desktop.AddWindow({.Caption = caption, .Process = kAdPid, .Shape = {}});
  }

  // One check cycle; whether it got rid of the window.
  bool Blocked(WindowHandle window) {
    world.frm->tmrCheckTimer();
    return !world.desktop.Exists(window);
  }

  int RowOf(const std::string& caption) const {
    for (int i = 0; i < world.frm->Rules().Count(); ++i) {
      if (world.frm->Rules().At(i).Caption == caption) return i;
    }
    return -1;
  }
  std::string State(const std::string& caption) const {
    return world.view.Cell(MainList::lvData, RowOf(caption), kStateColumn);
  }

  AppWorld world;
};

TEST_F(UserControlTest, ASwitchedOffRuleMatchesNothingUntilSwitchedOnAgain) {
  EXPECT_EQ(State("广告"), "启用");
  world.frm->ToggleRuleOff(RowOf("广告"));
  EXPECT_EQ(State("广告"), "已停用");
  EXPECT_FALSE(Blocked(ShowAd("广告窗口")));
  world.frm->ToggleRuleOff(RowOf("广告"));
  EXPECT_EQ(State("广告"), "启用");
  EXPECT_TRUE(Blocked(world.desktop.FindByCaption("广告窗口")));
}

TEST_F(UserControlTest, TheUsersOwnRuleSwitchesOffToo) {
  world.view.Selected = RowOf("弹窗");
  world.frm->btnRuleOnOffClick();
  EXPECT_EQ(State("弹窗"), "已停用");
  EXPECT_FALSE(Blocked(ShowAd("弹窗")));
}

// Remembered by its content: after a restart, and after a database update that puts two
// rules before it, it is still off; the rules around it still block.
TEST_F(UserControlTest, SwitchedOffSurvivesARestartAndADatabaseThatRenumbersIt) {
  world.frm->ToggleRuleOff(RowOf("广告"));
  Restart();
  EXPECT_EQ(State("广告"), "已停用");
  EXPECT_FALSE(Blocked(ShowAd("广告一")));

  world.PutPublic("161001\r\n新规则||||0|0|12|12\r\n另一条||||0|0|12|12\r\n头条||||0|0|12|12\r\n广告||||0|0|12|12\r\n");
  Restart();
  ASSERT_EQ(RowOf("广告"), 3);
  EXPECT_EQ(State("广告"), "已停用");
  EXPECT_EQ(State("头条"), "启用");
  EXPECT_FALSE(Blocked(world.desktop.FindByCaption("广告一")));
  EXPECT_TRUE(Blocked(ShowAd("头条新闻")));
}

// The block list names the rule for each block from now on, the log file keeps its three
// fields, and each rule's count goes on across a restart.
TEST_F(UserControlTest, EachBlockNamesItsRuleAndTheCountsLastAcrossARestart) {
  world.files.Put("拦截记录.txt", "旧|old.exe|2016/7/6\r\n");
  Restart();
  ASSERT_TRUE(Blocked(ShowAd("广告一")));
  ASSERT_TRUE(Blocked(ShowAd("弹窗")));
  ASSERT_TRUE(Blocked(ShowAd("广告二")));
  const auto ruleOf = [this](int row) { return world.view.Cell(MainList::lvBlockList, row, kRuleColumn); };
  EXPECT_EQ(ruleOf(0), "");
  EXPECT_EQ(ruleOf(1), "公共 2");
  EXPECT_EQ(ruleOf(2), "自定义 3");
  EXPECT_EQ(ruleOf(3), "公共 2");
  const std::string log = world.files.Get("拦截记录.txt").value_or("");
  EXPECT_EQ(log.find("公共"), std::string::npos);
  EXPECT_EQ(log.find("自定义"), std::string::npos);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4);
  const auto count = [this](const std::string& caption) {
    return world.view.Cell(MainList::lvData, RowOf(caption), kCountColumn);
  };
  EXPECT_EQ(count("广告"), "2");
  EXPECT_EQ(count("弹窗"), "1");
  EXPECT_EQ(count("头条"), "0");

  Restart();
  EXPECT_EQ(ruleOf(1), "公共 2");
  EXPECT_EQ(ruleOf(2), "自定义 3");
  EXPECT_EQ(count("广告"), "2");
  EXPECT_EQ(count("弹窗"), "1");
}

// A log changed behind our back: rows whose line is no longer the one recorded show no rule.
TEST_F(UserControlTest, ALogRewrittenElsewhereShowsNoWrongRule) {
  ASSERT_TRUE(Blocked(ShowAd("广告一")));
  world.files.Put("拦截记录.txt", "别的|x.exe|2016/7/6\r\n");
  Restart();
  EXPECT_EQ(world.view.Cell(MainList::lvBlockList, 0, kRuleColumn), "");
  EXPECT_EQ(world.frm->RuleRowOfRecord(0), -1);
}

TEST_F(UserControlTest, NeverBlockThisProgramSparesItsNextPopupFromPublicRulesOnly) {
  ASSERT_TRUE(Blocked(ShowAd("广告一")));
  world.frm->TrustProgramOfRecord(0);
  EXPECT_TRUE(world.frm->Choices().IsTrusted("adpop.exe"));
  EXPECT_FALSE(Blocked(ShowAd("广告二")));
  EXPECT_TRUE(Blocked(ShowAd("弹窗")));  // the user's own rule still acts
  Restart();
  EXPECT_FALSE(Blocked(world.desktop.FindByCaption("广告二")));
}

TEST_F(UserControlTest, SwitchOffTheRuleThatDidItAndFindItInTheRuleList) {
  ASSERT_TRUE(Blocked(ShowAd("头条新闻")));
  EXPECT_EQ(world.frm->RuleRowOfRecord(0), RowOf("头条"));
  world.frm->SwitchOffRuleOfRecord(0);
  EXPECT_EQ(State("头条"), "已停用");
  EXPECT_FALSE(Blocked(ShowAd("头条新闻")));
}

TEST_F(UserControlTest, ARecordWithoutARuleOrProgramSaysSo) {
  world.files.Put("拦截记录.txt", "旧||2016/7/6\r\n");
  Restart();
  world.frm->SwitchOffRuleOfRecord(0);
  world.frm->TrustProgramOfRecord(0);
  ASSERT_EQ(world.dialogs.Shown.size(), 2u);
  EXPECT_EQ(world.dialogs.Shown[0].Text, "这条记录没有保存拦截它的规则。");
  EXPECT_EQ(world.dialogs.Shown[1].Text, "无法识别该窗口所属的程序。");
  EXPECT_EQ(world.frm->Choices(), ProgramChoices{});
}

}  // namespace
}  // namespace quellox::testing
