// The main routine: single instance, the two windows, the form base's drag switch, the loop.

#include <exception>

#include "app/MainRoutine.h"
#include "app/TFrmNewItem.h"
#include "app/TFrmQuellox.h"
#include "platform/ports/Platform.h"
#include "platform/win32/adapters/Win32Desktop.h"
#include "platform/win32/adapters/Win32Dialogs.h"
#include "platform/win32/adapters/Win32EventLoop.h"
#include "platform/win32/adapters/Win32FileSystem.h"
#include "platform/win32/adapters/Win32Locale.h"
#include "platform/win32/adapters/Win32Registry.h"
#include "platform/win32/adapters/Win32Shell.h"
#include "platform/win32/adapters/WinHttpTransport.h"
#include "platform/win32/adapters/WindowsApi.h"
// clang-format off
#include <commctrl.h>
#include <objbase.h>
// clang-format on
#include "platform/win32/app/Win32EditorDialog.h"
#include "platform/win32/app/Win32MainWindow.h"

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

bool HasArguments() {
  int count = 0;
  LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments) ::LocalFree(arguments);
  return count > 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace quellox;
  Win32Desktop desktop;
  Win32Registry registry;
  Win32FileSystem files;
  Win32Locale locale;
  WinHttpTransport http;
  Win32Shell shell;
  Win32Dialogs dialogs;
  Win32EventLoop loop;
  Platform platform{desktop, registry, files, locale, http, shell, dialogs, loop};
  if (IsSecondInstance(platform, HasArguments())) return 0;

  ComApartment com;
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES |
                                                      ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);

  Win32MainWindow mainWindow(dialogs);
  if (!mainWindow.Create()) return 1;
  dialogs.SetOwners(mainWindow.Handle(), 0);
  TFrmQuellox mainForm(platform, mainWindow);
  mainWindow.Bind(&mainForm);
  try {
    mainForm.FormCreate();
  } catch (const std::exception& e) {
    dialogs.Error(e.what());
  }

  Win32EditorDialog editorDialog(dialogs);
  if (!editorDialog.Create(reinterpret_cast<HWND>(mainWindow.Handle()))) return 1;
  TFrmNewItem editor(platform, editorDialog, mainForm, mainForm.Facts());
  editorDialog.Bind(&editor);
  editor.FormCreate();
  mainForm.AttachEditor(&editor, &editorDialog);
  dialogs.SetOwners(mainWindow.Handle(), editorDialog.Handle());

  mainWindow.SetMouseDownToMoveClient(true);
  if (mainForm.ShowOnStart()) mainWindow.ShowMain();

  MSG msg{};
  int exitCode = 0;
  for (;;) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      exitCode = static_cast<int>(msg.wParam);
      break;
    }
    if (got == -1) break;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  // The windows outlive the loop only by a moment; their handlers must not run any more.
  editorDialog.Bind(nullptr);
  mainWindow.Bind(nullptr);
  return exitCode;
}
