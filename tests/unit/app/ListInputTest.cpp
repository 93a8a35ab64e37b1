// The lists from the keyboard and their context menus: which command each key, double
// click and menu item runs, where the selection and focus go after a change, the block
// list's copy as tab-separated text, and the newest records shown when their page opens.
// Also the tray icon's newer callbacks and its tooltip.
#include <gtest/gtest.h>

#include "AppWorld.h"
#include "engine/CheckCycle.h"

namespace quellox::testing {
namespace {

constexpr const char* kReadOnly = "公共库不允许修改！只有自行添加的才能修改。";

class ListInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.MarkStartedBefore();
    world.loop.SetNow(LocalTime{2026, 12, 15, 10, 0, 0, 0});
    world.PutPublic("160706\r\npublic ad||||0|0|12|12\r\n");
    world.PutPrivate("161201\r\nmine 1||||0|0|12|12\r\nmine 2|C2|400*300|b.exe|1|0|3|4\r\n");
    world.files.Put(
        "拦截记录.txt",
        std::string(kUtf8Bom) + "广告一|a.exe|2016/7/6 9:05:05\r\n带\t制表|b.exe|2016/7/6 9:06:00\r\nc||2016/7/7\r\n");
    world.Start();
  }
  std::vector<std::string> MenuTexts() const {
    std::vector<std::string> texts;
    for (const MenuEntry& entry : world.view.LastListMenu) texts.push_back(entry.Text);
    return texts;
  }
  AppWorld world;
};

struct GestureCase {
  const char* Name;
  int Selected;
  ListGesture Gesture;
  int EditorRuns;      // the editor shown modally
  int EditIndex;       // what it was prepared for
  const char* Dialog;  // the box the command showed, or nullptr
};

class RuleListGestureTest : public ListInputTest, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(RuleListGestureTest, RunsTheCommandOfItsButton) {
  const GestureCase& c = GetParam();
  world.view.Selected = c.Selected;
  world.dialogs.Answers = {false};  // a delete question is answered No
  world.view.SendListInput(MainList::lvData, c.Gesture);
  EXPECT_EQ(world.editorView.ModalRuns, c.EditorRuns);
  if (c.EditorRuns > 0) {
    EXPECT_EQ(world.editor->EditIndex, c.EditIndex);
  }
  if (c.Dialog) {
    EXPECT_EQ(world.dialogs.Texts(), std::vector<std::string>{c.Dialog});
  } else {
    EXPECT_TRUE(world.dialogs.Texts().empty());
  }
  EXPECT_EQ(world.frm->Rules().Count(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RuleListGestureTest,
    ::testing::Values(GestureCase{"InsertOpensAnEmptyEditor", 1, ListGesture::InsertKey, 1, -1, nullptr},
                      GestureCase{"EnterOpensTheOwnRule", 2, ListGesture::EnterKey, 1, 2, nullptr},
                      GestureCase{"DoubleClickOpensTheOwnRule", 1, ListGesture::DoubleClick, 1, 1, nullptr},
                      GestureCase{"EnterOnAPublicRuleSaysReadOnly", 0, ListGesture::EnterKey, 0, 0, kReadOnly},
                      GestureCase{"DeleteAsksFirst", 1, ListGesture::DeleteKey, 0, 0, "您确定删除该项吗?"},
                      GestureCase{"DeleteOnAPublicRuleSaysReadOnly", 0, ListGesture::DeleteKey, 0, 0, kReadOnly},
                      GestureCase{"DeleteWithoutSelectionDoesNothing", -1, ListGesture::DeleteKey, 0, 0, nullptr},
                      GestureCase{"CopyKeyIsNotTheRuleListsKey", 1, ListGesture::CopyKey, 0, 0, nullptr}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ListInputTest, TheRuleListsMenuOffersItsButtonsAndRunsTheChosenOne) {
  world.view.Selected = 2;
  int offered = -1;
  world.view.OnListMenu = [&](MainList list, const std::vector<MenuEntry>& entries) {
    EXPECT_EQ(list, MainList::lvData);
    offered = static_cast<int>(entries.size());
    return 1;  // 删除
  };
  world.view.SendListInput(MainList::lvData, ListGesture::ContextMenu);
  ASSERT_EQ(offered, 5);
  EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"添加", "删除", "修改", "", "停用"}));
  EXPECT_TRUE(world.view.LastListMenu[1].Enabled);
  EXPECT_TRUE(world.view.LastListMenu[2].Default);  // what Enter and a double click do
  EXPECT_FALSE(world.view.LastListMenu[0].Default);
  EXPECT_EQ(world.dialogs.Texts(), std::vector<std::string>{"您确定删除该项吗?"});
  EXPECT_EQ(world.frm->Rules().Count(), 2);
  // "mine 2" was the last row: the selection goes to the row before it, in the focused list.
  EXPECT_EQ(world.view.Selected, 1);
  EXPECT_EQ(world.view.FocusedList, MainList::lvData);
}

TEST_F(ListInputTest, WithoutASelectionTheRowCommandsAreGreyedAndDoNothing) {
  world.view.Selected = -1;
  world.view.OnListMenu = [](MainList, const std::vector<MenuEntry>&) { return 2; };  // 修改, greyed
  world.view.SendListInput(MainList::lvData, ListGesture::ContextMenu);
  ASSERT_EQ(world.view.LastListMenu.size(), 5u);
  EXPECT_TRUE(world.view.LastListMenu[0].Enabled);
  EXPECT_FALSE(world.view.LastListMenu[1].Enabled);
  EXPECT_FALSE(world.view.LastListMenu[2].Enabled);
  EXPECT_FALSE(world.view.LastListMenu[4].Enabled);
  EXPECT_EQ(world.editorView.ModalRuns, 0);
  world.view.OnListMenu = [](MainList, const std::vector<MenuEntry>&) { return -1; };
  world.view.SendListInput(MainList::lvData, ListGesture::ContextMenu);
  EXPECT_EQ(world.view.ListMenusOpened, 2);
  EXPECT_TRUE(world.dialogs.Texts().empty());
}

TEST_F(ListInputTest, AfterNewOrModifyTheChangedRowIsSelectedInTheFocusedList) {
  world.editorView.OnShowModal = [this](SimEditorView& view) {
    view.SetText(EditorControl::edtCaption, "new one");
    world.editor->btn1Click();
  };
  world.view.Selected = 0;
  world.view.SendListInput(MainList::lvData, ListGesture::InsertKey);
  EXPECT_EQ(world.view.Selected, 3);
  EXPECT_EQ(world.view.ShownRow[MainList::lvData], 3);
  EXPECT_EQ(world.view.FocusedList, MainList::lvData);

  world.view.FocusedList.reset();
  world.view.Selected = 1;
  world.view.SendListInput(MainList::lvData, ListGesture::EnterKey);
  EXPECT_EQ(world.view.RuleRows[1].Caption, "new one");
  EXPECT_EQ(world.view.Selected, 1);
  EXPECT_EQ(world.view.FocusedList, MainList::lvData);

  // Closed without OK: nothing changed, nothing is selected anew.
  world.view.FocusedList.reset();
  world.editorView.OnShowModal = [](SimEditorView&) {};
  world.view.SendListInput(MainList::lvData, ListGesture::EnterKey);
  EXPECT_FALSE(world.view.FocusedList.has_value());
}

TEST_F(ListInputTest, CopyPutsTheSelectedRecordsOnTheClipboardAsTabSeparatedRows) {
  ASSERT_EQ(world.view.BlockRows.size(), 3u);
  world.view.BlockSelected = {2, 1};
  world.view.SendListInput(MainList::lvBlockList, ListGesture::CopyKey);
  // The list's order, its four columns; a tab inside a caption would split the row.
  EXPECT_EQ(world.view.Clipboard, "2\t带 制表\tb.exe\t2016/7/6 9:06:00\r\n3\tc\t\t2016/7/7");

  world.view.Clipboard = "untouched";
  world.view.BlockSelected = {0};
  world.view.OnListMenu = [](MainList list, const std::vector<MenuEntry>&) {
    EXPECT_EQ(list, MainList::lvBlockList);
    return 0;
  };
  world.view.SendListInput(MainList::lvBlockList, ListGesture::ContextMenu);
  EXPECT_EQ(MenuTexts().at(0), "复制");
  EXPECT_TRUE(world.view.LastListMenu.at(0).Enabled);
  EXPECT_EQ(world.view.Clipboard, "1\t广告一\ta.exe\t2016/7/6 9:05:05");

  // Nothing selected: the item is greyed and the clipboard keeps what it had.
  world.view.Clipboard = "untouched";
  world.view.BlockSelected.clear();
  world.view.SendListInput(MainList::lvBlockList, ListGesture::ContextMenu);
  EXPECT_FALSE(world.view.LastListMenu.at(0).Enabled);
  world.view.SendListInput(MainList::lvBlockList, ListGesture::CopyKey);
  EXPECT_EQ(world.view.Clipboard, "untouched");
}

TEST_F(ListInputTest, AMenuAskedForDuringACheckCycleOpensAfterIt) {
  // The pump of a slow close lets the right click in; a menu's own loop there would
  // hold the cycle, and all blocking, until the menu closed.
  constexpr ProcessId kAdPid = 300;
  world.desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\ads\\ad.exe"});
  world.desktop.AddWindow(
      {.Caption = "mine 1 ad", .Process = kAdPid, .OnClose = CloseReaction::Close, .CloseDelayMs = 30});
  bool askedInCycle = false;
  bool openedInCycle = true;
  world.view.OnListMenu = [&](MainList, const std::vector<MenuEntry>&) {
    openedInCycle = world.frm->Cycle().Running();
    return -1;
  };
  world.loop.PostAfter(362, [&] {
    askedInCycle = world.frm->Cycle().Running();
    world.view.SendListInput(MainList::lvData, ListGesture::ContextMenu);
  });
  world.loop.RunFor(500);
  EXPECT_TRUE(askedInCycle);
  EXPECT_EQ(world.view.ListMenusOpened, 1);
  EXPECT_FALSE(openedInCycle);
}

TEST_F(ListInputTest, TheBlockListsPageOpensAtTheNewestRecord) {
  world.view.UserSelectsPage(MainPage::tsHistory);
  EXPECT_EQ(world.view.ShownRow.at(MainList::lvBlockList), 2);
  world.view.ShownRow.clear();
  world.view.UserSelectsPage(MainPage::tsAbout);
  EXPECT_TRUE(world.view.ShownRow.empty());
}

TEST_F(ListInputTest, TheTraysNewerCallbacksShowTheWindowOrOpenTheMenu) {
  for (const TrayEvent event : {TrayEvent::Select, TrayEvent::KeySelect}) {
    world.frm->Command(MainCommand::ImgBtn1Click);
    ASSERT_FALSE(world.view.Shown);
    world.view.PostTrayEvent(event);
    world.loop.RunFor(1);
    EXPECT_TRUE(world.view.Shown);
  }
  world.view.OnTrayMenu = [] { return TrayMenuItem::None; };
  world.view.PostTrayEvent(TrayEvent::ContextMenu);
  world.loop.RunFor(1);
  EXPECT_EQ(world.view.TrayMenusOpened, 1);
}

TEST_F(ListInputTest, TheTrayTipSaysWhetherTheWindowIsShownOrInTheTray) {
  EXPECT_EQ(world.view.TrayTip, "Quellox已最小化");
  world.frm->ShowMainWindow();
  EXPECT_EQ(world.view.TrayTip, "Quellox");
  world.frm->Command(MainCommand::imgbtnCloseClick);
  EXPECT_EQ(world.view.TrayTip, "Quellox已最小化");
  world.frm->ShowMainWindow();
  world.frm->Command(MainCommand::ImgBtn1Click);
  EXPECT_EQ(world.view.TrayTip, "Quellox已最小化");
}

}  // namespace
}  // namespace quellox::testing
