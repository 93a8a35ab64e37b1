// Ways of ending that come from outside the program: WM_CLOSE from another program (as
// taskkill without /f sends it), the end of the session, and a new notification area.
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "driver/Files.h"
#include "driver/Input.h"
#include "driver/MessageBoxes.h"
#include "driver/ScenarioFixture.h"
#include "driver/Text.h"
#include "driver/Tray.h"
#include "driver/WindowFinder.h"
#include "platform/win32/app/ControlIds.h"

namespace quellox::e2e {
namespace {

const char* const kPrivateRule = "我的||||0|0|12|12";

class EndingTest : public ScenarioTest {
 protected:
  // A later start with one rule of the user's; the main window, hidden in the tray.
  HWND StartQuellox() {
    MarkFirstRunDone();
    Session().WritePublicRules({"广告||||0|0|12|12"});
    Session().WritePrivateRules({kPrivateRule});
    privateBefore_ = Session().ReadFile(kPrivateDataFile);
    quellox_ = Session().Start();
    if (!quellox_) return nullptr;
    return Session().WaitForMainWindow(quellox_->Pid());
  }
  // Whether the process goes on running for a while, as it must while it waits.
  bool KeepsRunning() const { return !quellox_->WaitForExit(Millis{700}).has_value(); }

  std::string privateBefore_;
};

TEST_F(EndingTest, CloseFromAnotherProgramEndsTheProgram) {
  HWND main = StartQuellox();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(::PostMessageW(main, WM_CLOSE, 0, 0));
  EXPECT_EQ(quellox_->WaitForExit(Millis{10000}), 0u);
  EXPECT_EQ(Session().ReadFile(kPrivateDataFile), privateBefore_);
}

TEST_F(EndingTest, CloseFromAnotherProgramWaitsForTheEditorAndKeepsTheRuleConfirmedThere) {
  ASSERT_NE(StartQuellox(), nullptr);
  main_ = ShowThroughSecondStart(Session(), quellox_->Pid());
  ASSERT_NE(main_, nullptr);
  HWND main = main_;
  HWND editor = OpenEditorWithCaption("关闭前添加");
  ASSERT_NE(editor, nullptr) << "the editor did not open";

  ASSERT_TRUE(::PostMessageW(main, WM_CLOSE, 0, 0));
  EXPECT_TRUE(KeepsRunning()) << "the program ended under the open editor";
  ASSERT_TRUE(::IsWindowVisible(editor));
  // A click may be spent on bringing the dialog forward: click until it goes.
  const POINT ok = Centre(ScreenRect(FindDescendantById(editor, editorid::btn1)));
  for (int attempt = 0; attempt < 3 && ::IsWindowVisible(editor); ++attempt) {
    ClickAt(ok);
    PollUntil(Millis{3000}, [&] { return Gone(editor); });
  }
  EXPECT_EQ(quellox_->WaitForExit(Millis{10000}), 0u);
  EXPECT_EQ(Session().ReadFile(kPrivateDataFile),
            RuleFileBytes({TodayStampText(), kPrivateRule, "关闭前添加||||0|0|12|12"}));
}

TEST_F(EndingTest, TheEndOfTheSessionEndsTheProgram) {
  HWND main = StartQuellox();
  ASSERT_NE(main, nullptr);
  DWORD_PTR mayEnd = 0;
  ASSERT_TRUE(::SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &mayEnd));
  EXPECT_EQ(mayEnd, static_cast<DWORD_PTR>(TRUE));
  EXPECT_TRUE(KeepsRunning()) << "asking is not ending";
  ASSERT_TRUE(::SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, nullptr));
  EXPECT_EQ(quellox_->WaitForExit(Millis{10000}), 0u);
  EXPECT_EQ(Session().ReadFile(kPrivateDataFile), privateBefore_);
}

TEST_F(EndingTest, ACancelledEndOfSessionLeavesTheProgramRunning) {
  HWND main = StartQuellox();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(::SendMessageTimeoutW(main, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, nullptr));
  EXPECT_TRUE(KeepsRunning());
}

TEST_F(EndingTest, CloseWhileAStartUpBoxIsOpenEndsCleanlyOnceItIsAnswered) {
  MarkFirstRunDone();
  // A damaged database line: the box tells it and the program is to end; a close
  // request meanwhile must not free what start-up still uses.
  Session().WritePublicRules({"广告||||0|0|12|12", "坏|x"});
  Session().WritePrivateRules({kPrivateRule});
  const std::string privateBefore = Session().ReadFile(kPrivateDataFile);
  Process* quellox = Session().Start();
  ASSERT_NE(quellox, nullptr);
  const MessageBoxInfo box = WaitForMessageBox(quellox->Pid(), kStartTimeout);
  ASSERT_TRUE(box) << "no start-up box";
  EXPECT_EQ(box.Text, "数据异常! 请重新更新软件!");
  HWND main = Session().WaitForMainWindow(quellox->Pid());
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(::PostMessageW(main, WM_CLOSE, 0, 0));
  ASSERT_TRUE(PressButtonId(box, IDOK));
  EXPECT_EQ(quellox->WaitForExit(Millis{10000}), 0u);
  EXPECT_EQ(Session().ReadFile(kPrivateDataFile), privateBefore);
}

TEST_F(EndingTest, ANewNotificationAreaGetsTheIconBack) {
  HWND main = StartQuellox();
  ASSERT_NE(main, nullptr);
  ASSERT_NE(OpenTrayMenu(quellox_->Pid(), Millis{10000}), nullptr) << "no icon to begin with";
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(WaitForNoTopWindow(WindowQuery{.ClassName = L"#32768", .Pid = quellox_->Pid(), .VisibleOnly = true},
                                 Millis{5000}));
  // The shell lost its icons, as when Explorer restarts; then it says so to every window.
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof(icon);
  icon.hWnd = main;
  icon.uID = 1;
  ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &icon));
  ASSERT_TRUE(::PostMessageW(main, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0));
  HWND menu = OpenTrayMenu(quellox_->Pid(), Millis{10000});
  ASSERT_NE(menu, nullptr) << "the icon did not come back";
  ASSERT_TRUE(ChooseMenuItem(menu, L"退出"));
  EXPECT_EQ(quellox_->WaitForExit(Millis{10000}), 0u);
}

}  // namespace
}  // namespace quellox::e2e
