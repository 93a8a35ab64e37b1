// A window made from a control table: the rows' controls in place with their texts,
// clicks and page changes routed by id to the rows' handlers, controls found by the
// core's names. This test program has no resources, so its rows show no pictures.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/app/ControlTable.h"
#include "platform/win32/app/Window.h"

namespace quellox {
namespace {

// Drives a hidden form through window messages and checks the state of its controls.
// TableForm::Create hands each row to a ControlSet between Begin and Finish, with the row's member
// function bound to the form's Counter. Commands and notifications then go from OnMessage into the
// same ControlSet, which calls those handlers. The ids tie this together: rows carry them,
// messages name them, and the tests find the controls by them.
enum : int { kButton = 100, kCheck, kGlyph, kLabel, kPages, kFirstSheet, kSecondSheet, kBackdrop, kOrphan };

// Plays the program behind the window. Two separate counts make a click sent to the wrong handler
// visible.
struct Counter {
  int Clicks = 0;
  int Checks = 0;
  void Click() { ++Clicks; }
  void Check() { ++Checks; }
};

// Order matters: the page control stands before the two sheets that name it as their parent. The
// label has no size because it measures its own text, and rows without a view or a handler are
// left with kNoView and nullptr.
const ControlRow<Counter> kRows[] = {
    {kBackdrop, L"imgBack", 0, ControlKind::Image, At(0, 0, 200, 100), Look{.Flags = kBackdrop}, kNoView, nullptr},
    {kButton, L"btnGo", 0, ControlKind::PushButton, At(10, 10, 60, 20), Look{.Text = "开始", .Flags = kTabStop},
     ViewOf(EditorControl::btnTest), &Counter::Click},
    {kCheck, L"chkOn", 0, ControlKind::CheckBox, At(10, 40, 60, 20), Look{.Text = "on", .Flags = kChecked},
     ViewOf(EditorControl::chkMouseClk), &Counter::Check},
    {kGlyph, L"btnAdd", 0, ControlKind::GlyphButton, At(80, 10, 26, 25), Look{.Hint = L"添加"}, kNoView,
     &Counter::Click},
    {kLabel, L"lblName", 0, ControlKind::Static, At(80, 40), Look{.Text = "名字"}, ViewOf(EditorControl::lbl6),
     nullptr},
    {kPages, L"pgcTest", 0, ControlKind::Pages, At(10, 70, 180, 120), Look{}, kNoView, nullptr},
    {kFirstSheet, L"tsOne", kPages, ControlKind::TabSheet, At(0, 0), Look{.Text = "一"}, kNoView, nullptr},
    {kSecondSheet, L"tsTwo", kPages, ControlKind::TabSheet, At(0, 0), Look{.Text = "二"}, kNoView, nullptr},
};

class TableForm final : public Window {
 public:
  void Create(std::span<const ControlRow<Counter>> rows) {
    // A popup without a frame, so its client area is the full 220 by 220. It is not made visible,
    // which the page test has to allow for.
    CreateWindowOf(WindowClass{L"QuelloxTableForm"}, 0, L"", WS_POPUP, RECT{0, 0, 220, 220}, nullptr, nullptr);
    Controls.Begin(Hwnd(), FontName::Tahoma8);
    for (const auto& row : rows) {
      // The handler keeps a reference to the row, so the table must outlive every click. A row
      // without a handler passes an empty function.
      Controls.Make(row.Spec, row.Handler ? std::function<void()>([this, &row] { (App.*row.Handler)(); }) : nullptr);
    }
    Controls.Finish();
  }

  Counter App;
  ControlSet Controls;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) {
      // The low word is the control's id, the high word what happened to it.
      Controls.Command(LOWORD(wParam), HIWORD(wParam));
      return 0;
    }
    if (message == WM_NOTIFY) {
      LRESULT result = 0;
      Controls.Notify(*reinterpret_cast<const NMHDR*>(lParam), result);
      // Whatever the controls put into the result becomes the message's answer, which the sender
      // of a notification may read.
      return result;
    }
    return Window::OnMessage(message, wParam, lParam);
  }
};

std::string Text(HWND window) {
  std::wstring text(256, L'\0');
  // Cuts the buffer to the length actually copied; a text longer than 255 characters is shortened.
  text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return ToUtf8(text);
}

class ControlTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tab control's class must be registered before the form can create one.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    form_.Create(kRows);
  }
  // Finds direct children of the form only; the sheets live inside the page control.
  HWND Control(int id) const { return ::GetDlgItem(form_.Hwnd(), id); }
  // Sends what a control would send its parent, and returns only when the handler has run.
  void Send(int id, int code) {
    ::SendMessageW(form_.Hwnd(), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Control(id)));
  }

  TableForm form_;
};

TEST_F(ControlTableTest, RowsBecomeControlsInPlaceWithTheirTextsAndLooks) {
  HWND button = Control(kButton);
  ASSERT_NE(button, nullptr);
  // GetWindowRect gives screen coordinates; mapping the rectangle as two points turns both corners
  // into the form's own.
  RECT rect{};
  ::GetWindowRect(button, &rect);
  ::MapWindowPoints(nullptr, form_.Hwnd(), reinterpret_cast<POINT*>(&rect), 2);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 10);
  EXPECT_EQ(rect.right - rect.left, 60);
  EXPECT_EQ(Text(button), "开始");
  EXPECT_NE(::GetWindowLongW(button, GWL_STYLE) & WS_TABSTOP, 0);
  EXPECT_EQ(::SendMessageW(Control(kCheck), BM_GETCHECK, 0, 0), BST_CHECKED);
  // A button that shows only a picture is named by its hint; a picture that only
  // decorates says nothing (not its developer's name, which a screen reader would read).
  EXPECT_EQ(Text(Control(kGlyph)), "添加");
  EXPECT_EQ(Text(Control(kBackdrop)), "");
  // A static sizes itself to its text.
  ::GetClientRect(Control(kLabel), &rect);
  EXPECT_GT(rect.right, 0);
  EXPECT_EQ(Text(Control(kLabel)), "名字");
}

TEST_F(ControlTableTest, ABackdropGoesBelowTheControlsMadeAfterIt) {
  // The last sibling in the z-order is the lowest. The backdrop covers 200 by 100 from the corner
  // and so lies across the button at 10, 10.
  HWND lowest = ::GetWindow(Control(kButton), GW_HWNDLAST);
  EXPECT_EQ(lowest, Control(kBackdrop));
}

TEST_F(ControlTableTest, ClicksReachTheirRowsHandlerAndNothingElseDoes) {
  Send(kButton, BN_CLICKED);
  Send(kGlyph, BN_CLICKED);
  Send(kCheck, BN_CLICKED);
  // The push button and the glyph button share Click, so two of the three clicks count here and
  // the check box has its own.
  EXPECT_EQ(form_.App.Clicks, 2);
  EXPECT_EQ(form_.App.Checks, 1);
  // Other notifications, and controls without a handler, run nothing.
  Send(kButton, BN_SETFOCUS);
  Send(kLabel, BN_CLICKED);
  EXPECT_EQ(form_.App.Clicks, 2);
  EXPECT_EQ(form_.App.Checks, 1);
}

TEST_F(ControlTableTest, ControlsAreFoundByTheCoresNames) {
  EXPECT_EQ(form_.Controls.Find(ViewOf(EditorControl::btnTest)), Control(kButton));
  EXPECT_EQ(form_.Controls.Find(ViewOf(EditorControl::lbl6)), Control(kLabel));
  // No row has this view. kNoView, which several rows carry, must not find any of them either.
  EXPECT_EQ(form_.Controls.Find(ViewOf(EditorControl::edtCaption)), nullptr);
  EXPECT_EQ(form_.Controls.Find(kNoView), nullptr);
  EXPECT_EQ(form_.Controls.KindOf(ViewOf(EditorControl::chkMouseClk)), ControlKind::CheckBox);
}

TEST_F(ControlTableTest, ThePageControlShowsOnePageAtATimeAsSelected) {
  HWND pages = Control(kPages);
  // The sheets are children of the page control, as their rows name it as parent.
  HWND first = ::GetDlgItem(pages, kFirstSheet);
  HWND second = ::GetDlgItem(pages, kSecondSheet);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(::SendMessageW(pages, TCM_GETITEMCOUNT, 0, 0), 2);
  // The form is hidden: what counts is whether each page would show.
  form_.Controls.SelectPage(1);
  EXPECT_EQ(::GetWindowLongW(first, GWL_STYLE) & WS_VISIBLE, 0);
  EXPECT_NE(::GetWindowLongW(second, GWL_STYLE) & WS_VISIBLE, 0);

  // The user picks the first tab.
  ::SendMessageW(pages, TCM_SETCURSEL, 0, 0);
  // TCM_SETCURSEL moves the tab without sending TCN_SELCHANGE, so the notification a user's click
  // would cause is sent by hand.
  NMHDR change{pages, static_cast<UINT_PTR>(kPages), static_cast<UINT>(TCN_SELCHANGE)};
  ::SendMessageW(form_.Hwnd(), WM_NOTIFY, kPages, reinterpret_cast<LPARAM>(&change));
  EXPECT_NE(::GetWindowLongW(first, GWL_STYLE) & WS_VISIBLE, 0);
  EXPECT_EQ(::GetWindowLongW(second, GWL_STYLE) & WS_VISIBLE, 0);
}

TEST(ControlTableOrderTest, ARowBeforeItsParentIsRefused) {
  // The label names the page control as its parent one row too early, when there is no such window
  // to put it in.
  const ControlRow<Counter> rows[] = {
      {kOrphan, L"lblOrphan", kPages, ControlKind::Static, At(0, 0), Look{.Text = "x"}, kNoView, nullptr},
      {kPages, L"pgcLate", 0, ControlKind::Pages, At(0, 0, 50, 50), Look{}, kNoView, nullptr},
  };
  // Declared after the rows, so it is destroyed before them and no handler is left with a row that
  // is gone.
  TableForm form;
  EXPECT_THROW(form.Create(rows), std::logic_error);
}

}  // namespace
}  // namespace quellox
