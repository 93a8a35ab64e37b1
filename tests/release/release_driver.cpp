// quellox_release_driver.exe: what tests/release/run does to an installed Quellox and to
// the installer with real input, as a user would. One command per run; exit code 0 when
// it did what it says, 1 otherwise (with the reason on standard error).
//
//   open-editor        in the shown main window: 添加; done when the rule editor shows
//   add-rule CAPTION   the caption in the rule editor (opened first unless it shows), 确定;
//                      done when the editor has closed
//   autostart-on       in the shown main window: the 开机运行 switch from off to on
//   page-texts TITLE   the texts of the visible controls of the topmost visible top-level
//                      window whose caption starts with TITLE (an installer page), one per
//                      line, UTF-8 (an installer's pages add a space or a step to its caption)
//   press TITLE ID     clicks the button of control id ID in that window (1 next/install/
//                      close, 2 cancel, 6 yes, 7 no)
#include <windows.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "driver/Input.h"
#include "driver/QuelloxSession.h"
#include "driver/Text.h"
#include "driver/WindowFinder.h"
#include "platform/win32/app/ControlIds.h"

namespace {

using namespace quellox::e2e;

constexpr Millis kWait{10000};

int Fail(const char* why) {
  std::fprintf(stderr, "release_driver: %s\n", why);
  return 1;
}

HWND ShownMainWindow() { return WaitForTopWindow(WindowQuery{.ClassName = kMainClass, .VisibleOnly = true}, kWait); }

void Click(HWND control) { ClickAt(Centre(ScreenRect(control))); }

HWND TitledWindow(const std::string& title) {
  const std::wstring wanted = Wide(title);
  return PollUntil(kWait, [&]() -> HWND {
    for (HWND window : TopWindows(WindowQuery{.VisibleOnly = true})) {
      wchar_t caption[512] = {};
      ::GetWindowTextW(window, caption, static_cast<int>(std::size(caption)));
      if (std::wstring_view(caption).starts_with(wanted)) return window;
    }
    return nullptr;
  });
}

HWND ShownEditor(Millis timeout) {
  return WaitForTopWindow(WindowQuery{.ClassName = kEditorClass, .VisibleOnly = true}, timeout);
}

HWND OpenEditor() {
  HWND main = ShownMainWindow();
  if (!main) return nullptr;
  HWND add = FindDescendantById(main, quellox::mainid::btnNewItem);
  if (!add) return nullptr;
  HWND editor = nullptr;
  // The first click may only bring the window forward.
  for (int attempt = 0; attempt < 3 && !editor; ++attempt) {
    Click(add);
    editor = ShownEditor(Millis{3000});
  }
  return editor;
}

int AddRule(const std::string& caption) {
  HWND editor = ShownEditor(Millis{0});
  if (!editor) editor = OpenEditor();
  if (!editor) return Fail("the editor did not open");
  HWND field = FindDescendantById(editor, quellox::editorid::edtCaption);
  if (!field) return Fail("no caption field in the editor");
  ::SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(caption).c_str()));
  HWND ok = FindDescendantById(editor, quellox::editorid::btn1);
  for (int attempt = 0; attempt < 3 && ::IsWindowVisible(editor); ++attempt) {
    Click(ok);
    PollUntil(Millis{3000}, [&] { return !::IsWindow(editor) || !::IsWindowVisible(editor); });
  }
  if (::IsWindow(editor) && ::IsWindowVisible(editor)) return Fail("the editor did not close on 确定");
  return 0;
}

int AutoStartOn() {
  HWND main = ShownMainWindow();
  if (!main) return Fail("no shown main window");
  HWND off = FindDescendantById(main, quellox::mainid::btnStartOff);
  HWND on = FindDescendantById(main, quellox::mainid::btnStartOn);
  if (!off || !on) return Fail("no 开机运行 switch");
  for (int attempt = 0; attempt < 3 && !::IsWindowVisible(on); ++attempt) {
    if (!::IsWindowVisible(off)) return Fail("the switch shows neither state");
    Click(off);
    PollUntil(Millis{3000}, [&] { return ::IsWindowVisible(on) != FALSE; });
  }
  return ::IsWindowVisible(on) ? 0 : Fail("the switch did not turn on");
}

int PageTexts(const std::string& title) {
  HWND page = TitledWindow(title);
  if (!page) return Fail("no window of that caption");
  for (HWND child : Children(page)) {
    if (!::IsWindowVisible(child)) continue;
    const std::string text = WindowText(child);
    if (!text.empty()) std::printf("%s\n", text.c_str());
  }
  return 0;
}

int Press(const std::string& title, int id) {
  HWND window = TitledWindow(title);
  if (!window) return Fail("no window of that caption");
  HWND button = PollUntil(kWait, [&]() -> HWND {
    HWND found = FindDescendantById(window, id);
    return found && ::IsWindowVisible(found) && ::IsWindowEnabled(found) ? found : nullptr;
  });
  if (!button) return Fail("no enabled button of that id");
  Click(button);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::string command = argc > 1 ? Utf8(argv[1]) : "";
  const std::string argument = argc > 2 ? Utf8(argv[2]) : "";
  if (command == "open-editor" && argc == 2) return OpenEditor() ? 0 : Fail("the editor did not open");
  if (command == "add-rule" && argc == 3) return AddRule(argument);
  if (command == "autostart-on" && argc == 2) return AutoStartOn();
  if (command == "page-texts" && argc == 3) return PageTexts(argument);
  if (command == "press" && argc == 4) return Press(argument, _wtoi(argv[3]));
  return Fail("usage: open-editor | add-rule CAPTION | autostart-on | page-texts TITLE | press TITLE ID");
}
