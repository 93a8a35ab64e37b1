// The main window from the keyboard, with real key input: the rule list's keys and menu,
// copying from the block list, and the block list opening at its newest record.
#include <gtest/gtest.h>
#include <windows.h>
// commctrl.h needs windows.h first.
#include <commctrl.h>

#include <string>
#include <vector>

#include "driver/Input.h"
#include "driver/Keyboard.h"
#include "driver/ListViewReader.h"
#include "driver/MessageBoxes.h"
#include "driver/ScenarioFixture.h"
#include "driver/Screenshot.h"
#include "driver/TabReader.h"
#include "driver/WindowFinder.h"
#include "platform/win32/app/ControlIds.h"

namespace quellox::e2e {
namespace {

constexpr int kLogRows = 50;
constexpr Millis kReaction{5000};

std::string LogLine(int n) {
  return "弹窗" + std::to_string(n) + "|ad" + std::to_string(n) + ".exe|2016/7/" + std::to_string(n % 28 + 1) +
         " 9:05:05";
}

class KeyboardTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    MarkFirstRunDone();
    Session().WritePublicRules({"公共广告||||0|0|12|12"});
    Session().WritePrivateRules({"我的规则|MyClass|400*300||0|0|12|12"});
    std::vector<std::string> lines;
    for (int n = 1; n <= kLogRows; ++n) lines.push_back(LogLine(n));
    Session().WriteBlockLog(lines);
    Process* quellox = Session().Start();
    ASSERT_NE(quellox, nullptr);
    pid_ = quellox->Pid();
    main_ = ShowThroughSecondStart(Session(), pid_);
    ASSERT_NE(main_, nullptr) << "the main window could not be shown";
  }

  HWND Control(int id) const { return FindDescendantById(main_, id); }
  HWND WaitForEditor() const {
    return WaitForTopWindow(WindowQuery{.ClassName = kEditorClass, .Pid = pid_, .VisibleOnly = true}, kReaction);
  }
  HWND WaitForMenu() const {
    return WaitForTopWindow(WindowQuery{.ClassName = L"#32768", .Pid = pid_, .VisibleOnly = true}, kReaction);
  }
  void ShowPage(int index) {
    HWND pages = Control(mainid::pgcMain);
    ClickAt(Centre(TabScreenRect(pages, index)));
    ASSERT_TRUE(PollUntil(Millis{2000}, [&] { return SelectedTab(pages) == index; }));
  }

  DWORD pid_ = 0;
  HWND main_ = nullptr;
};

// The rule list: row 0 is the public rule, row 1 the user's own.
struct RuleKeyCase {
  const char* Name;
  int Row;
  std::vector<WORD> Keys;
  enum { Box, Editor, Menu } Expect;
  const char* Text;  // the box's text, or the editor's caption
};

class RuleListKeyTest : public KeyboardTest, public ::testing::WithParamInterface<RuleKeyCase> {};

TEST_P(RuleListKeyTest, KeyOnTheRuleListDoesWhatItsButtonDoes) {
  const RuleKeyCase& c = GetParam();
  HWND list = Control(mainid::lvData);
  ASSERT_TRUE(ClickListRow(list, c.Row));
  ASSERT_EQ(FocusOf(main_), list);
  switch (c.Keys.size()) {
    case 1:
      PressChord({c.Keys[0]});
      break;
    default:
      PressChord({c.Keys[0], c.Keys[1]});
      break;
  }
  switch (c.Expect) {
    case RuleKeyCase::Box: {
      const MessageBoxInfo box = WaitForMessageBox(pid_, kReaction);
      ASSERT_TRUE(box) << "no box";
      EXPECT_EQ(box.Text, c.Text);
      SaveScreenshot(std::string("keys-") + c.Name);
      PressKey(VK_ESCAPE);
      break;
    }
    case RuleKeyCase::Editor: {
      HWND editor = WaitForEditor();
      ASSERT_NE(editor, nullptr) << "no editor";
      EXPECT_EQ(WindowText(FindDescendantById(editor, editorid::edtCaption)), c.Text);
      SaveScreenshot(std::string("keys-") + c.Name);
      PressKey(VK_ESCAPE);
      EXPECT_TRUE(PollUntil(kReaction, [&] { return !::IsWindowVisible(editor); }));
      break;
    }
    case RuleKeyCase::Menu: {
      HWND menu = WaitForMenu();
      ASSERT_NE(menu, nullptr) << "no menu";
      SaveScreenshot(std::string("keys-") + c.Name);
      PressKey(VK_ESCAPE);
      EXPECT_TRUE(PollUntil(kReaction, [&] { return !::IsWindowVisible(menu); }));
      break;
    }
  }
  // Back in the list, which still holds both rules, with the focus where it was.
  EXPECT_TRUE(PollUntil(kReaction, [&] { return FocusOf(main_) == list; })) << "focus went elsewhere";
  EXPECT_EQ(ListRowCount(list), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RuleListKeyTest,
    ::testing::Values(RuleKeyCase{"DeleteOnAnOwnRuleAsks", 1, {VK_DELETE}, RuleKeyCase::Box, "您确定删除该项吗?"},
                      RuleKeyCase{"DeleteOnAPublicRuleSaysReadOnly",
                                  0,
                                  {VK_DELETE},
                                  RuleKeyCase::Box,
                                  "公共库不允许修改！只有自行添加的才能修改。"},
                      RuleKeyCase{"EnterOpensTheRuleInTheEditor", 1, {VK_RETURN}, RuleKeyCase::Editor, "我的规则"},
                      RuleKeyCase{"InsertOpensAnEmptyEditor", 1, {VK_INSERT}, RuleKeyCase::Editor, ""},
                      RuleKeyCase{"ShiftF10OpensTheMenu", 1, {VK_SHIFT, VK_F10}, RuleKeyCase::Menu, ""},
                      RuleKeyCase{"TheMenuKeyOpensTheMenu", 0, {VK_APPS}, RuleKeyCase::Menu, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(KeyboardTest, DeletingFromTheMenuKeepsTheFocusInTheListOnTheNextRow) {
  HWND list = Control(mainid::lvData);
  ASSERT_TRUE(ClickListRow(list, 1));
  PressChord({VK_SHIFT, VK_F10});
  ASSERT_NE(WaitForMenu(), nullptr);
  PressKey(VK_DOWN);  // 添加
  PressKey(VK_DOWN);  // 删除
  PressKey(VK_RETURN);
  ASSERT_TRUE(AnswerMessageBox(pid_, "您确定删除该项吗?", IDYES, kReaction));
  EXPECT_TRUE(PollUntil(kReaction, [&] { return ListRowCount(list) == 1; }));
  // The last row went: the row before it is selected, in the focused list.
  EXPECT_TRUE(PollUntil(kReaction, [&] { return FocusOf(main_) == list && SelectedListRow(list) == 0; }));
  SaveScreenshot("keys-after-delete-focus-in-list", main_);
}

TEST_F(KeyboardTest, TheBlockListOpensAtItsNewestRecordAndCtrlCCopiesTheRow) {
  ShowPage(1);
  HWND list = Control(mainid::lvBlockList);
  ASSERT_EQ(ListRowCount(list), kLogRows);
  // Row 50 is on screen without scrolling.
  EXPECT_TRUE(PollUntil(Millis{2000}, [&] {
    const int top = static_cast<int>(::SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
    const int perPage = static_cast<int>(::SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    return top + perPage >= kLogRows;
  }));
  SaveScreenshot("keys-block-list-newest", main_);

  ClearClipboard();
  const int row = kLogRows - 2;
  ASSERT_TRUE(ClickListRow(list, row));
  PressChord({VK_CONTROL, 'C'});
  const std::string expected = std::to_string(row + 1) + "\t弹窗" + std::to_string(row + 1) + "\tad" +
                               std::to_string(row + 1) + ".exe\t" + ReadListRow(list, row)[3];
  EXPECT_TRUE(PollUntil(kReaction, [&] { return ClipboardText() == expected; })) << ClipboardText().value_or("<none>");

  // The same from its menu.
  ClearClipboard();
  ASSERT_TRUE(ClickListRow(list, kLogRows - 1));
  PressChord({VK_APPS});
  ASSERT_NE(WaitForMenu(), nullptr);
  SaveScreenshot("keys-block-list-menu");
  PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  EXPECT_TRUE(PollUntil(kReaction, [&] {
    const auto text = ClipboardText();
    return text && text->rfind("50\t弹窗50\tad50.exe\t", 0) == 0;
  })) << ClipboardText().value_or("<none>");
}

}  // namespace
}  // namespace quellox::e2e
