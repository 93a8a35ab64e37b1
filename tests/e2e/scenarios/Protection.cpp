// The user's own windows against public rules: a protected program's document, trusted
// programs, switched-off rules and which rule did a block, with programs nobody here wrote.
#include <gtest/gtest.h>

#include "driver/Files.h"
#include "driver/Input.h"
#include "driver/Keyboard.h"
#include "driver/ListViewReader.h"
#include "driver/MessageBoxes.h"
#include "driver/OnlineServers.h"
#include "driver/RegistryAccess.h"
#include "driver/ScenarioFixture.h"
#include "driver/Screenshot.h"
#include "driver/TabReader.h"
#include "driver/Text.h"
#include "driver/WindowFinder.h"
#include "platform/win32/app/ControlIds.h"

namespace quellox::e2e {
namespace {

const char* const kHot = "今日热点";
const std::vector<std::string> kRules = {"今日热点||||0|0|12|12"};

class ProtectionTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    MarkFirstRunDone();
    Session().WritePublicRules(kRules);
    quellox_ = Session().Start();
    ASSERT_NE(quellox_, nullptr);
    ASSERT_NE(Session().WaitForMainWindow(quellox_->Pid()), nullptr);
  }

  // Wine's own Notepad showing a file of the user's named like a public rule's caption.
  HWND StartNotepadWith(const std::string& fileName) {
    const std::wstring path = Session().PathOf(fileName);
    if (!WriteBytes(path, "the user's own notes\r\n")) return nullptr;
    Process* notepad = Session().Processes().Start(L"C:\\windows\\system32\\notepad.exe", {path}, Session().Dir());
    if (notepad == nullptr) return nullptr;
    return PollUntil(Millis{10000}, [&]() -> HWND {
      for (HWND window : TopWindows({.Pid = notepad->Pid(), .VisibleOnly = true})) {
        if (WindowText(window).find(kHot) != std::string::npos) return window;
      }
      return nullptr;
    });
  }

  // The main window, shown as a user's second start shows it.
  HWND ShowMain() {
    if (!main_) main_ = ShowThroughSecondStart(Session(), quellox_->Pid());
    return main_;
  }
  bool ShowPage(int index) {
    HWND pages = MainControl(mainid::pgcMain);
    ClickAt(Centre(TabScreenRect(pages, index)));
    return PollUntil(Millis{2000}, [&] { return SelectedTab(pages) == index; });
  }
  // Opens list's menu at row from the menu key and picks the item that many Down presses
  // reach (separators are skipped, as a user's keys skip them); shot: a screenshot of
  // the open menu.
  bool PickFromMenu(int listId, int row, int downs, const std::string& shot = {}) {
    HWND list = MainControl(listId);
    if (!ClickListRow(list, row)) return false;
    PressKey(VK_APPS);
    HWND menu =
        WaitForTopWindow(WindowQuery{.ClassName = L"#32768", .Pid = quellox_->Pid(), .VisibleOnly = true}, kReaction);
    if (!menu) return false;
    for (int i = 0; i < downs; ++i) PressKey(VK_DOWN);
    if (!shot.empty()) SaveScreenshot(shot);
    PressKey(VK_RETURN);
    return PollUntil(kReaction, [&] { return !::IsWindowVisible(menu); });
  }
  // A pop-up of the rule's caption; whether it was closed within the reaction time.
  bool PopupClosed(const std::string& exeName = {}) {
    const Popup popup = Session().StartPopup({{.Caption = std::string(kHot) + " 新闻", .X = 700, .Y = 420}}, exeName);
    if (!popup) return false;
    const bool closed = PollUntil(Millis{2000}, [&] { return Gone(popup.Windows[0]); });
    popup.Owner->Kill();
    return closed;
  }
  // Stays open for a while: the cycle ran over it many times.
  bool PopupStays(const std::string& exeName = {}) {
    const Popup popup = Session().StartPopup({{.Caption = std::string(kHot) + " 新闻", .X = 700, .Y = 420}}, exeName);
    if (!popup) return false;
    const bool stays = HoldsFor(Millis{1500}, [&] { return !Gone(popup.Windows[0]); });
    popup.Owner->Kill();
    return stays;
  }

  static constexpr Millis kReaction{5000};
  static constexpr int kStateColumn = 5;  // the rule list's 状态
  static constexpr int kRuleColumn = 4;   // the block list's 拦截规则
};

TEST_F(ProtectionTest, NotepadsDocumentStaysWhileAnotherProgramsPopupOfTheSameCaptionGoes) {
  HWND notepad = StartNotepadWith(std::string(kHot) + ".txt");
  ASSERT_NE(notepad, nullptr) << "Notepad did not show the file";
  const Popup popup = Session().StartPopup({{.Caption = std::string(kHot) + " 新闻", .X = 700, .Y = 420}});
  ASSERT_TRUE(popup);
  EXPECT_TRUE(PollUntil(Millis{2000}, [&] { return Gone(popup.Windows[0]); })) << "the pop-up is still open";
  EXPECT_TRUE(HoldsFor(Millis{1500}, [&] { return !Gone(notepad); })) << "Notepad's window was closed";
  SaveScreenshot("protection-notepad-stays");
  const std::string log = CodePageToUtf8(Session().ReadFile(kBlockLogFile), kChineseCodePage);
  EXPECT_NE(log.find(std::string(kHot) + " 新闻|quellox_popup.exe|"), std::string::npos) << log;
  EXPECT_EQ(log.find("notepad.exe"), std::string::npos) << log;
}

// The block list names the rule of each block; from its menu the user shows that rule in
// the rule list, and says never to block the program again, which spares that program's
// next pop-up and no other program's.
TEST_F(ProtectionTest, NeverBlockThisProgramFromTheBlockListsMenu) {
  ASSERT_TRUE(PopupClosed("adnews.exe"));
  ASSERT_NE(ShowMain(), nullptr);
  ASSERT_TRUE(ShowPage(1));
  HWND records = MainControl(mainid::lvBlockList);
  ASSERT_TRUE(PollUntil(kReaction, [&] { return ListRowCount(records) == 1; }));
  EXPECT_EQ(ReadListColumns(records).at(kRuleColumn), "拦截规则");
  const ListRow row = ReadListRow(records, 0);
  EXPECT_EQ(row.at(2), "adnews.exe");
  EXPECT_EQ(row.at(kRuleColumn), "公共 1");
  SaveScreenshot("control-block-list-rule-column", main_);

  // 复制, then 不再拦截此程序, 停用拦截它的规则, 在规则列表中显示该规则.
  ASSERT_TRUE(PickFromMenu(mainid::lvBlockList, 0, 4, "control-block-list-menu"));
  HWND pages = MainControl(mainid::pgcMain);
  EXPECT_TRUE(PollUntil(kReaction, [&] { return SelectedTab(pages) == 0; })) << "the rule page did not come";
  HWND rules = MainControl(mainid::lvData);
  EXPECT_TRUE(PollUntil(kReaction, [&] { return SelectedListRow(rules) == 0 && FocusOf(main_) == rules; }));
  SaveScreenshot("control-rule-shown-from-record", main_);

  ASSERT_TRUE(ShowPage(1));
  ASSERT_TRUE(PickFromMenu(mainid::lvBlockList, 0, 2));
  EXPECT_TRUE(PollUntil(kReaction, [] {
    return ReadString(kSettingsKey, L"TrustedPrograms").value_or("") == "adnews.exe";
  })) << "the program was not trusted";
  EXPECT_TRUE(PopupStays("adnews.exe")) << "the trusted program's pop-up was closed";
  EXPECT_TRUE(PopupClosed()) << "another program's pop-up stayed";
}

// A public rule switched off from the record it made stops blocking; switched on again
// from the rule list's menu it blocks again; the 状态 column says which.
TEST_F(ProtectionTest, ASwitchedOffRuleStopsBlockingUntilSwitchedOnAgain) {
  ASSERT_TRUE(PopupClosed());
  ASSERT_NE(ShowMain(), nullptr);
  ASSERT_TRUE(ShowPage(1));
  HWND records = MainControl(mainid::lvBlockList);
  ASSERT_TRUE(PollUntil(kReaction, [&] { return ListRowCount(records) == 1; }));
  ASSERT_TRUE(PickFromMenu(mainid::lvBlockList, 0, 3));
  EXPECT_TRUE(PopupStays()) << "the switched-off rule still blocks";

  ASSERT_TRUE(ShowPage(0));
  HWND rules = MainControl(mainid::lvData);
  EXPECT_TRUE(PollUntil(kReaction, [&] { return ReadListRow(rules, 0).at(kStateColumn) == "已停用"; }));
  SaveScreenshot("control-rule-switched-off", main_);
  // 添加, 删除, 修改, then 启用.
  ASSERT_TRUE(PickFromMenu(mainid::lvData, 0, 4, "control-rule-menu-switch-on"));
  EXPECT_TRUE(PollUntil(kReaction, [&] { return ReadListRow(rules, 0).at(kStateColumn) == "启用"; }));
  EXPECT_TRUE(PopupClosed()) << "the rule switched on again does not block";
  // Each block the rule made is counted beside it.
  EXPECT_TRUE(PollUntil(kReaction, [&] { return ReadListRow(rules, 0).back() == "2"; }));
}

// The programs page: the defaults listed, a program typed in and trusted from its
// button, its pop-up spared, then removed from the list with Delete and blocked again.
TEST_F(ProtectionTest, TheProgramsPageTrustsAndRemovesAProgram) {
  ASSERT_NE(ShowMain(), nullptr);
  ASSERT_TRUE(ShowPage(2));
  EXPECT_TRUE(PollUntil(kReaction, [&] { return IsShown(MainControl(mainid::tsPrograms)); }));
  // Screen readers hear the captions.
  const std::pair<int, const char*> names[] = {{mainid::lvPrograms, "程序名单"},
                                               {mainid::lblProgramName, "程序文件名:"},
                                               {mainid::btnAddProtected, "加入受保护"},
                                               {mainid::btnAddTrusted, "加入信任"},
                                               {mainid::btnRemoveProgram, "移除"}};
  for (const auto& [id, name] : names) EXPECT_EQ(WindowText(MainControl(id)), name) << id;
  HWND programs = MainControl(mainid::lvPrograms);
  const auto rowOf = [&](const std::string& name) {
    const std::vector<ListRow> rows = ReadListView(programs);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].at(0) == name) return static_cast<int>(i);
    }
    return -1;
  };
  const int notepad = rowOf("notepad.exe");
  ASSERT_GE(notepad, 0);
  EXPECT_EQ(ReadListRow(programs, notepad), (ListRow{"notepad.exe", "受保护", "默认"}));

  // Typed with real keys into the name field, then the button clicked.
  ClickAt(Centre(ScreenRect(MainControl(mainid::edtProgram))));
  for (const WORD key : {'A', 'D', 'N', 'E', 'W', 'S'}) PressKey(key);
  ClickAt(Centre(ScreenRect(MainControl(mainid::btnAddTrusted))));
  EXPECT_TRUE(PollUntil(kReaction, [] {
    return ReadString(kSettingsKey, L"TrustedPrograms").value_or("") == "adnews.exe";
  })) << "the typed program was not trusted";
  int row = -1;
  ASSERT_TRUE(PollUntil(kReaction, [&] { return (row = rowOf("adnews.exe")) >= 0; }));
  EXPECT_EQ(ReadListRow(programs, row), (ListRow{"adnews.exe", "信任", "自己添加"}));
  EXPECT_EQ(SelectedListRow(programs), row);
  EXPECT_EQ(WindowText(MainControl(mainid::edtProgram)), "");
  SaveScreenshot("control-programs-page", main_);
  EXPECT_TRUE(PopupStays("adnews.exe")) << "the trusted program's pop-up was closed";

  ASSERT_TRUE(ClickListRow(programs, row));
  PressKey(VK_DELETE);
  ASSERT_TRUE(AnswerMessageBox(Pid(), "您确定移除该程序吗?", IDYES, kReaction));
  EXPECT_TRUE(PollUntil(kReaction, [&] { return rowOf("adnews.exe") < 0; }));
  EXPECT_TRUE(PollUntil(kReaction, [] { return ReadString(kSettingsKey, L"TrustedPrograms").value_or("x").empty(); }));
  EXPECT_TRUE(PopupClosed("adnews.exe")) << "the program's pop-up stays after it was removed";
}

// Our own boxes are captioned "Quellox", which a public rule may name as well as any
// program's caption: the box stays for the user to read, and the program behind it waits.
class OwnBoxTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    MarkFirstRunDone();
    Session().WritePublicRules({"Quellox||||0|0|12|12"});
    // Nothing listens there: the update check fails at once.
    ASSERT_TRUE(UseUpdateServer("http://127.0.0.1:9/"));
    ASSERT_NO_FATAL_FAILURE(StartAndShow());
  }
};

TEST_F(OwnBoxTest, APublicRuleNamingQuelloxLeavesItsNetworkErrorBoxOpen) {
  ClickAt(Centre(ScreenRect(MainControl(mainid::lblCheckUpdate))));
  const MessageBoxInfo box = WaitForMessageBox(Pid(), Millis{15000});
  ASSERT_TRUE(box) << "no box after the failed check";
  EXPECT_EQ(box.Caption, "Quellox");
  EXPECT_EQ(box.Text, "网络异常!");
  EXPECT_TRUE(HoldsFor(Millis{2000}, [&] { return !Gone(box.Window); })) << "the rule closed our box";
  SaveScreenshot("own-box-stays");
  EXPECT_TRUE(PressButtonId(box, IDOK));
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return Gone(box.Window); }));
  EXPECT_TRUE(quellox_->IsRunning());
  EXPECT_EQ(Session().ReadFile(kBlockLogFile).find("Quellox|"), std::string::npos);
}

}  // namespace
}  // namespace quellox::e2e
