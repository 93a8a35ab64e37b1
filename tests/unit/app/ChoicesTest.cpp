// The user's choices about rules and programs as they live on: through a restart, an edit
// or deletion of the rule, a database update, the registry's refusals and damage. Each
// case is a short story on one machine, told in the same few steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "AppWorld.h"
#include "engine/RulePolicy.h"
#include "rules/RuleKey.h"
#include "system/RegValueForms.h"
#include "system/TRegSoftInfo.h"

namespace quellox::testing {
namespace {

constexpr ProcessId kAdPid = 40;
constexpr int kStateColumn = 5;  // 状态
constexpr int kCountColumn = 6;  // 拦截次数
constexpr int kRuleColumn = 4;   // the block list's 拦截规则

class ChoicesWorld {
 public:
  ChoicesWorld() {
    world.desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\Ads\\adpop.exe"});
    world.MarkStartedBefore();
    world.PutPublic("160706\r\n头条||||0|0|12|12\r\n广告||||0|0|12|12\r\n");
    world.PutPrivate("161201\r\n弹窗||||0|0|12|12\r\n");
  }

  void Start() { world.Start(); }
  void Restart() {
    world.frm.reset();
    world.Start();
  }

  WindowHandle ShowAd(const std::string& caption, ProcessId pid = kAdPid) {
    return world.desktop.AddWindow({.Caption = caption, .Process = pid, .Shape = {}});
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
  // What the rule list shows now in a rule's row, as last drawn.
  std::string State(const std::string& caption) const {
    return world.view.DrawnCell(MainList::lvData, RowOf(caption), kStateColumn);
  }
  std::string Count(const std::string& caption) const {
    return world.view.DrawnCell(MainList::lvData, RowOf(caption), kCountColumn);
  }
  // After a start: the counts are known once the log is read, before the window first paints.
  std::string CountNow(const std::string& caption) const {
    return world.view.Cell(MainList::lvData, RowOf(caption), kCountColumn);
  }

  // Runs a block list command as its menu does, on one record selected alone.
  void OnRecord(int row, MainCommand command) {
    world.view.BlockSelected = {row};
    world.frm->Command(command);
  }

  // The editor, filled and confirmed as a user would: an own rule changed in row, or a new one.
  void EditOwnRule(int row, const std::string& caption) {
    world.view.Selected = row;
    EditorWillEnter(caption);
    world.frm->Command(MainCommand::btnModifyItemClick);
  }
  void NewOwnRule(const std::string& caption) {
    EditorWillEnter(caption);
    world.frm->Command(MainCommand::btnNewItemClick);
  }
  void DeleteOwnRule(int row) {
    world.view.Selected = row;
    world.dialogs.Answers = {true};
    world.frm->Command(MainCommand::btnDeleteItemClick);
  }
  void EditorWillEnter(const std::string& caption) {
    world.editorView.OnShowModal = [this, caption](SimEditorView& view) {
      view.SetText(EditorControl::edtCaption, caption);
      world.editor->btn1Click();
    };
  }

  std::string Stored(const char* value) const {
    const std::optional<RegValue> raw = world.registry.GetRaw(RegRoot::CurrentUser, kSettingsKey, value);
    if (!raw) return "<none>";
    return TextOf(*raw).value_or("<not text>");
  }
  void Store(const char* value, const std::string& text) {
    world.registry.PutRaw(RegRoot::CurrentUser, kSettingsKey, value, MakeSzValue(text));
  }

  AppWorld world;
};

struct ChoiceCase {
  const char* Name;
  std::function<void(ChoicesWorld&)> Story;
};

class ChoicesTable : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoicesTable, TheChoiceHolds) {
  ChoicesWorld w;
  GetParam().Story(w);
}

const ChoiceCase kChoiceCases[] = {
    // A caption may hold "|"; the program and the time after it cannot.
    {"TrustFromARecordWhoseCaptionHoldsBars",
     [](ChoicesWorld& w) {
       w.Start();
       ASSERT_TRUE(w.Blocked(w.ShowAd("广告|Setup|")));
       w.Restart();
       EXPECT_EQ(w.world.view.Cell(MainList::lvBlockList, 0, 1), "广告|Setup|");
       EXPECT_EQ(w.world.view.Cell(MainList::lvBlockList, 0, 2), "adpop.exe");
       w.OnRecord(0, MainCommand::TrustProgramsOfSelectedRecords);
       EXPECT_EQ(w.world.frm->Choices().Trusted, (ProgramNames{"adpop.exe"}));
       EXPECT_FALSE(w.Blocked(w.ShowAd("广告二")));
     }},
    // The same rule made again is a new rule, born switched on.
    {"OwnRuleDeletedAndMadeAgain",
     [](ChoicesWorld& w) {
       w.Start();
       w.world.ToggleRuleOff(w.RowOf("弹窗"));
       w.DeleteOwnRule(w.RowOf("弹窗"));
       EXPECT_TRUE(w.world.frm->Choices().RulesOff.empty());
       EXPECT_EQ(w.Stored(kRulesOffValue), "");
       w.NewOwnRule("弹窗");
       EXPECT_EQ(w.State("弹窗"), "启用");
       EXPECT_TRUE(w.Blocked(w.ShowAd("弹窗")));
       w.Restart();
       EXPECT_EQ(w.State("弹窗"), "启用");
     }},
    // An edit changes the rule's content, which its switch and its count are kept under.
    {"OwnRuleEditedKeepsItsStateAndCount",
     [](ChoicesWorld& w) {
       w.Start();
       ASSERT_TRUE(w.Blocked(w.ShowAd("弹窗")));
       ASSERT_TRUE(w.Blocked(w.ShowAd("弹窗二")));
       w.world.ToggleRuleOff(w.RowOf("弹窗"));
       w.EditOwnRule(w.RowOf("弹窗"), "弹窗二");
       EXPECT_EQ(w.State("弹窗二"), "已停用");
       EXPECT_EQ(w.Count("弹窗二"), "2");
       EXPECT_EQ(w.world.frm->Choices().RulesOff.size(), 1u);
       EXPECT_FALSE(w.Blocked(w.ShowAd("弹窗二")));
       w.Restart();
       EXPECT_EQ(w.State("弹窗二"), "已停用");
       EXPECT_EQ(w.CountNow("弹窗二"), "2");
       // The records it made name it, and switching it on from the list acts.
       EXPECT_EQ(w.world.frm->RuleRowOfRecord(0), w.RowOf("弹窗二"));
       w.world.ToggleRuleOff(w.RowOf("弹窗二"));
       EXPECT_TRUE(w.Blocked(w.world.desktop.FindByCaption("弹窗二")));
       EXPECT_EQ(w.Count("弹窗二"), "3");
     }},
    // A database update renumbers one rule and drops another: the block list names the
    // rule as it is listed now, or says it is listed no more, and switches off no ghost.
    {"RenumberingUpdate",
     [](ChoicesWorld& w) {
       w.Start();
       ASSERT_TRUE(w.Blocked(w.ShowAd("广告一")));
       ASSERT_TRUE(w.Blocked(w.ShowAd("头条新闻")));
       w.world.PutPublic("161001\r\n新规则||||0|0|12|12\r\n另一条||||0|0|12|12\r\n广告||||0|0|12|12\r\n");
       w.Restart();
       EXPECT_EQ(w.world.view.Cell(MainList::lvBlockList, 0, kRuleColumn), "公共 3");
       EXPECT_EQ(w.world.view.Cell(MainList::lvBlockList, 1, kRuleColumn), "公共(已不在列表)");
       EXPECT_EQ(w.world.frm->RuleRowOfRecord(1), -1);
       w.OnRecord(1, MainCommand::SwitchOffRulesOfSelectedRecords);
       ASSERT_EQ(w.world.dialogs.Shown.size(), 1u);
       EXPECT_EQ(w.world.dialogs.Shown[0].Text, "拦截这条记录的规则已不在规则列表中。");
       EXPECT_TRUE(w.world.frm->Choices().RulesOff.empty());
       EXPECT_EQ(w.State("新规则"), "启用");
       w.OnRecord(0, MainCommand::SwitchOffRulesOfSelectedRecords);
       EXPECT_EQ(w.State("广告"), "已停用");
       EXPECT_EQ(w.world.dialogs.Shown.size(), 1u);
     }},
    // A program is the same whatever the case of its letters, as Windows finds its file.
    {"NonAsciiCase",
     [](ChoicesWorld& w) {
       constexpr ProcessId kGame = 41, kEditor = 42;
       w.world.desktop.AddProcess(kGame, {"\\Device\\HarddiskVolume2\\Games\\ИГРА.EXE"});
       w.world.desktop.AddProcess(kEditor, {"\\Device\\HarddiskVolume2\\Tools\\CAFÉ.exe"});
       w.Start();
       w.world.view.Texts[MainControl::edtProgram] = "игра.exe";
       w.world.frm->Command(MainCommand::btnAddTrustedClick);
       w.world.view.Texts[MainControl::edtProgram] = "café.exe";
       w.world.frm->Command(MainCommand::btnAddProtectedClick);
       // Added again in the other case: still one entry, as first written.
       w.world.view.Texts[MainControl::edtProgram] = "Игра.EXE";
       w.world.frm->Command(MainCommand::btnAddTrustedClick);
       EXPECT_EQ(w.world.frm->Choices().Trusted, (ProgramNames{"игра.exe"}));
       w.Restart();
       EXPECT_FALSE(w.Blocked(w.ShowAd("广告一", kGame)));
       EXPECT_FALSE(w.Blocked(w.ShowAd("广告 - 菜单.txt", kEditor)));  // its main window
       const WindowHandle popup =
           w.world.desktop.AddWindow({.Caption = "广告二", .Process = kEditor, .Shape = {.Owned = true}});
       EXPECT_TRUE(w.Blocked(popup));
       // Letters that only look alike are other letters.
       EXPECT_FALSE(w.world.frm->Choices().IsTrusted("urpa.exe"));
       EXPECT_FALSE(w.world.frm->Choices().IsTrusted("igra.exe"));
     }},
    // Each entry reads on its own; the one change after writes the damaged ones back too.
    {"DamagedValuePlusOneChange",
     [](ChoicesWorld& w) {
       const std::string headline = RuleKey({.Caption = "头条", .OffsetX = 12, .OffsetY = 12, .IsPublic = true});
       w.Store(kRulesOffValue, headline + "|not a key|");
       w.Store(kTrustedProgramsValue, "a.exe|bad/name|");
       w.Store(kProtectedProgramsValue, "+b.exe|?x|-notepad.exe");
       w.Start();
       EXPECT_EQ(w.State("头条"), "已停用");
       EXPECT_TRUE(w.world.frm->Choices().IsTrusted("a.exe"));
       EXPECT_TRUE(w.world.frm->Choices().IsProtected("b.exe"));
       EXPECT_FALSE(w.world.frm->Choices().IsProtected("notepad.exe"));
       w.world.ToggleRuleOff(w.RowOf("广告"));
       const std::string stored = w.Stored(kRulesOffValue);
       EXPECT_NE(stored.find(headline), std::string::npos) << stored;
       EXPECT_NE(stored.find("not a key"), std::string::npos) << stored;
       EXPECT_EQ(w.Stored(kTrustedProgramsValue), "a.exe|bad/name");
       EXPECT_EQ(w.Stored(kProtectedProgramsValue), "+b.exe|-notepad.exe|?x");
       w.Restart();
       EXPECT_EQ(w.State("头条"), "已停用");
       EXPECT_EQ(w.State("广告"), "已停用");
     }},
    // The choice acts for this run, and the user is told it will not outlive it.
    {"RegistryRefusingTheWrite",
     [](ChoicesWorld& w) {
       w.Start();
       w.world.registry.SetFailWrites(true);
       w.world.ToggleRuleOff(w.RowOf("广告"));
       ASSERT_EQ(w.world.dialogs.Shown.size(), 1u);
       EXPECT_EQ(w.world.dialogs.Shown[0].Kind, SimDialogKind::Error);
       EXPECT_EQ(w.world.dialogs.Shown[0].Text, "无法写入注册表! 这项设置只在本次运行中有效。");
       EXPECT_EQ(w.State("广告"), "已停用");
       EXPECT_FALSE(w.Blocked(w.ShowAd("广告一")));
       // A write the registry takes says nothing.
       w.world.registry.SetFailWrites(false);
       w.world.ToggleRuleOff(w.RowOf("头条"));
       EXPECT_EQ(w.world.dialogs.Shown.size(), 1u);
     }},
};

INSTANTIATE_TEST_SUITE_P(Stories, ChoicesTable, ::testing::ValuesIn(kChoiceCases),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace quellox::testing
