// The main window from the keyboard, with real key input: Tab through the controls, the
// switches and pages from the keyboard, Escape to the tray, the rule list's keys and menu,
// copying from the block list, and the block list opening at its newest record. Also the
// tray icon's callbacks (sent directly: Wine has no Win+B), the names a screen reader
// hears, and that no two shown controls lie on each other.
#include <gtest/gtest.h>
#include <windows.h>
// commctrl.h needs windows.h first.
#include <commctrl.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/Accessibility.h"
#include "driver/Input.h"
#include "driver/Keyboard.h"
#include "driver/ListViewReader.h"
#include "driver/MessageBoxes.h"
#include "driver/ScenarioFixture.h"
#include "driver/Screenshot.h"
#include "driver/TabReader.h"
#include "driver/Tray.h"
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
    ASSERT_NO_FATAL_FAILURE(StartAndShow());
  }

  HWND Control(int id) const { return MainControl(id); }
  HWND WaitForEditor() const {
    return WaitForTopWindow(WindowQuery{.ClassName = kEditorClass, .Pid = Pid(), .VisibleOnly = true}, kReaction);
  }
  HWND WaitForMenu() const {
    return WaitForTopWindow(WindowQuery{.ClassName = L"#32768", .Pid = Pid(), .VisibleOnly = true}, kReaction);
  }
  void ShowPage(int index) {
    HWND pages = Control(mainid::pgcMain);
    ClickAt(Centre(TabScreenRect(pages, index)));
    ASSERT_TRUE(PollUntil(Millis{2000}, [&] { return SelectedTab(pages) == index; }));
  }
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
      const MessageBoxInfo box = WaitForMessageBox(Pid(), kReaction);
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
  ASSERT_TRUE(AnswerMessageBox(Pid(), "您确定删除该项吗?", IDYES, kReaction));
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

// Tab walks the controls a user acts on in the order of the screen (title bar, page
// area, right column, bottom bar), from the rule list where the window puts the focus.
const int kTabOrder[] = {mainid::btnNewItem,       mainid::btnDeleteItem,    mainid::btnModifyItem,
                         mainid::btnStartOff,      mainid::btnAutoBlockOn,   mainid::TextImageButton4,
                         mainid::TextImageButton2, mainid::btnProtect,       mainid::lblCheckUpdate,
                         mainid::lblwebsite,       mainid::bsSkinLinkLabel2, mainid::ImgBtn1,
                         mainid::imgbtnClose,      mainid::pgcMain,          mainid::lvData};

TEST_F(KeyboardTest, TabWalksTheControlsInScreenOrderAndShiftTabWalksBack) {
  ASSERT_TRUE(PollUntil(kReaction, [&] { return FocusOf(main_) == Control(mainid::lvData); }))
      << "the shown window does not put the focus on the rule list";
  for (const int id : kTabOrder) {
    PressKey(VK_TAB);
    EXPECT_TRUE(PollUntil(Millis{2000}, [&] { return FocusOf(main_) == Control(id); }))
        << "Tab did not reach control id " << id;
    if (id == mainid::btnAutoBlockOn || id == mainid::btnProtect || id == mainid::lblwebsite ||
        id == mainid::imgbtnClose) {
      SaveScreenshot("focus-tab-" + std::to_string(id), main_);
    }
  }
  for (auto id = std::rbegin(kTabOrder) + 1; id != std::rend(kTabOrder); ++id) {
    PressChord({VK_SHIFT, VK_TAB});
    EXPECT_TRUE(PollUntil(Millis{2000}, [&] { return FocusOf(main_) == Control(*id); }))
        << "Shift+Tab did not reach control id " << *id;
  }
}

struct SwitchKeyCase {
  const char* Name;
  WORD Key;
};

class SwitchKeyTest : public KeyboardTest, public ::testing::WithParamInterface<SwitchKeyCase> {};

TEST_P(SwitchKeyTest, TheKeySwitchesBlockingAndTheFocusStaysOnTheSwitch) {
  HWND on = Control(mainid::btnAutoBlockOn);
  HWND off = Control(mainid::btnAutoBlockOff);
  for (int tabs = 0; tabs < 5 && FocusOf(main_) != on; ++tabs) PressKey(VK_TAB);
  ASSERT_EQ(FocusOf(main_), on);
  PressKey(GetParam().Key);
  EXPECT_TRUE(PollUntil(kReaction, [&] { return IsShown(off) && !::IsWindowVisible(on); })) << "not switched off";
  EXPECT_TRUE(PollUntil(kReaction, [&] { return FocusOf(main_) == off; })) << "the focus left the switch";
  SaveScreenshot(std::string("focus-switched-off-by-") + GetParam().Name, main_);
  PressKey(GetParam().Key);
  EXPECT_TRUE(PollUntil(kReaction, [&] { return IsShown(on) && FocusOf(main_) == on; })) << "not switched on";
}

INSTANTIATE_TEST_SUITE_P(Keys, SwitchKeyTest,
                         ::testing::Values(SwitchKeyCase{"Space", VK_SPACE}, SwitchKeyCase{"Enter", VK_RETURN}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(KeyboardTest, CtrlTabAndCtrlPageKeysChangeThePage) {
  HWND pages = Control(mainid::pgcMain);
  const struct {
    std::vector<WORD> Keys;
    int Page;
  } steps[] = {{{VK_CONTROL, VK_TAB}, 1},   {{VK_CONTROL, VK_NEXT}, 2},  {{VK_CONTROL, VK_SHIFT, VK_TAB}, 1},
               {{VK_CONTROL, VK_PRIOR}, 0}, {{VK_CONTROL, VK_PRIOR}, 4}, {{VK_CONTROL, VK_TAB}, 0}};
  for (const auto& step : steps) {
    if (step.Keys.size() == 2) {
      PressChord({step.Keys[0], step.Keys[1]});
    } else {
      PressChord({step.Keys[0], step.Keys[1], step.Keys[2]});
    }
    EXPECT_TRUE(PollUntil(Millis{2000}, [&] { return SelectedTab(pages) == step.Page; })) << "page " << step.Page;
    const int pageIds[] = {mainid::tsMain, mainid::tsHistory, mainid::tsPrograms, mainid::tsTellAd, mainid::tsAbout};
    EXPECT_TRUE(PollUntil(Millis{2000}, [&] { return IsShown(Control(pageIds[step.Page])); }));
    // The focus is on the new page's first control, or on the page control: never lost.
    HWND focus = FocusOf(main_);
    EXPECT_TRUE(focus == pages || ::IsChild(Control(pageIds[step.Page]), focus)) << "page " << step.Page;
  }
  PressChord({VK_CONTROL, VK_TAB});
  SaveScreenshot("focus-ctrl-tab-block-list", main_);
}

TEST_F(KeyboardTest, EscapeHidesTheWindowAndTheTrayIconStays) {
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(PollUntil(kReaction, [&] { return !::IsWindowVisible(main_); })) << "Escape did not hide the window";
  EXPECT_TRUE(quellox_->IsRunning());
  // Its icon answers: a click on it shows the window again.
  EXPECT_TRUE(ClickTrayIconUntil(
      Button::Left, [&] { return IsShown(main_); }, kReaction));
}

// The tray icon's callbacks as a shell that speaks the newer protocol sends them: the
// event in the low word, the icon's place in wParam.
constexpr UINT kTrayCallback = WM_APP + 1;  // TrayIcon.h's kTrayMessage
constexpr UINT kIconId = 1;

struct TrayCase {
  const char* Name;
  UINT Event;
  enum { Shows, OpensMenu, Nothing } Expect;
};

class TrayCallbackTest : public KeyboardTest, public ::testing::WithParamInterface<TrayCase> {};

TEST_P(TrayCallbackTest, EachCallbackDoesItsPart) {
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(PollUntil(kReaction, [&] { return !::IsWindowVisible(main_); }));
  const POINT anchor{300, 200};
  ::PostMessageW(main_, kTrayCallback, MAKEWPARAM(anchor.x, anchor.y), MAKELPARAM(GetParam().Event, kIconId));
  switch (GetParam().Expect) {
    case TrayCase::Shows:
      EXPECT_TRUE(PollUntil(kReaction, [&] { return IsShown(main_); }));
      break;
    case TrayCase::OpensMenu: {
      HWND menu = WaitForMenu();
      ASSERT_NE(menu, nullptr) << "no menu";
      // At the icon, not at the pointer.
      const RECT rect = ScreenRect(menu);
      EXPECT_LE(std::abs(rect.left - anchor.x) + std::abs(rect.top - anchor.y), 40) << rect.left << "," << rect.top;
      SaveScreenshot("tray-menu-at-the-icon");
      // The menu takes keys once its window is in the foreground, which Wine's X11 driver
      // makes so a moment after the call (Windows at once).
      EXPECT_TRUE(PollUntil(kReaction, [&] { return ::GetForegroundWindow() == main_; })) << "not in the foreground";
      PressKey(VK_ESCAPE);
      EXPECT_TRUE(PollUntil(kReaction, [&] { return !::IsWindowVisible(menu); }));
      EXPECT_FALSE(::IsWindowVisible(main_));
      break;
    }
    case TrayCase::Nothing:
      EXPECT_TRUE(HoldsFor(Millis{800}, [&] {
        return !::IsWindowVisible(main_) &&
               !WaitForTopWindow(WindowQuery{.ClassName = L"#32768", .Pid = Pid(), .VisibleOnly = true}, Millis{0});
      }));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Callbacks, TrayCallbackTest,
    ::testing::Values(TrayCase{"Select", NIN_SELECT, TrayCase::Shows},
                      TrayCase{"KeySelect", NIN_KEYSELECT, TrayCase::Shows},
                      TrayCase{"LeftButtonDown", WM_LBUTTONDOWN, TrayCase::Shows},
                      TrayCase{"LeftDoubleClick", WM_LBUTTONDBLCLK, TrayCase::Shows},
                      TrayCase{"ContextMenu", WM_CONTEXTMENU, TrayCase::OpensMenu},
                      // The menu comes with WM_CONTEXTMENU; a right button's release alone opens none.
                      TrayCase{"RightButtonUp", WM_RBUTTONUP, TrayCase::Nothing}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(KeyboardTest, ControlsAreNamedByTheirCaptionsOrHints) {
  const std::pair<int, const char*> names[] = {
      {mainid::ImgBtn1, "最小化"},
      {mainid::imgbtnClose, "关闭"},
      {mainid::btnStartOff, "开机运行"},
      {mainid::btnStartOn, "开机运行"},
      {mainid::btnAutoBlockOn, "自动拦截"},
      {mainid::btnAutoBlockOff, "自动拦截"},
      {mainid::TextImageButton4, "分享到新浪微博"},
      {mainid::TextImageButton2, "分享到QQ空间"},
      {mainid::btnProtect, "更新数据库"},
      {mainid::btnNewItem, "添加"},
      {mainid::btnDeleteItem, "删除"},
      {mainid::btnModifyItem, "修改"},
      {mainid::lvData, "广告拦截"},
      {mainid::lvBlockList, "拦截记录"},
      {mainid::pgcMain, "广告拦截"},
      {mainid::lblCheckUpdate, "软件更新"},
      {mainid::lblwebsite, "官方网站"},
  };
  for (const auto& [id, name] : names) {
    SCOPED_TRACE("control id " + std::to_string(id));
    EXPECT_EQ(AccessibleName(Control(id)).value_or("<none>"), name);
  }
  // Pictures that only decorate, and the panel, say nothing rather than a developer's name.
  for (const int id : {mainid::imgMain, mainid::imgLogo, mainid::pnl1, mainid::img4}) {
    SCOPED_TRACE("control id " + std::to_string(id));
    EXPECT_EQ(AccessibleName(Control(id)).value_or(""), "");
  }
  // The counter's digits say their digits: 50 records.
  EXPECT_EQ(AccessibleName(Control(mainid::imgNum2)).value_or(""), "5");
  EXPECT_EQ(AccessibleName(Control(mainid::imgNum1)).value_or(""), "0");

  // The editor: its edits are named by the label before each, its buttons by their captions.
  ASSERT_TRUE(ClickListRow(Control(mainid::lvData), 1));
  PressKey(VK_RETURN);
  HWND editor = WaitForEditor();
  ASSERT_NE(editor, nullptr);
  const std::pair<int, const char*> editorNames[] = {
      {editorid::edtCaption, "窗口标题"},
      {editorid::edtClass, "窗口类名"},
      {editorid::edtSize, "窗口大小"},
      {editorid::edtProcName, "进程名字"},
      {editorid::edtOffsetX, "X:"},
      {editorid::edtOffsetY, "Y:"},
      {editorid::btn1, "确定"},
      {editorid::btnUploadRule, "上报该广告"},
      {editorid::pnl1, "拖拽下方图标到指定广告窗口上,可自动获取窗口信息"},
  };
  for (const auto& [id, name] : editorNames) {
    SCOPED_TRACE("editor control id " + std::to_string(id));
    EXPECT_EQ(AccessibleName(FindDescendantById(editor, id)).value_or("<none>"), name);
  }
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(PollUntil(kReaction, [&] { return !::IsWindowVisible(editor); }));
}

// The main window's pictures that lie under their siblings on purpose: the background,
// the counter's grid under its digits, the column divider that the bottom one crosses.
// The editor has none.
bool IsBackdrop(HWND window, bool editor) {
  const int id = ::GetDlgCtrlID(window);
  return !editor && (id == mainid::imgMain || id == mainid::imgGrid || id == mainid::img4);
}

// The one overlap the layout itself makes: the report page's picture ends a row into its
// caption below it (that row only), and lies under the caption there.
bool LayoutOverlap(HWND a, HWND b) {
  const int first = ::GetDlgCtrlID(a);
  const int second = ::GetDlgCtrlID(b);
  return (first == mainid::img1 && second == mainid::lbl3) || (first == mainid::lbl3 && second == mainid::img1);
}

// Pairs of shown sibling controls whose rectangles overlap, below parent, as "id/id".
std::vector<std::string> Overlaps(HWND parent, bool editor) {
  std::vector<std::string> found;
  std::vector<HWND> shown;
  for (HWND child : Children(parent)) {
    if (::GetParent(child) == parent && ::IsWindowVisible(child)) shown.push_back(child);
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    for (size_t j = i + 1; j < shown.size(); ++j) {
      if (IsBackdrop(shown[i], editor) || IsBackdrop(shown[j], editor)) continue;
      RECT a = ScreenRect(shown[i]);
      RECT b = ScreenRect(shown[j]);
      RECT both{};
      if (::IntersectRect(&both, &a, &b) &&
          !(!editor && LayoutOverlap(shown[i], shown[j]) && both.bottom - both.top == 1)) {
        found.push_back(std::to_string(::GetDlgCtrlID(shown[i])) + "/" + std::to_string(::GetDlgCtrlID(shown[j])));
      }
    }
  }
  for (HWND child : shown) {
    for (const std::string& pair : Overlaps(child, editor)) found.push_back(pair);
  }
  return found;
}

TEST_F(KeyboardTest, NoTwoShownControlsLieOnEachOther) {
  for (int page = 0; page < 5; ++page) {
    ShowPage(page);
    EXPECT_EQ(Overlaps(main_, false), std::vector<std::string>{}) << "page " << page;
  }
  ShowPage(0);
  // Each time the editor opens: the upload button is drawn at once, not only once it has
  // had the focus (the empty pick position labels under it once painted over it).
  // Insert in the list, which has the focus back after each closing (a second click on
  // the row would come soon enough to be a double click, which opens the rule).
  HWND rules = Control(mainid::lvData);
  ASSERT_TRUE(ClickListRow(rules, 0));
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    ASSERT_TRUE(PollUntil(kReaction, [&] { return FocusOf(main_) == rules; }));
    PressKey(VK_INSERT);
    HWND editor = WaitForEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Overlaps(editor, true), std::vector<std::string>{});
    HWND upload = FindDescendantById(editor, editorid::btnUploadRule);
    EXPECT_TRUE(PollUntil(Millis{3000}, [&] {
      const Pixels pixels = CaptureScreen(ScreenRect(upload));
      int dark = 0;
      for (uint32_t pixel : pixels.Bgra) {
        const int sum = int((pixel >> 16) & 0xFF) + int((pixel >> 8) & 0xFF) + int(pixel & 0xFF);
        dark += sum < 200 ? 1 : 0;
      }
      return dark > 20;
    })) << "the upload button is blank";
    SaveScreenshot("editor-opened-upload-button-" + std::to_string(opening), editor);
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(PollUntil(kReaction, [&] { return !::IsWindowVisible(editor); }));
  }
}

}  // namespace
}  // namespace quellox::e2e
