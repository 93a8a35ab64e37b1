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

  // Runs a block list command as its menu does, on the first record selected alone.
  void OnFirstRecord(MainCommand command) {
    world.view.BlockSelected = {0};
    world.frm->Command(command);
  }

  // Opens list's menu, chooses the item at choose (-1: none) and returns what it offered.
  std::vector<MenuEntry> Menu(MainList list, int choose = -1) {
    world.view.OnListMenu = [choose](MainList, const std::vector<MenuEntry>&) { return choose; };
    world.view.SendListInput(list, ListGesture::ContextMenu);
    return world.view.LastListMenu;
  }
  static std::vector<std::string> Texts(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> texts;
    for (const MenuEntry& entry : entries) texts.push_back(entry.Text);
    return texts;
  }
  static std::vector<bool> Enabled(const std::vector<MenuEntry>& entries) {
    std::vector<bool> enabled;
    for (const MenuEntry& entry : entries) enabled.push_back(entry.Enabled);
    return enabled;
  }

  AppWorld world;
};

// The block list's menu, item by item: 复制, a separator, then the three answers.
constexpr int kTrustItem = 2;
constexpr int kSwitchOffItem = 3;
constexpr int kShowRuleItem = 4;
constexpr int kRuleOnOffItem = 4;  // the rule list's, after its three buttons and a separator

TEST_F(UserControlTest, ASwitchedOffRuleMatchesNothingUntilSwitchedOnAgain) {
  EXPECT_EQ(State("广告"), "启用");
  world.ToggleRuleOff(RowOf("广告"));
  EXPECT_EQ(State("广告"), "已停用");
  EXPECT_FALSE(Blocked(ShowAd("广告窗口")));
  world.ToggleRuleOff(RowOf("广告"));
  EXPECT_EQ(State("广告"), "启用");
  EXPECT_TRUE(Blocked(world.desktop.FindByCaption("广告窗口")));
}

TEST_F(UserControlTest, TheUsersOwnRuleSwitchesOffToo) {
  world.view.Selected = RowOf("弹窗");
  world.frm->Command(MainCommand::btnRuleOnOffClick);
  EXPECT_EQ(State("弹窗"), "已停用");
  EXPECT_FALSE(Blocked(ShowAd("弹窗")));
}

// Remembered by its content: after a restart, and after a database update that puts two
// rules before it, it is still off; the rules around it still block.
TEST_F(UserControlTest, SwitchedOffSurvivesARestartAndADatabaseThatRenumbersIt) {
  world.ToggleRuleOff(RowOf("广告"));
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
  OnFirstRecord(MainCommand::TrustProgramsOfSelectedRecords);
  EXPECT_TRUE(world.frm->Choices().IsTrusted("adpop.exe"));
  EXPECT_FALSE(Blocked(ShowAd("广告二")));
  EXPECT_TRUE(Blocked(ShowAd("弹窗")));  // the user's own rule still acts
  Restart();
  EXPECT_FALSE(Blocked(world.desktop.FindByCaption("广告二")));
}

TEST_F(UserControlTest, SwitchOffTheRuleThatDidItAndFindItInTheRuleList) {
  ASSERT_TRUE(Blocked(ShowAd("头条新闻")));
  EXPECT_EQ(world.frm->RuleRowOfRecord(0), RowOf("头条"));
  OnFirstRecord(MainCommand::SwitchOffRulesOfSelectedRecords);
  EXPECT_EQ(State("头条"), "已停用");
  EXPECT_FALSE(Blocked(ShowAd("头条新闻")));
}

TEST_F(UserControlTest, ARecordWithoutARuleOrProgramSaysSo) {
  world.files.Put("拦截记录.txt", "旧||2016/7/6\r\n");
  Restart();
  OnFirstRecord(MainCommand::SwitchOffRulesOfSelectedRecords);
  OnFirstRecord(MainCommand::TrustProgramsOfSelectedRecords);
  ASSERT_EQ(world.dialogs.Shown.size(), 2u);
  EXPECT_EQ(world.dialogs.Shown[0].Text, "这条记录没有保存拦截它的规则。");
  EXPECT_EQ(world.dialogs.Shown[1].Text, "无法识别该窗口所属的程序。");
  EXPECT_EQ(world.frm->Choices(), ProgramChoices{});
}

TEST_F(UserControlTest, TheBlockListsMenuUndoesAWrongBlockFromItsRecord) {
  ASSERT_TRUE(Blocked(ShowAd("广告一")));
  world.view.BlockSelected = {0};
  std::vector<MenuEntry> offered = Menu(MainList::lvBlockList);
  EXPECT_EQ(Texts(offered),
            (std::vector<std::string>{"复制", "", "不再拦截此程序", "停用拦截它的规则", "在规则列表中显示该规则"}));
  EXPECT_EQ(Enabled(offered), (std::vector<bool>{true, false, true, true, true}));

  // Shows the rule: the rule page, its row selected in the focused list.
  world.view.Selected = -1;
  Menu(MainList::lvBlockList, kShowRuleItem);
  EXPECT_EQ(world.view.Page, MainPage::tsMain);
  EXPECT_EQ(world.view.Selected, RowOf("广告"));
  EXPECT_EQ(world.view.FocusedList, MainList::lvData);

  Menu(MainList::lvBlockList, kSwitchOffItem);
  EXPECT_EQ(State("广告"), "已停用");
  EXPECT_FALSE(Blocked(ShowAd("广告二")));
  // The rule off, its program not trusted yet: each answer is greyed by its own test.
  EXPECT_EQ(Enabled(Menu(MainList::lvBlockList)), (std::vector<bool>{true, false, true, false, true}));
  Menu(MainList::lvBlockList, kTrustItem);
  EXPECT_TRUE(world.frm->Choices().IsTrusted("adpop.exe"));
  // Both done: nothing left for them to do, and the rule is still there to be shown.
  EXPECT_EQ(Enabled(Menu(MainList::lvBlockList)), (std::vector<bool>{true, false, false, false, true}));
  EXPECT_TRUE(world.dialogs.Shown.empty());
}

TEST_F(UserControlTest, ARecordWithoutARuleOrProgramGreysTheAnswers) {
  world.files.Put("拦截记录.txt", "旧||2016/7/6\r\n");
  Restart();
  world.view.BlockSelected = {0};
  EXPECT_EQ(Enabled(Menu(MainList::lvBlockList, kSwitchOffItem)),
            (std::vector<bool>{true, false, false, false, false}));
  Menu(MainList::lvBlockList, kTrustItem);
  Menu(MainList::lvBlockList, kShowRuleItem);
  EXPECT_TRUE(world.dialogs.Shown.empty());
  EXPECT_EQ(world.frm->Choices(), ProgramChoices{});
  // Nothing selected: only the selection is missing, and every row item is greyed.
  world.view.BlockSelected.clear();
  EXPECT_EQ(Enabled(Menu(MainList::lvBlockList)), (std::vector<bool>{false, false, false, false, false}));
}

// Several records selected: each program trusted and each rule switched off, once.
TEST_F(UserControlTest, TheMenuActsOnEverySelectedRecord) {
  constexpr ProcessId kOtherPid = 41;
  world.desktop.AddProcess(kOtherPid, {"\\Device\\HarddiskVolume2\\Other\\News.EXE"});
  ASSERT_TRUE(Blocked(ShowAd("广告一")));
  ASSERT_TRUE(Blocked(world.desktop.AddWindow({.Caption = "头条新闻", .Process = kOtherPid, .Shape = {}})));
  ASSERT_TRUE(Blocked(ShowAd("弹窗")));
  world.view.BlockSelected = {0, 1};
  Menu(MainList::lvBlockList, kSwitchOffItem);
  EXPECT_EQ(State("广告"), "已停用");
  EXPECT_EQ(State("头条"), "已停用");
  EXPECT_EQ(State("弹窗"), "启用");
  Menu(MainList::lvBlockList, kTrustItem);
  EXPECT_TRUE(world.frm->Choices().IsTrusted("adpop.exe"));
  EXPECT_TRUE(world.frm->Choices().IsTrusted("news.exe"));
  // The rule list shows the first selected record's rule.
  Menu(MainList::lvBlockList, kShowRuleItem);
  EXPECT_EQ(world.view.Selected, RowOf("广告"));
}

TEST_F(UserControlTest, TheRuleListsMenuSwitchesTheSelectedRuleOffAndOn) {
  world.view.Selected = RowOf("头条");
  EXPECT_EQ(Texts(Menu(MainList::lvData, kRuleOnOffItem)),
            (std::vector<std::string>{"添加", "删除", "修改", "", "停用"}));
  EXPECT_EQ(State("头条"), "已停用");
  EXPECT_FALSE(Blocked(ShowAd("头条新闻")));
  EXPECT_EQ(Menu(MainList::lvData, kRuleOnOffItem).at(kRuleOnOffItem).Text, "启用");
  EXPECT_EQ(State("头条"), "启用");
  EXPECT_TRUE(Blocked(world.desktop.FindByCaption("头条新闻")));
  EXPECT_EQ(Menu(MainList::lvData).at(kRuleOnOffItem).Text, "停用");
  // Without a selected rule it is greyed.
  world.view.Selected = -1;
  EXPECT_FALSE(Menu(MainList::lvData, kRuleOnOffItem).at(kRuleOnOffItem).Enabled);
  EXPECT_EQ(world.frm->Choices().RulesOff.size(), 0u);
}

}  // namespace
}  // namespace quellox::testing
