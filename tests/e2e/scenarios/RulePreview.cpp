// The rule editor tries a rule before it is saved: the live count of the windows it would
// match, typed with real keys, and the question before saving one that would close
// Quellox's own question or the user's Notepad.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/Files.h"
#include "driver/Input.h"
#include "driver/Keyboard.h"
#include "driver/MessageBoxes.h"
#include "driver/ScenarioFixture.h"
#include "driver/Screenshot.h"
#include "driver/Text.h"
#include "driver/WindowFinder.h"
#include "platform/win32/app/ControlIds.h"

namespace quellox::e2e {
namespace {

const char* const kPrivateRule = "我的||||0|0|12|12";

class RulePreviewTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    MarkFirstRunDone();
    Session().WritePublicRules({});
    Session().WritePrivateRules({kPrivateRule});
    ASSERT_NO_FATAL_FAILURE(StartAndShow());
  }

  // Clicks into control until it has the keyboard focus: on a loaded machine a click can
  // be spent before the dialog takes it.
  static bool ClickInto(HWND editor, HWND control) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      ClickAt(Centre(ScreenRect(control)));
      if (PollUntil(Millis{2000}, [&] { return FocusOf(editor) == control; })) return true;
    }
    return false;
  }

  // Clicks into the caption and types text there with the keyboard.
  static void TypeCaption(HWND editor, const std::string& text) {
    ASSERT_TRUE(ClickInto(editor, FindDescendantById(editor, editorid::edtCaption))) << "the caption got no focus";
    TypeText(Wide(text));
  }

  static std::string Count(HWND editor) { return WindowText(FindDescendantById(editor, editorid::lblMatchCount)); }

  // The list under the count, an item a line.
  static std::vector<std::string> Listed(HWND editor) {
    HWND list = FindDescendantById(editor, editorid::lstMatches);
    std::vector<std::string> items;
    const LRESULT count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
      if (length < 0) continue;
      std::wstring item(static_cast<size_t>(length) + 1, L'\0');
      ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
      item.resize(static_cast<size_t>(length));
      items.push_back(Utf8(item));
    }
    return items;
  }

  static void PressOk(HWND editor) { ClickAt(Centre(ScreenRect(FindDescendantById(editor, editorid::btn1)))); }

  // Wine's own Notepad showing a file of the user's.
  HWND StartNotepadWith(const std::string& fileName) {
    const std::wstring path = Session().PathOf(fileName);
    if (!WriteBytes(path, "the user's own notes\r\n")) return nullptr;
    Process* notepad = Session().Processes().Start(L"C:\\windows\\system32\\notepad.exe", {path}, Session().Dir());
    if (notepad == nullptr) return nullptr;
    const std::string stem = fileName.substr(0, fileName.find('.'));
    return PollUntil(Millis{10000}, [&]() -> HWND {
      for (HWND window : TopWindows({.Pid = notepad->Pid(), .VisibleOnly = true})) {
        if (WindowText(window).find(stem) != std::string::npos) return window;
      }
      return nullptr;
    });
  }
};

TEST_F(RulePreviewTest, TheCountFollowsTheTypedCaptionAndNamesBothPopups) {
  const Popup popup = Session().StartPopup(
      {{.Caption = "试用弹窗 一", .X = 860, .Y = 60}, {.Caption = "试用弹窗 二", .X = 860, .Y = 420}});
  ASSERT_TRUE(popup);
  HWND editor = OpenEditor();
  ASSERT_NE(editor, nullptr) << "the editor did not open";
  EXPECT_EQ(Count(editor), "当前匹配 0 个窗口");

  TypeCaption(editor, "试用弹窗");
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return Count(editor) == "当前匹配 2 个窗口"; })) << Count(editor);
  std::vector<std::string> listed = Listed(editor);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"试用弹窗 一 — quellox_popup.exe", "试用弹窗 二 — quellox_popup.exe"}));
  SaveScreenshot("editor-live-count", editor);

  // The list is reached from the caption with Tab, named by the count above it, and
  // covers nothing of the dialog.
  HWND list = FindDescendantById(editor, editorid::lstMatches);
  for (int press = 0; press < 12 && FocusOf(editor) != list; ++press) {
    HWND from = FocusOf(editor);
    PressKey(VK_TAB);
    WaitForFocusChange(editor, from, 1000);
  }
  EXPECT_EQ(FocusOf(editor), list) << "Tab never reached the list";
  // Its name for screen readers: the label's words, which the list carries as its text too.
  EXPECT_EQ(WindowText(list), "当前匹配 2 个窗口");
  for (const int id : {editorid::lblMatchCount, editorid::lstMatches}) {
    const RECT own = ScreenRect(FindDescendantById(editor, id));
    for (HWND other = ::GetWindow(editor, GW_CHILD); other != nullptr; other = ::GetWindow(other, GW_HWNDNEXT)) {
      if (::GetDlgCtrlID(other) == id || !::IsWindowVisible(other)) continue;
      RECT overlap{};
      const RECT theirs = ScreenRect(other);
      EXPECT_FALSE(::IntersectRect(&overlap, &own, &theirs))
          << "control " << id << " overlaps control " << ::GetDlgCtrlID(other);
    }
  }

  // One more key narrows it to one.
  ASSERT_TRUE(ClickInto(editor, FindDescendantById(editor, editorid::edtCaption))) << "the caption got no focus";
  PressKey(VK_END);
  TypeText(L" 二");
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return Count(editor) == "当前匹配 1 个窗口"; })) << Count(editor);
  EXPECT_EQ(Listed(editor), (std::vector<std::string>{"试用弹窗 二 — quellox_popup.exe"}));

  // Trying a rule closes nothing.
  ::PostMessageW(editor, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return !::IsWindowVisible(editor); }));
  EXPECT_TRUE(HoldsFor(Millis{1000}, [&] { return ::IsWindow(popup.Windows[0]) && ::IsWindow(popup.Windows[1]); }));
}

TEST_F(RulePreviewTest, SavingARuleForOurOwnQuestionOrTheUsersNotepadAsksFirst) {
  const std::string before = Session().ReadFile(kPrivateDataFile);
  HWND editor = OpenEditor();
  ASSERT_NE(editor, nullptr) << "the editor did not open";

  // Our upload question shows only when asked for, and a rule naming it would close it then.
  TypeCaption(editor, "上传广告窗口信息");
  PressOk(editor);
  MessageBoxInfo box = WaitForMessageBox(Pid(), Millis{5000});
  ASSERT_TRUE(box) << "saving asked nothing";
  EXPECT_EQ(box.Caption, "保存规则");
  EXPECT_NE(box.Text.find("上传广告窗口信息到服务器"), std::string::npos) << box.Text;
  ASSERT_TRUE(PressButtonId(box, IDNO));
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return !::IsWindow(box.Window); }));
  EXPECT_TRUE(HoldsFor(Millis{1000}, [&] { return ::IsWindowVisible(editor) != FALSE; })) << "否 closed the editor";
  EXPECT_EQ(Session().ReadFile(kPrivateDataFile), before) << "否 saved the rule";
  ::PostMessageW(editor, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(PollUntil(Millis{3000}, [&] { return !::IsWindowVisible(editor); }));

  HWND notepad = StartNotepadWith("试用笔记.txt");
  ASSERT_NE(notepad, nullptr) << "Notepad did not show the file";
  editor = OpenEditor();
  ASSERT_NE(editor, nullptr) << "the editor did not open again";
  TypeCaption(editor, "试用笔记");
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return Count(editor) == "当前匹配 1 个窗口"; })) << Count(editor);
  const std::vector<std::string> listed = Listed(editor);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_NE(listed[0].find("notepad.exe (受保护的程序)"), std::string::npos) << listed[0];
  PressOk(editor);
  box = WaitForMessageBox(Pid(), Millis{5000});
  ASSERT_TRUE(box) << "saving asked nothing";
  EXPECT_NE(box.Text.find("notepad.exe"), std::string::npos) << box.Text;
  ASSERT_TRUE(PressButtonId(box, IDYES));
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return !::IsWindowVisible(editor); })) << "是 left the editor open";
  const std::string expected = RuleFileBytes({TodayStampText(), kPrivateRule, "试用笔记||||0|0|12|12"});
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return Session().ReadFile(kPrivateDataFile) == expected; }))
      << "PrivateData.txt holds: " << Session().ReadFile(kPrivateDataFile);
}

}  // namespace
}  // namespace quellox::e2e
