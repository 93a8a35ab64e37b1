#include "platform/win32/app/Program.h"

#include <exception>

#include "app/MainRoutine.h"
#include "app/TFrmNewItem.h"
#include "app/TFrmQuellox.h"
#include "platform/win32/adapters/WindowsApi.h"
// clang-format off
#include <commctrl.h>
#include <objbase.h>
// clang-format on
#include "platform/win32/app/Win32EditorDialog.h"
#include "platform/win32/app/Win32MainWindow.h"

namespace quellox {

namespace {

// COM for the picture decoder, for the life of the program.
class ComApartment {
 public:
  ComApartment() : ok_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (ok_) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool ok_;
};

// The windows go before the app they report to: ended by the program (the loop ended
// without closing them) or by a failed start.
class WindowsEnd {
 public:
  WindowsEnd(Window& main, Window& editor) : main_(main), editor_(editor) {}
  ~WindowsEnd() {
    editor_.Destroy();
    main_.Destroy();
  }
  WindowsEnd(const WindowsEnd&) = delete;
  WindowsEnd& operator=(const WindowsEnd&) = delete;

 private:
  Window& main_;
  Window& editor_;
};

int RunMessageLoop(Win32MainWindow& mainWindow) {
  MSG msg{};
  for (;;) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);
    if (got == -1) return 0;
    if (mainWindow.PreTranslate(msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

}  // namespace

int RunProgram(Platform& platform, const SetDialogOwners& setDialogOwners) {
  ComApartment com;
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES |
                                                      ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);

  // The app first, whole: its windows report to it from their first message on.
  Win32MainWindow mainWindow(platform.dialogs);
  Win32EditorDialog editorDialog;
  TFrmQuellox app(platform, mainWindow, editorDialog);
  const WindowsEnd windowsEnd(mainWindow, editorDialog);
  try {
    mainWindow.Create();
    editorDialog.Create(mainWindow.Hwnd(), app.Editor(), app.Errors());
  } catch (const std::exception& e) {
    platform.dialogs.Error(e.what());
    return kStartupFailedExitCode;
  }
  setDialogOwners(mainWindow.Handle(), editorDialog.Handle());

  StartApp(app, mainWindow);
  mainWindow.SetMouseDownToMoveClient(true);
  return RunMessageLoop(mainWindow);
}

}  // namespace quellox
