// quellox_release_driver.exe: what tests/release/run does to an installed Quellox and to
// the installer with real input, as a user would. One command per run; exit code 0 when
// it did what it says, 1 otherwise (with the reason on standard error).
//
//   open-editor        in the shown main window: 添加; done when the rule editor shows
//   add-rule CAPTION   the caption in the rule editor (opened first unless it shows), 确定;
//                      done when the editor has closed
//   autostart-on       in the shown main window: the 开机运行 switch from off to on
//   about-version      the version text of the 关于 page of the running Quellox, UTF-8
//   page-texts TITLE   the texts of the visible controls of the topmost visible top-level
//                      window whose caption starts with TITLE (an installer page), one per
//                      line, UTF-8 (an installer's pages add a space or a step to its caption)
//   press TITLE ID     clicks the button of control id ID in that window (1 next/install/
//                      close, 2 cancel, 6 yes, 7 no)
//   run-limited PROGRAM ARGS...
//                      runs PROGRAM (a Windows path) with the limited half of this process's
//                      split token, as a user whom UAC has not elevated, waits for it (2 min)
//                      and exits with its exit code; 99 when it could not be run. Wine
//                      starts every program from the command line elevated.
//   elevation          prints this process's token elevation type: default, full or limited
//   hold FILE SECONDS  keeps FILE (a Windows path) open without sharing for that long, as a
//                      scanner or an editor may; prints "held" once it is open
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

int AboutVersion() {
  // The page need not be shown: its controls hold their texts from the start.
  HWND main = WaitForTopWindow(WindowQuery{.ClassName = kMainClass}, kWait);
  if (!main) return Fail("no main window");
  HWND label = FindDescendantById(main, quellox::mainid::lblAboutSoftVer);
  if (!label) return Fail("no version label on the about page");
  std::printf("%s\n", WindowText(label).c_str());
  return 0;
}

const char* ElevationName(HANDLE token) {
  TOKEN_ELEVATION_TYPE type{};
  DWORD size = 0;
  if (!::GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size)) return "unknown";
  return type == TokenElevationTypeFull ? "full" : type == TokenElevationTypeLimited ? "limited" : "default";
}

int Elevation() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return Fail("OpenProcessToken failed");
  std::printf("%s\n", ElevationName(token));
  ::CloseHandle(token);
  return 0;
}

std::wstring Quoted(const wchar_t* argument) {
  std::wstring quoted = L"\"";
  for (const wchar_t* c = argument; *c; ++c) {
    if (*c == L'"') quoted += L'\\';
    quoted += *c;
  }
  return quoted + L"\"";
}

int RunLimited(int argc, wchar_t** argv) {
  constexpr int kNotRun = 99;
  HANDLE own = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &own)) {
    Fail("OpenProcessToken failed");
    return kNotRun;
  }
  TOKEN_LINKED_TOKEN linked{};
  DWORD size = 0;
  const bool haveLinked = ::GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size) != FALSE;
  ::CloseHandle(own);
  if (!haveLinked) {
    Fail("this process has no linked token");
    return kNotRun;
  }
  HANDLE primary = nullptr;
  const bool duplicated = ::DuplicateTokenEx(linked.LinkedToken, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation,
                                             TokenPrimary, &primary) != FALSE;
  ::CloseHandle(linked.LinkedToken);
  if (!duplicated) {
    Fail("DuplicateTokenEx failed");
    return kNotRun;
  }
  if (std::string_view(ElevationName(primary)) != "limited") {
    ::CloseHandle(primary);
    Fail("the linked token is not a limited one");
    return kNotRun;
  }
  // Arguments as given; NSIS reads "/D=" and "_?=" only unquoted, so those stay bare.
  std::wstring commandLine = Quoted(argv[2]);
  for (int i = 3; i < argc; ++i) {
    const std::wstring_view argument(argv[i]);
    const bool bare =
        argument.find(L' ') == std::wstring_view::npos || argument.starts_with(L"/D=") || argument.starts_with(L"_?=");
    commandLine += L' ';
    commandLine += bare ? std::wstring(argument) : Quoted(argv[i]);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  BOOL started = ::CreateProcessAsUserW(primary, nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &process);
  if (!started) {
    started =
        ::CreateProcessWithTokenW(primary, 0, nullptr, commandLine.data(), 0, nullptr, nullptr, &startup, &process);
  }
  ::CloseHandle(primary);
  if (!started) {
    Fail("the program did not start with the limited token");
    return kNotRun;
  }
  ::CloseHandle(process.hThread);
  DWORD code = kNotRun;
  if (::WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
    ::GetExitCodeProcess(process.hProcess, &code);
  } else {
    Fail("the program did not end within 2 minutes");
  }
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

int Hold(const wchar_t* path, int seconds) {
  HANDLE file = ::CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail("cannot open the file");
  std::printf("held\n");
  std::fflush(stdout);
  ::Sleep(static_cast<DWORD>(seconds) * 1000);
  ::CloseHandle(file);
  return 0;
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
  if (command == "about-version" && argc == 2) return AboutVersion();
  if (command == "elevation" && argc == 2) return Elevation();
  if (command == "run-limited" && argc >= 3) return RunLimited(argc, argv);
  if (command == "hold" && argc == 4) return Hold(argv[2], _wtoi(argv[3]));
  if (command == "page-texts" && argc == 3) return PageTexts(argument);
  if (command == "press" && argc == 4) return Press(argument, _wtoi(argv[3]));
  return Fail(
      "usage: open-editor | add-rule CAPTION | autostart-on | about-version | elevation | page-texts TITLE | press "
      "TITLE ID | run-limited PROGRAM ARGS... | hold FILE SECONDS");
}
