#include "platform/win32/app/Program.h"

#include <exception>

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

int RunMessageLoop() {
  MSG msg{};
  for (;;) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);
    if (got == -1) return 0;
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

  Win32MainWindow mainWindow(platform.dialogs);
  try {
    mainWindow.Create();
  } catch (const std::exception& e) {
    platform.dialogs.Error(e.what());
    return kStartupFailedExitCode;
  }
  setDialogOwners(mainWindow.Handle(), 0);
  TFrmQuellox mainForm(platform, mainWindow);
  mainWindow.Bind(&mainForm);
  try {
    mainForm.FormCreate();
  } catch (const std::exception& e) {
    platform.dialogs.Error(e.what());
  }

  Win32EditorDialog editorDialog(platform.dialogs);
  try {
    editorDialog.Create(reinterpret_cast<HWND>(mainWindow.Handle()));
  } catch (const std::exception& e) {
    mainWindow.Bind(nullptr);
    platform.dialogs.Error(e.what());
    return kStartupFailedExitCode;
  }
  TFrmNewItem editor(platform, editorDialog, mainForm, mainForm.Facts());
  editorDialog.Bind(&editor);
  editor.FormCreate();
  mainForm.AttachEditor(&editor, &editorDialog);
  setDialogOwners(mainWindow.Handle(), editorDialog.Handle());

  mainWindow.SetMouseDownToMoveClient(true);
  if (mainForm.ShowOnStart()) mainWindow.ShowMain();

  const int exitCode = RunMessageLoop();
  // The windows outlive the loop only by a moment; their handlers must not run any more.
  editorDialog.Bind(nullptr);
  mainWindow.Bind(nullptr);
  return exitCode;
}

}  // namespace quellox
